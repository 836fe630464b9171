#pragma once
// Job files declared in a Windows code page ("windows-1252") are read whatever libxml2 was built
// with: a libxml2 without iconv (the Windows build's) knows only UTF-8, UTF-16, ISO-8859-x and
// ASCII, so the Windows code pages it lacks are given to it, decoded by the platform's code pages.

namespace kiv::config {

// Registers Windows-1250 to Windows-1258 (and their "cp125x" names) where libxml2 lacks them.
// Once per process, after xmlInitParser.
void RegistrarCodificacoesXml();

}  // namespace kiv::config
