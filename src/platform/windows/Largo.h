#pragma once
// UTF-8, the package's text, to and from UTF-16, the text of Windows' wide calls.
#include <string>
#include <string_view>

namespace kiv::plataforma {

// A broken UTF-8 sequence becomes U+FFFD.
std::wstring Largo(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string Estreito(std::wstring_view utf16);

// The words of a Windows error code (FormatMessageW), without the closing line break.
std::string MensagemDoWindows(unsigned long erro);

// The errno value closest to a Windows error code, for the callers that word errno values.
int ErrnoDoWindows(unsigned long erro);

}  // namespace kiv::plataforma
