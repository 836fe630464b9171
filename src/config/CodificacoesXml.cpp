#include "config/CodificacoesXml.h"

#include <libxml/encoding.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/PaginaCodigo.h"

namespace kiv::config {
namespace {

// Every byte of the code page in UTF-8, worked out once; an undefined byte is "?".
template <int N>
const std::array<std::string, 256>& Tabela() {
  static const std::array<std::string, 256> tabela = [] {
    std::array<std::string, 256> t;
    const std::string nome = "WINDOWS-" + std::to_string(N);
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      t[static_cast<size_t>(b)] = plataforma::DeCharset(std::string_view(&byte, 1), nome).value_or("?");
    }
    return t;
  }();
  return tabela;
}

// libxml2's input conversion: as many whole characters as fit in `saida`.
template <int N>
int ParaUtf8(unsigned char* saida, int* tamanhoSaida, const unsigned char* entrada, int* tamanhoEntrada) {
  const auto& tabela = Tabela<N>();
  int lido = 0, escrito = 0;
  for (; lido < *tamanhoEntrada; ++lido) {
    const std::string& utf8 = tabela[entrada[lido]];
    if (escrito + static_cast<int>(utf8.size()) > *tamanhoSaida) break;
    std::memcpy(saida + escrito, utf8.data(), utf8.size());
    escrito += static_cast<int>(utf8.size());
  }
  *tamanhoEntrada = lido;
  *tamanhoSaida = escrito;
  return escrito;
}

template <int N>
void Registrar() {
  const std::string nome = "WINDOWS-" + std::to_string(N);
  if (xmlCharEncodingHandlerPtr conhecido = xmlFindCharEncodingHandler(nome.c_str())) {
    xmlCharEncCloseFunc(conhecido);  // libxml2 has it (through iconv): left as it is
    return;
  }
  // xmlNewCharEncodingHandler registers the handler it makes.
  xmlNewCharEncodingHandler(nome.c_str(), &ParaUtf8<N>, nullptr);
  xmlAddEncodingAlias(nome.c_str(), ("CP" + std::to_string(N)).c_str());
}

template <int... N>
void RegistrarTodas(std::integer_sequence<int, N...>) {
  (Registrar<1250 + N>(), ...);
}

}  // namespace

void RegistrarCodificacoesXml() { RegistrarTodas(std::make_integer_sequence<int, 9>()); }

}  // namespace kiv::config
