#pragma once
// What the portable parts of this folder ask of the operating system, each answered by the
// posix/ or windows/ file of the same concept. Not for use outside the folder.
#include <optional>
#include <string>
#include <string_view>

#include "platform/Regional.h"
#include "platform/Relogio.h"

namespace kiv::plataforma {

// Local date and time from the system clock.
DataHora AgoraDoSistema();

// The regional settings the system gives the process now.
ConfiguracaoRegional RegionalDoSistema();

// The name of the code page the document files are in when nothing else is fixed: the system's
// ANSI code page on Windows ("WINDOWS-1252" on a Western system), "WINDOWS-1252" elsewhere.
std::string PaginaDoSistema();

// Converts between two code pages by their names, every character the target cannot hold (and
// every broken sequence of the source) becoming "?"; std::nullopt when either name is unknown.
// `entradaUtf8` says the source is UTF-8, so a broken sequence is skipped whole.
std::optional<std::string> ConverterPagina(std::string_view entrada, const std::string& para, const std::string& de,
                                           bool entradaUtf8);

}  // namespace kiv::plataforma
