// TBD: what each builder hands to the client, how Abrir chooses and reopens connections, and the
// one-line failures of the real clients, which never show the password.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "db/ErroBanco.h"
#include "db/KIVConexao.h"
#include "db/MensagemBanco.h"
#include "db/SessaoFirebird.h"
#include "db/SessaoOdbc.h"
#include "support/Ambiente.h"

namespace {

using kiv::db::TBD;
using kiv::db::TConexao;

// The settings of a parameter list by key. Nothing reads the list in order: a setting is found by
// its key (the first line that has it), so each key must appear once.
std::map<std::string, std::string> PorChave(const std::vector<std::string>& linhas) {
  // Each line splits at its first '=', so a value may hold '='; a line with no '=' is reported by
  // the first expectation.
  std::map<std::string, std::string> valores;
  for (const auto& linha : linhas) {
    const size_t igual = linha.find('=');
    EXPECT_NE(igual, std::string::npos) << linha;
    // emplace refuses a repeated key and returns false, which fails the check and keeps the first
    // value.
    EXPECT_TRUE(valores.emplace(linha.substr(0, igual), linha.substr(igual + 1)).second) << "twice: " << linha;
  }
  return valores;
}

TEST(TBDConstrutores, NameTheirDriverAndCarryExactlyTheirSettings) {
  // Each builder's driver identity fields are compared exactly. Its Params are compared as a map,
  // so order does not matter, and each key is read back through Parametro. The SQL SERVER case
  // passes an empty host and password to show that empty settings still appear with their keys.
  const struct {
    const char* tipo;
    std::unique_ptr<TConexao> conexao;
    // The driver's identity, which picks the client and its session options.
    const char* driver;
    const char* nome;
    const char* funcao;
    const char* biblioteca;
    const char* fornecedor;
    // Every setting the list carries; the address, the user and the password are the caller's.
    std::map<std::string, std::string> parametros;
  } casos[] = {
      {"ORACLE", TBD::CriarConexaoOracle("orcl", "usr", "pw"), "DevartOracle", "Devart Oracle", "getSQLDriverORA",
       "dbexpoda40.dll", "oci.dll",
       {{"DataBase", "orcl"}, {"User_Name", "usr"}, {"Password", "pw"},
        {"Oracle TransIsolation", "ReadCommited"}, {"EnableBCD", "False"}, {"BlobSize", "-1"}}},
      {"SQL SERVER", TBD::CriarConexaoSqlServer("", "base", "usr", ""), "DevartSQLServer", "Devart SQL Server",
       "getSQLDriverSQLServer", "dbexpsda40.dll", "sqloledb.dll",
       {{"HostName", ""}, {"DataBase", "base"}, {"User_Name", "usr"}, {"Password", ""},
        {"MSSQL TransIsolation", "ReadCommited"}, {"OS Authentication", "False"}, {"EnableBCD", "False"},
        {"BlobSize", "-1"}, {"ErrorResourceFile", ""}, {"LocaleCode", "0000"}}},
      // A password keeps its spaces.
      {"FIREBIRD", TBD::CriarConexaoFirebird("srv:/db/x.fdb", "SYSDBA", " pw "), "DevartInterBase",
       "Devart InterBase", "getSQLDriverInterBase", "dbexpida40.dll", "fbclient.dll",
       {{"DataBase", "srv:/db/x.fdb"}, {"User_Name", "SYSDBA"}, {"Password", " pw "},
        {"DevartInterBase TransIsolation", "ReadCommited"}, {"WaitOnLocks", "True"}, {"SQLDialect", "3"},
        {"RoleName", "RoleName"}, {"CommitRetain", "False"}, {"UseUnicode", "False"}, {"EnableBCD", "False"},
        {"BlobSize", "-1"}, {"LocaleCode", "0000"}}},
      // Informix reads dirty: the dealer systems lock rows for long.
      {"INFORMIX", TBD::CriarConexaoInformix("ol_srv", "loja", "informix", "pw"), "Informix", "InformixConnection",
       "getSQLDriverINFORMIX", "dbxinf30.dll", "isqlt09a.dll",
       {{"DriverName", "Informix"}, {"HostName", "ol_srv"}, {"DataBase", "loja"}, {"User_Name", "informix"},
        {"Password", "pw"}, {"Informix TransIsolation", "DirtyRead"}, {"Trim Char", "False"}, {"BlobSize", "-1"},
        {"ErrorResourceFile", ""}, {"LocaleCode", "0000"}}},
  };
  // SCOPED_TRACE labels every failure inside the loop with the engine kind.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tipo);
    EXPECT_EQ(c.conexao->DriverName, c.driver);
    EXPECT_EQ(c.conexao->ConnectionName, c.nome);
    EXPECT_EQ(c.conexao->GetDriverFunc, c.funcao);
    EXPECT_EQ(c.conexao->LibraryName, c.biblioteca);
    EXPECT_EQ(c.conexao->VendorLib, c.fornecedor);
    // No builder asks for a login prompt or loads parameters on connect, and none starts
    // connected.
    EXPECT_FALSE(c.conexao->LoginPrompt);
    EXPECT_FALSE(c.conexao->LoadParamsOnConnect);
    EXPECT_EQ(PorChave(c.conexao->Params), c.parametros);
    for (const auto& [chave, valor] : c.parametros) EXPECT_EQ(c.conexao->Parametro(chave), valor) << chave;
    EXPECT_FALSE(c.conexao->Connected());
  }
}

