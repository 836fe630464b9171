#pragma once
// Which ODBC driver an engine kind's connection names.
#include <optional>
#include <string>
#include <vector>

namespace kiv::db {

// The first of `nomes` (in order of preference; one ending in a space is a prefix) that is among
// `instalados`, as installed; std::nullopt when none is.
std::optional<std::string> EscolherDriver(const std::vector<std::string>& nomes,
                                          const std::vector<std::string>& instalados);

// The names of the drivers the system's driver manager knows (SQLDrivers).
std::vector<std::string> DriversInstalados();

// The driver for "SQL SERVER", "INFORMIX" or "ORACLE" on this system; throws ErroBanco naming what
// was looked for and what the system has when none of its names is installed.
std::string DriverDoTipo(const std::string& tipo);

}  // namespace kiv::db
