#include "soap/ConfiguracaoSoap.h"

#include <string>

#include "comum/Texto.h"
#include "soap/aakonline.h"

namespace kiv::soap {
namespace {

// The value as the failure shows it: on one line and at most 200 characters.
std::string Mostrar(const std::string& valor) {
  std::string r = Copia(valor, 1, 200);
  for (char& c : r)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return r;
}

}  // namespace

void ValidarDestinoSoap(config::IXMLTSelecao& selecao) {
  const auto soap = selecao.Destino()->Soap();
  const std::string ns = soap->Namespace();
  if (!Trim(ns).empty() && !NamespaceValido(ns))
    throw config::ErroConfiguracao("Destino/Soap/Namespace inválido: \"" + Mostrar(ns) +
                                   "\" (esperado http://<servidor>/aakonline/aakonline)");
  SimultaneasConfiguradas(selecao);
}

size_t SimultaneasConfiguradas(config::IXMLTSelecao& selecao) {
  const std::string valor = selecao.Destino()->Soap()->Simultaneas();
  const std::string numero = Trim(valor);
  if (numero.empty()) return 1;
  size_t n = 0;
  bool valido = numero.size() <= 2;
  for (char c : numero) {
    valido = valido && c >= '0' && c <= '9';
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  if (!valido || n < 1 || n > kMaximoSimultaneas)
    throw config::ErroConfiguracao("Destino/Soap/Simultaneas inválido: \"" + Mostrar(valor) + "\" (esperado um número inteiro de 1 a " +
                                   std::to_string(kMaximoSimultaneas) + ")");
  return n;
}

}  // namespace kiv::soap
