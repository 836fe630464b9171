#pragma once
// Linhas: a log split into its lines, as the tests read the run logs.
#include <string>
#include <string_view>
#include <vector>

namespace kiv::teste {

// The lines of a log, without their LF or CR LF; no empty line after a final line break.
std::vector<std::string> Linhas(std::string_view log);

// Whether every line of the log, the last one too, ends with CR LF (an empty log does).
bool LinhasEmCRLF(std::string_view log);

}  // namespace kiv::teste
