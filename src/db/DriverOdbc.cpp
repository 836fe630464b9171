/*
 * Picks the ODBC driver name for an engine kind. The platform gives the candidate names in order
 * of preference. Either the first is used as it stands, or the drivers the driver manager lists
 * are matched against the candidates. When nothing matches, the error lists both sides.
 */
#include "db/DriverOdbc.h"

#include "comum/Texto.h"
#include "db/ErroBanco.h"
#include "db/Odbc.h"
#include "platform/DriversOdbc.h"

namespace kiv::db {

std::optional<std::string> EscolherDriver(const std::vector<std::string>& nomes,
                                          const std::vector<std::string>& instalados) {
  for (const std::string& nome : nomes) {
    // A trailing space marks a prefix: "X " matches "X 18" but not "X " itself, because the
    // installed name must be longer than the prefix.
    const bool prefixo = !nome.empty() && nome.back() == ' ';
    for (const std::string& instalado : instalados)
      if (prefixo ? instalado.size() > nome.size() && IgualSemCaso(instalado.substr(0, nome.size()), nome)
                  : IgualSemCaso(instalado, nome))
        return instalado;
  }
  return std::nullopt;
}

std::vector<std::string> DriversInstalados() {
  odbc::Handle env(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
  // The environment has to declare ODBC 3 before SQLDrivers is called on it.
  odbc::Verificar(SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), env, {});
  std::vector<std::string> nomes;
  SQLUSMALLINT direcao = SQL_FETCH_FIRST;
  for (;;) {
    SQLCHAR nome[512];
    SQLCHAR atributos[2048];
    SQLSMALLINT nNome = 0, nAtributos = 0;
    const SQLRETURN rc = SQLDrivers(env.get(), direcao, nome, sizeof nome, &nNome, atributos, sizeof atributos, &nAtributos);
    // Stops on SQL_NO_DATA after the last driver and also on any error, so a failing driver
    // manager yields the names read so far.
    if (rc == SQL_NO_DATA || !SQL_SUCCEEDED(rc)) break;
    nomes.emplace_back(reinterpret_cast<const char*>(nome));
    direcao = SQL_FETCH_NEXT;
  }
  return nomes;
}

std::string DriverDoTipo(const std::string& tipo) {
  const plataforma::NomesDeDriverOdbc d = plataforma::DriverOdbcDoTipo(tipo);
  // When the platform asks for no search, its first name is used without checking that it is
  // installed.
  if (!d.procurar) return d.nomes.front();
  const std::vector<std::string> instalados = DriversInstalados();
  if (auto escolhido = EscolherDriver(d.nomes, instalados)) return *escolhido;
  const auto lista = [](const std::vector<std::string>& nomes) {
    std::string s;
    for (const auto& n : nomes) s += (s.empty() ? "\"" : ", \"") + n + (n.back() == ' ' ? "...\"" : "\"");
    return s.empty() ? std::string("nenhum") : s;
  };
  throw ErroBanco("Driver ODBC de " + tipo + " não instalado: procurado " + lista(d.nomes) + "; o sistema tem " +
                  lista(instalados));
}

}  // namespace kiv::db
