#pragma once
// The register's journal: one line per acceptance, its four values separated by tabs (a
// backslash, tab, CR or LF inside a value escaped), the line ended by LF. A last line without its
// LF was cut by a crash and is left out.
#include <cstddef>
#include <string>
#include <string_view>

#include "run/TabelaEnviados.h"

namespace kiv::run::registro {

// The journal line of an entry.
std::string LinhaDoDiario(const Par& par, const Resposta& resposta);

// Takes the journal's acceptances into the table, the later one winning; how many it took.
size_t AplicarDiario(Tabela& tabela, std::string_view conteudo);

}  // namespace kiv::run::registro
