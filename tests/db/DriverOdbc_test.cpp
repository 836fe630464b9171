// Which installed ODBC driver an engine kind's connection names: the first preferred name the
// system has, a name ending in a space standing for every driver it begins.
#include <gtest/gtest.h>

#include "db/DriverOdbc.h"

namespace {

using kiv::db::EscolherDriver;
using Nomes = std::vector<std::string>;

TEST(DriverOdbc, TheFirstPreferredNameTheSystemHasIsChosenAsInstalled) {
  const Nomes sqlServer = {"ODBC Driver 18 for SQL Server", "ODBC Driver 17 for SQL Server", "SQL Server"};
  const Nomes informix = {"IBM INFORMIX ODBC DRIVER (64-bit)", "IBM INFORMIX ODBC DRIVER"};
  const Nomes oracle = {"Oracle in "};
  struct Caso {
    Nomes preferidos, instalados;
    std::optional<std::string> escolhido;
  } casos[] = {
      {sqlServer, {"SQL Server", "ODBC Driver 17 for SQL Server", "ODBC Driver 18 for SQL Server"}, sqlServer[0]},
      {sqlServer, {"SQL Server", "ODBC Driver 17 for SQL Server"}, sqlServer[1]},
      {sqlServer, {"SQL Server"}, "SQL Server"},
      // Names are compared without case; the installed spelling is what the connection names.
      {sqlServer, {"sql server"}, "sql server"},
      {sqlServer, {"SQL Server Native Client 11.0"}, std::nullopt},
      {informix, {"IBM INFORMIX ODBC DRIVER", "IBM INFORMIX ODBC DRIVER (64-bit)"}, informix[0]},
      {informix, {"IBM INFORMIX ODBC DRIVER"}, informix[1]},
      {oracle, {"SQL Server", "Oracle in OraClient19Home1", "Oracle in XE"}, "Oracle in OraClient19Home1"},
      // The prefix alone is no driver.
      {oracle, {"Oracle in "}, std::nullopt},
      {oracle, {"Microsoft ODBC for Oracle"}, std::nullopt},
      {oracle, {}, std::nullopt},
  };
  for (const auto& c : casos) EXPECT_EQ(EscolherDriver(c.preferidos, c.instalados), c.escolhido) << c.preferidos[0];
}

}  // namespace
