#include "platform/DriversOdbc.h"

namespace kiv::plataforma {

NomesDeDriverOdbc DriverOdbcDoTipo(const std::string& tipo) {
  // The newest Microsoft driver first; "SQL Server" is the one every Windows ships.
  if (tipo == "SQL SERVER") return {{"ODBC Driver 18 for SQL Server", "ODBC Driver 17 for SQL Server", "SQL Server"}, true};
  if (tipo == "INFORMIX") return {{"IBM INFORMIX ODBC DRIVER (64-bit)", "IBM INFORMIX ODBC DRIVER"}, true};
  // Oracle's installer names the driver after the Oracle home: "Oracle in OraClient19Home1".
  return {{"Oracle in "}, true};
}

}  // namespace kiv::plataforma
