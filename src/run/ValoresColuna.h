#pragma once
// The register's column values: 8-bit text of the ANSI code page, held as UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

namespace kiv::run::registro {

// A character that an XML 1.0 file can carry, as far as the code pages go: no C0 control
// character but the tab and the line breaks.
bool CabeEmXml(char32_t cp);

// Printable ASCII is the same in every ANSI code page, so such a value needs no conversion.
bool Simples(std::string_view valor);

// `valor` as an 8-bit column holds it: at most `largura` characters (all when npos), each one
// the code page cannot hold, or an XML file cannot carry, replaced by "?".
std::string ValorDeColuna(std::string_view valor, size_t largura);

}  // namespace kiv::run::registro
