#pragma once
// The names an engine kind's ODBC driver goes by on this system. unixODBC sites register the
// drivers under the names the package has always used (FreeTDS, the IBM Informix name, Oracle);
// Windows installs them under their vendors' names, which change with the driver's version, so
// they are looked up among the installed drivers.
#include <string>
#include <vector>

namespace kiv::plataforma {

struct NomesDeDriverOdbc {
  // In order of preference; a name ending in a space is a prefix ("Oracle in ").
  std::vector<std::string> nomes;
  // Whether the names are looked up among the installed drivers (otherwise the first is used as is).
  bool procurar = false;
};

// For "SQL SERVER", "INFORMIX" and "ORACLE".
NomesDeDriverOdbc DriverOdbcDoTipo(const std::string& tipo);

}  // namespace kiv::plataforma
