/*
 * Turns text into what an 8-bit register column holds: printable ASCII is only cut to width, and
 * other text goes through the ANSI code page, is cut, and has XML-unsafe bytes replaced.
 */
#include "run/ValoresColuna.h"

#include "platform/PaginaCodigo.h"
#include "run/RegistroEnviados.h"

namespace kiv::run {
namespace registro {

bool CabeEmXml(char32_t cp) { return cp >= 0x20 || cp == '\t' || cp == '\n' || cp == '\r'; }

bool Simples(std::string_view valor) {
  for (char c : valor)
    if (static_cast<unsigned char>(c) >= 0x80 || !CabeEmXml(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string ValorDeColuna(std::string_view valor, size_t largura) {
  if (Simples(valor)) return std::string(valor.substr(0, largura));
  std::string ansi = plataforma::ParaAnsi(valor);  // one byte per character
  // Cutting after the conversion counts characters, not UTF-8 bytes: with width 3, "ação" keeps
  // "açã".
  if (ansi.size() > largura) ansi.resize(largura);
  for (char& c : ansi)
    if (!CabeEmXml(static_cast<unsigned char>(c))) c = '?';
  return plataforma::DeAnsi(ansi);
}

}  // namespace registro

std::string TCampoEnviados::Ajustar(std::string_view valor) const { return registro::ValorDeColuna(valor, largura); }

}  // namespace kiv::run
