/*
 * Gives each database type its ODBC driver name on POSIX; every other type gets Oracle's.
 */
#include "platform/DriversOdbc.h"

namespace kiv::plataforma {

NomesDeDriverOdbc DriverOdbcDoTipo(const std::string& tipo) {
  if (tipo == "SQL SERVER") return {{"FreeTDS"}, false};
  if (tipo == "INFORMIX") return {{"IBM INFORMIX ODBC DRIVER"}, false};
  return {{"Oracle"}, false};
}

}  // namespace kiv::plataforma
