#pragma once
// Addresses in log lines without their passwords.
#include <string>
#include <string_view>

namespace kiv::soap {

// The text with the password of every address's user part ("user:password@host") replaced by
// "***": an address as configured, with or without its scheme, or quoted inside a message.
std::string OcultarSenhas(std::string_view texto);

}  // namespace kiv::soap
