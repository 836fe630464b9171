#pragma once
// One run of the package: the framed run log around the integration data module's messages.
#include <string>
#include <vector>

namespace kiv::package {

// The descriptor of the parameter the host asks its user for.
inline constexpr const char* kDescritor = "TITULO|WebService VW|SOAP|I@Url|Url|String|null|350|Url: Endereço do Webservice";

// Runs the job of the configuration file and returns its log text as the host receives it: every
// line followed by CR LF, NUL-terminated, allocated with malloc() for the host to free(); NULL
// only when memory runs out. The run writes its lines straight into this text, so a large log is
// never copied. Never throws. Calls are serialised: a second caller waits for the first to return.
char* TextoDoPacote(const std::string& caminho) noexcept;

// The same run, its log as its entries (a document's text, with its own line breaks, is one).
std::vector<std::string> LinhasDoPacote(const std::string& caminho) noexcept;

// The same run, its log as one text.
std::string ExecutaPacote(const std::string& caminho) noexcept;

// The time stamp of the framing lines: dd-mm-yyyy hh:nn in local time.
std::string CarimboDeHora();

}  // namespace kiv::package