// What each engine kind hands to its client: the ODBC connection string and options, or the
// Firebird attachment's settings, exactly as the README's engine table documents them.
TEST(TBDConstrutores, HandTheClientTheDocumentedConnection) {
  // The three ODBC kinds are checked through CadeiaConexaoOdbc and OpcoesOdbcDe, and Firebird
  // through ParametrosFirebirdDe. The SQL SERVER password "s;nha" holds ';' and appears in braces
  // in its string, while the other values appear as they are.
  const struct {
    const char* tipo;
    std::unique_ptr<TConexao> conexao;
    std::string cadeia;
    unsigned long isolamento;
    bool textoLargo;
    std::vector<std::string> iniciais;
  } odbc[] = {
      {"ORACLE", TBD::CriarConexaoOracle("//dbhost:1521/DMS", "kiv", "s3nha"),
       "DRIVER=Oracle;DBQ=//dbhost:1521/DMS;UID=kiv;PWD=s3nha;", SQL_TXN_READ_COMMITTED, true, {}},
      {"SQL SERVER", TBD::CriarConexaoSqlServer("dms-server,1433", "DMS", "kiv", "s;nha"),
       "DRIVER=FreeTDS;SERVER=dms-server,1433;DATABASE=DMS;UID=kiv;PWD={s;nha};ClientCharset=UTF-8;Timeout=30;",
       SQL_TXN_READ_COMMITTED, true, {"SET TEXTSIZE 2147483647"}},
      {"INFORMIX", TBD::CriarConexaoInformix("ol_dms", "loja", "informix", "s3nha"),
       "DRIVER=IBM INFORMIX ODBC DRIVER;SERVER=ol_dms;DATABASE=loja;UID=informix;PWD=s3nha;",
       SQL_TXN_READ_UNCOMMITTED, false, {}},
  };
  for (const auto& c : odbc) {
    SCOPED_TRACE(c.tipo);
    EXPECT_EQ(kiv::db::CadeiaConexaoOdbc(*c.conexao), c.cadeia);
    // Only SQL SERVER sends an initial command, SET TEXTSIZE with the largest 32-bit value; only
    // INFORMIX reads uncommitted and has textoLargo off.
    const kiv::db::OpcoesOdbc o = kiv::db::OpcoesOdbcDe(*c.conexao);
    EXPECT_EQ(o.isolamento, c.isolamento);
    EXPECT_EQ(o.textoLargo, c.textoLargo);
    EXPECT_EQ(o.comandosIniciais, c.iniciais);
    // All three kinds get a 30-second login time-out.
    EXPECT_EQ(o.tempoLoginSegundos, 30u);
    // Each kind lists its own password among the secrets that error messages hide.
    EXPECT_NE(std::find(o.segredos.begin(), o.segredos.end(), c.conexao->Parametro("Password")), o.segredos.end());
  }
  // The Firebird address, host/port:path, reaches the attachment whole as banco.
  const auto firebird = TBD::CriarConexaoFirebird("dms/3051:/dados/dms.fdb", "SYSDBA", "s3nha");
  const kiv::db::ParametrosFirebird p = kiv::db::ParametrosFirebirdDe(*firebird);
  EXPECT_EQ(p.banco, "dms/3051:/dados/dms.fdb");
  EXPECT_EQ(p.usuario, "SYSDBA");
  EXPECT_EQ(p.senha, "s3nha");
  EXPECT_EQ(p.papel, "RoleName");
  // The character set is NONE and the dialect 3, matching the builder's SQLDialect setting.
  EXPECT_EQ(p.conjuntoCaracteres, "NONE");
  EXPECT_EQ(p.dialeto, 3);
  EXPECT_TRUE(p.esperarBloqueios);
  EXPECT_TRUE(p.leituraConfirmada);
  EXPECT_EQ(p.tempoLoginSegundos, 30u);
}

