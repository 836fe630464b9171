#include "soap/OcultarSenha.h"

namespace kiv::soap {
namespace {

// What ends the user part of an address: characters an address never holds unencoded, and "/",
// "?" and "#", which end its authority. Everything a password may hold unencoded (";", ",", "'",
// "(", "@" ...) continues it.
bool Delimita(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u <= 0x20 || u == 0x7F) return true;
  switch (c) {
    case '"': case '<': case '>': case '/': case '\\': case '?': case '#':
    case '`': case '{': case '}': case '|': case '^':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string OcultarSenhas(std::string_view texto) {
  std::string r;
  r.reserve(texto.size());
  size_t i = 0;
  while (i < texto.size()) {
    if (Delimita(texto[i])) {
      r += texto[i++];
      continue;
    }
    size_t fim = i;
    while (fim < texto.size() && !Delimita(texto[fim])) ++fim;
    const std::string_view pedaco = texto.substr(i, fim - i);
    // The user part ends at the last "@", since a password may hold one; the password is what
    // follows its first ":".
    const size_t arroba = pedaco.rfind('@');
    const size_t doisPontos = arroba == std::string_view::npos ? arroba : pedaco.find(':');
    if (doisPontos != std::string_view::npos && doisPontos + 1 < arroba) {
      r.append(pedaco.substr(0, doisPontos + 1)).append("***").append(pedaco.substr(arroba));
    } else {
      r.append(pedaco);
    }
    i = fim;
  }
  return r;
}

}  // namespace kiv::soap
