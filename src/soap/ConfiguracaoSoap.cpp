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
}

}  // namespace kiv::soap