// A session that stands in for an engine and counts what happens to it.
struct Registro {
  // The DriverName of every connection the factory was asked to open, in order.
  std::vector<std::string> drivers;
  // How many fake sessions were destroyed, which is how a closed connection shows up.
  int fechadas = 0;
};

// Executar and Consultar do nothing, so a test observes only when a session is created and
// destroyed.
class SessaoFalsa : public kiv::db::Sessao {
 public:
  explicit SessaoFalsa(Registro& r) : r_(r) {}
  ~SessaoFalsa() override { ++r_.fechadas; }
  void Executar(const std::string&) override {}
  kiv::db::Conjunto Consultar(const std::string&) override { return {}; }

 private:
  Registro& r_;
};

class TBDComFabrica : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every Abrir in these tests goes through this factory instead of a real client, and each call
    // records the connection's driver.
    kiv::db::DefinirFabricaSessao([this](const TConexao& c) -> std::unique_ptr<kiv::db::Sessao> {
      registro_.drivers.push_back(c.DriverName);
      return std::make_unique<SessaoFalsa>(registro_);
    });
  }
  // Resets the factory with nullptr, so later tests do not inherit the fake.
  void TearDown() override { kiv::db::DefinirFabricaSessao(nullptr); }
  // Outlives every fake session, since the TBD objects that own them are locals of a test body.
  Registro registro_;
};

// The kind matches in any letter case but is otherwise exact: no added, missing or doubled blanks,
// and no other names. An unmatched kind leaves Abrir false with "Missing DriverName property" and
// never reaches the factory, so drivers grows only for the five recognised kinds.
TEST_F(TBDComFabrica, RecognisesTheKindInAnyLetterCaseButNothingElse) {
  const std::pair<const char*, const char*> reconhecidos[] = {
      {"oracle", "DevartOracle"},   {"Sql Server", "DevartSQLServer"}, {"FIREBIRD", "DevartInterBase"},
      {"informix", "Informix"},     {"Firebird", "DevartInterBase"},
  };
  for (const auto& [tipo, driver] : reconhecidos) {
    TBD bd;
    bd.SetTipo(tipo);
    EXPECT_TRUE(bd.Abrir()) << tipo;
    EXPECT_TRUE(bd.Conectado());
    EXPECT_EQ(bd.Conexao().DriverName, driver);
  }
  const char* estranhos[] = {"INTERBASE", "SQLSERVER", "SQL  SERVER", " ORACLE", "ORACLE ", "", "FIREBIRD\n"};
  for (const char* tipo : estranhos) {
    TBD bd;
    bd.SetTipo(tipo);
    EXPECT_FALSE(bd.Abrir()) << tipo;
    EXPECT_FALSE(bd.Conectado());
    EXPECT_EQ(bd.MensagemErro(), "Missing DriverName property");
  }
  EXPECT_EQ(registro_.drivers.size(), std::size(reconhecidos));
}

TEST_F(TBDComFabrica, ReopensAsTheConnectionLifecycleSays) {
  TBD bd;
  bd.SetTipo("CHAVE ERRADA");
  // A fresh TBD with an unknown kind fails, having no connection to open again.
  ASSERT_FALSE(bd.Abrir());
  bd.SetTipo("ORACLE");
  ASSERT_TRUE(bd.Abrir());
  EXPECT_EQ(bd.MensagemErro(), "Missing DriverName property") << "a success leaves the older message";
  // Its address is kept to tell a rebuilt connection from the same one reopened.
  const TConexao* primeira = &bd.Conexao();

  // A recognised kind closes the open connection and builds a new one from the current settings.
  bd.SetTipo("FIREBIRD");
  bd.SetDataBase("/dados/loja.fdb");
  ASSERT_TRUE(bd.Abrir());
  // Reopening destroyed the Oracle session before the Firebird one was made.
  EXPECT_EQ(registro_.fechadas, 1);
  EXPECT_EQ(bd.Conexao().Parametro("DataBase"), "/dados/loja.fdb");
  EXPECT_NE(&bd.Conexao(), primeira);

  // An unrecognised kind closes it and opens that same connection again.
  const TConexao* segunda = &bd.Conexao();
  bd.SetTipo("MYSQL");
  ASSERT_TRUE(bd.Abrir());
  // The same TConexao object stays, and the factory is asked again with its Firebird driver,
  // giving a second DevartInterBase entry.
  EXPECT_EQ(&bd.Conexao(), segunda);
  EXPECT_EQ(registro_.fechadas, 2);
  EXPECT_EQ(registro_.drivers, (std::vector<std::string>{"DevartOracle", "DevartInterBase", "DevartInterBase"}));

  // Fechar reports false here and destroys the third session; Conectado reports false afterwards.
  EXPECT_FALSE(bd.Fechar());
  EXPECT_FALSE(bd.Conectado());
  EXPECT_EQ(registro_.fechadas, 3);
}


