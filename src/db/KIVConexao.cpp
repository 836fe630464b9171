/*
 * Builds the job's database connection for the engine kind set on TBD. Each kind has a static
 * builder that fills a fresh TConexao with its driver, libraries and parameter lines. Abrir
 * replaces the held connection with the one built for the kind and opens it, catching any failure
 * into a message with the password hidden. Fechar closes the connection and reports whether it is
 * still connected. SetTipo keeps the capitalized kind that Abrir compares against.
 */
#include "db/KIVConexao.h"

#include "comum/Texto.h"
#include "db/MensagemBanco.h"

namespace kiv::db {
namespace {

// A connection object set up entirely in code: no login dialog, nothing read from the client's
// connection or driver files, parameter lines cleared before the builder fills them.
std::unique_ptr<TConexao> NovaConexao(const char* driverName, const char* connectionName, const char* getDriverFunc,
                                      const char* libraryName, const char* vendorLib) {
  auto c = std::make_unique<TConexao>();
  c->DriverName = driverName;
  c->ConnectionName = connectionName;
  c->GetDriverFunc = getDriverFunc;
  c->LibraryName = libraryName;
  c->VendorLib = vendorLib;
  c->LoginPrompt = false;
  c->LoadParamsOnConnect = false;
  c->Params.clear();
  return c;
}

}  // namespace

// Starts with an empty, unconfigured connection, so Conexao() and Fechar() have an object before
// the first Abrir.
TBD::TBD() : FConexao(std::make_unique<TConexao>()) {}

TBD::~TBD() {
  // The connection object is destroyed before the flag is lowered; nothing here calls Close on it
  // first.
  FConexao.reset();
  FConectado = false;
}

void TBD::SetTipo(const std::string& v) {
  FTipo = v;
  // Abrir compares this form, so "firebird" and "Firebird" choose the same builder.
  FTipoMaiusculo = MaiusculasAscii(v);
}

std::unique_ptr<TConexao> TBD::CriarConexaoOracle(const std::string& dataBase, const std::string& userName,
                                                  const std::string& passwd) {
  auto c = NovaConexao("DevartOracle", "Devart Oracle", "getSQLDriverORA", "dbexpoda40.dll", "oci.dll");
  c->Params = {
      "EnableBCD=False",
      "BlobSize=-1",
      "Oracle TransIsolation=ReadCommited",
      "DataBase=" + dataBase,
      "User_Name=" + userName,
      "Password=" + passwd,
  };
  return c;
}

std::unique_ptr<TConexao> TBD::CriarConexaoSqlServer(const std::string& host, const std::string& dataBase,
                                                     const std::string& userName, const std::string& passwd) {
  auto c = NovaConexao("DevartSQLServer", "Devart SQL Server", "getSQLDriverSQLServer", "dbexpsda40.dll",
                       "sqloledb.dll");
  c->Params = {
      "EnableBCD=False",
      "BlobSize=-1",
      "HostName=" + host,
      "DataBase=" + dataBase,
      "User_Name=" + userName,
      "Password=" + passwd,
      "ErrorResourceFile=",
      "LocaleCode=0000",
      "MSSQL TransIsolation=ReadCommited",
      "OS Authentication=False",
  };
  return c;
}

std::unique_ptr<TConexao> TBD::CriarConexaoFirebird(const std::string& dataBase, const std::string& userName,
                                                    const std::string& passwd) {
  auto c = NovaConexao("DevartInterBase", "Devart InterBase", "getSQLDriverInterBase", "dbexpida40.dll",
                       "fbclient.dll");
  c->Params = {
      "EnableBCD=False",
      "BlobSize=-1",
      "CommitRetain=False",
      "LocaleCode=0000",
      "RoleName=RoleName",
      "UseUnicode=False",
      "DevartInterBase TransIsolation=ReadCommited",
      "WaitOnLocks=True",
      "SQLDialect=3",
      "DataBase=" + dataBase,
      "User_Name=" + userName,
      "Password=" + passwd,
  };
  return c;
}

std::unique_ptr<TConexao> TBD::CriarConexaoInformix(const std::string& host, const std::string& dataBase,
                                                    const std::string& userName, const std::string& passwd) {
  auto c = NovaConexao("Informix", "InformixConnection", "getSQLDriverINFORMIX", "dbxinf30.dll", "isqlt09a.dll");
  c->Params = {
      "DriverName=Informix",
      "HostName=" + host,
      "DataBase=" + dataBase,
      "User_Name=" + userName,
      "Password=" + passwd,
      "BlobSize=-1",
      "ErrorResourceFile=",
      "LocaleCode=0000",
      "Informix TransIsolation=DirtyRead",
      "Trim Char=False",
  };
  return c;
}

bool TBD::Abrir() {
  bool aberto = false;
  try {
    // An open connection is closed first; an exception from Fechar lands in the catch below, and
    // Abrir then returns false.
    if (FConectado) Fechar();
    const std::string& k = FTipoMaiusculo;
    // At most one of these matches. A kind that matches none keeps the current connection, which
    // is then opened as it stands: on a first call, that is the empty one from the constructor.
    if (k == "ORACLE") FConexao = CriarConexaoOracle(FDataBase, FUserName, FPasswd);
    if (k == "SQL SERVER") FConexao = CriarConexaoSqlServer(FHost, FDataBase, FUserName, FPasswd);
    if (k == "FIREBIRD") FConexao = CriarConexaoFirebird(FDataBase, FUserName, FPasswd);
    if (k == "INFORMIX") FConexao = CriarConexaoInformix(FHost, FDataBase, FUserName, FPasswd);
    FConexao->Open();
    aberto = true;
  } catch (const std::exception& e) {
    // The drivers already hide the password; this also covers a failure raised anywhere else.
    FMensagemErro = MensagemSegura(e.what(), {FPasswd});
  }
  // Set after the try, so a failure anywhere, Fechar included, leaves Conectado false.
  FConectado = aberto;
  return FConectado;
}

bool TBD::Fechar() {
  try {
    FConexao->Close();
    FConectado = false;
  } catch (...) {
    // When Close throws, the flag follows what the connection itself reports before the exception
    // goes on to the caller.
    FConectado = FConexao->Connected();
    throw;
  }
  // The result is what the connection reports after closing, not an assumed false.
  FConectado = FConexao->Connected();
  return FConectado;
}

}  // namespace kiv::db