// Uses the real clients, with no factory. Each case points at a missing file, a closed port or an
// unknown server. The message must carry a hint (the file name, the host or an SQLSTATE), leave
// out the password and stay on one line.
TEST(TBDFalhas, EachRealClientSaysWhyInOneLineWithoutThePassword) {
  kiv::teste::PastaTemporaria pasta;
  // The password holds ';' and '}', which a connection string has to quote; even its first word
  // must not appear in the message.
  const std::string senha = "Segr3do-Muito;Secreto}";
  struct Caso {
    std::string tipo, host, banco, indicio;
  } casos[] = {
      {"FIREBIRD", "", pasta / "nao-existe.fdb", "nao-existe.fdb"},
      {"FIREBIRD", "", "127.0.0.1/" + std::to_string(kiv::teste::PortaFechada()) + ":" + pasta / "x.fdb", "127.0.0.1"},
      {"SQL SERVER", "127.0.0.1," + std::to_string(kiv::teste::PortaFechada()), "loja", "SQLSTATE"},
      {"ORACLE", "", "//127.0.0.1/ORCL", "SQLSTATE"},
      {"INFORMIX", "ol_loja", "loja", "SQLSTATE"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tipo + " " + c.banco);
    TBD bd;
    bd.SetTipo(c.tipo);
    bd.SetHost(c.host);
    bd.SetDataBase(c.banco);
    bd.SetUserName("dealer");
    bd.SetPasswd(senha);
    EXPECT_FALSE(bd.Abrir());
    EXPECT_FALSE(bd.Conectado());
    const std::string& m = bd.MensagemErro();
    EXPECT_NE(m.find(c.indicio), std::string::npos) << m;
    EXPECT_EQ(m.find("Segr3do"), std::string::npos) << m;
    EXPECT_EQ(m.find('\n'), std::string::npos) << m;
  }
}

// MensagemSegura replaces each secret longer than two characters with "****". It masks a PWD= or
// Password= value up to its ';', or a braced value whole with "}}" inside as an escaped brace, and
// leaves an empty one as it is. It cuts a quoted value over 200 characters to 200 plus "...",
// keeps accents, and turns line breaks and tabs into single blanks with none at the end.
TEST(MensagemBanco, HidesPasswordsAndCutsEchoedValues) {
  // "ab" is too short to be hidden, so "table ab" stays as written.
  const std::vector<std::string> segredos = {"s3nh4!", "ab"};
  struct Caso {
    std::string entrada, esperado;
  } casos[] = {
      {"login failed for s3nh4!", "login failed for ****"},
      {"bad string DRIVER={X};UID=u;PWD=qualquer;DATABASE=d", "bad string DRIVER={X};UID=u;PWD=****;DATABASE=d"},
      {"attr Password={a;b}}c};x=1", "attr Password=****;x=1"},
      {"pwd=", "pwd="},
      {"short secrets stay: table ab", "short secrets stay: table ab"},
      {"value '" + std::string(300, 'x') + "' too long", "value '" + std::string(200, 'x') + "...' too long"},
      {"acentos 'ção' ficam", "acentos 'ção' ficam"},
      {"server closed the connection\n\tThis probably means\n;\nThe connection has been lost\r\n",
       "server closed the connection This probably means ; The connection has been lost"},
  };
  for (const auto& c : casos) EXPECT_EQ(kiv::db::MensagemSegura(c.entrada, segredos), c.esperado);
  std::string muitos;
  // Each "ç" is two bytes in UTF-8, so 5000 of them are 10000 bytes.
  for (int i = 0; i < 5000; ++i) muitos += "ç";
  const std::string longa = kiv::db::MensagemSegura(muitos, {});
  // The cut keeps 2000 characters, which are 4000 bytes here, then adds "..."; counting bytes
  // instead would split no character but keep half as many.
  EXPECT_TRUE(longa == muitos.substr(0, 2 * 2000) + "...") << "cut at 2000 characters, never inside one";
}

}  // namespace
