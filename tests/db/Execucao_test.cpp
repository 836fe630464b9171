// The run's database steps as the log shows them: connecting, the selection command, an empty
// selection, a failing selection, and the Informix isolation statement.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "db/ErroBanco.h"
#include "db/TConexao.h"
#include "package/Executa.h"
#include "support/Ambiente.h"
#include "support/BancoFirebird.h"
#include "support/JobXml.h"

namespace {

using kiv::teste::PastaTemporaria;

// The five connection settings a job file carries for one engine; tipo picks the engine kind, and
// its letter case varies across the tests below.
struct Banco {
  std::string tipo, host, dataBase, user, passwd;
};

// Writes a job file into `pasta` and runs it; returns the run's own lines, between the frame.
std::vector<std::string> Rodar(const PastaTemporaria& pasta, const Banco& b, const std::string& execute) {
  const std::string caminho = pasta / "job.xml";
  kiv::teste::JobXml job;
  job.banco = b.tipo;
  job.host = b.host;
  job.dataBase = b.dataBase;
  job.user = b.user;
  job.passwd = b.passwd;
  job.execute = execute;
  job.resultTipo = "Memoria";
  job.dados = "XML";
  // Port 9 on the loopback takes no connections, so every delivery fails with a SOAP error line
  // instead of reaching a service.
  job.url = "http://127.0.0.1:9/ws";
  job.Escrever(caminho);
  auto linhas = kiv::package::LinhasDoPacote(caminho);
  EXPECT_GE(linhas.size(), 4u);
  if (linhas.size() < 4) return linhas;
  EXPECT_EQ(linhas.back().rfind("Finalizando transferência de arquivos: ", 0), 0u);
  return std::vector<std::string>(linhas.begin() + 3, linhas.end() - 1);
}

// Joins the lines, each ended by a newline, only to print them when an assertion fails.
std::string Juntas(const std::vector<std::string>& linhas) {
  std::string s;
  for (const auto& l : linhas) s += l + "\n";
  return s;
}


class ExecucaoFirebird : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two rows, NUM 1 and 2, so "NUM > 0" finds 2 notes and "NUM < 0" finds none.
    kiv::teste::BancoFirebird banco(pasta_ / "dms.fdb");
    banco.Executar("CREATE TABLE NOTAS (NUM INTEGER, XML BLOB SUB_TYPE TEXT CHARACTER SET UTF8)");
    banco.Inserir("NOTAS", {"NUM", "XML"},
                  {{"1", kiv::teste::LerArquivo(kiv::teste::Fixture("nfeProc-4.00-indented.xml"))},
                   {"2", kiv::teste::LerArquivo(kiv::teste::Fixture("procEventoNFe-110111-cancel.xml"))}});
  }
  // The host is empty and the database is the file path, as a Firebird job names it.
  Banco Firebird() const { return {"Firebird", "", pasta_ / "dms.fdb", "SYSDBA", "masterkey"}; }
  PastaTemporaria pasta_;
};

TEST_F(ExecucaoFirebird, LogsTheCommandAndOpensTheSelection) {
  // The "#" alias mark is required, and the run logs and runs the command without it.
  const std::string sql = "SELECT NUM, XML FROM NOTAS WHERE NUM > 0 ORDER BY NUM";
  const auto linhas = Rodar(pasta_, Firebird(), "SELECT NUM, XML# FROM NOTAS WHERE NUM > 0 ORDER BY NUM");
  ASSERT_GE(linhas.size(), 3u) << Juntas(linhas);
  EXPECT_EQ(linhas[0], "Comando SELECT: [" + sql + "]");
  EXPECT_EQ(linhas[1], "preparando para gerar dados em memória");
  EXPECT_EQ(linhas[2], "Localizou 2 notas");
  // The deliveries go to a closed port and fail; every other step must be free of errors.
  std::string semEnvios;
  for (const auto& l : linhas)
    if (l.rfind("Erro ao executar transmissão SOAP: ", 0) != 0) semEnvios += l + "\n";
  EXPECT_EQ(semEnvios.find("Erro"), std::string::npos) << Juntas(linhas);
}

TEST_F(ExecucaoFirebird, AnEmptySelectionEndsTheRunWithItsWarning) {
  const std::string sql = "SELECT NUM, XML FROM NOTAS WHERE NUM < 0";
  const auto linhas = Rodar(pasta_, Firebird(), "SELECT NUM, XML# FROM NOTAS WHERE NUM < 0");
  // An empty selection yields exactly these two lines, so no delivery or other step follows it.
  EXPECT_EQ(linhas, (std::vector<std::string>{"Comando SELECT: [" + sql + "]", "Aviso: sem movimento para o periodo."}));
}

TEST_F(ExecucaoFirebird, AFailingSelectionIsReportedInOneLine) {
  const auto linhas = Rodar(pasta_, Firebird(), "SELECT NUM, XML# FROM NAO_EXISTE");
  ASSERT_EQ(linhas.size(), 2u) << Juntas(linhas);
  EXPECT_EQ(linhas[0], "Comando SELECT: [SELECT NUM, XML FROM NAO_EXISTE]");
  EXPECT_EQ(linhas[1].rfind("Erro: Ao executar comando de leitura das NFe - ", 0), 0u) << linhas[1];
  EXPECT_NE(linhas[1].find("NAO_EXISTE"), std::string::npos) << linhas[1];
}

// Each case must fail at the connection: an INTERBASE kind with no driver, a missing Firebird
// file, a closed SQL Server port, and Oracle and Informix targets that cannot be reached.
TEST(ExecucaoConexao, EachConnectionFailureGivesItsOneLineAndStopsTheRun) {
  PastaTemporaria pasta;
  const std::string senha = "Senha-Do-Concessionario";
  const Banco casos[] = {
      {"INTERBASE", "", pasta / "dms.fdb", "SYSDBA", senha},
      {"FIREBIRD", "", pasta / "nao-existe.fdb", "SYSDBA", senha},
      {"SQL SERVER", "127.0.0.1," + std::to_string(kiv::teste::PortaFechada()), "dms", "sa", senha},
      {"ORACLE", "", "//127.0.0.1/DMS", "dms", senha},
      {"INFORMIX", "ol_dms", "dms", "informix", senha},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tipo);
    // The same command is given to every engine kind, since the run stops before it would be sent.
    const auto linhas = Rodar(pasta, c, "SELECT 1 FROM RDB$DATABASE");
    ASSERT_EQ(linhas.size(), 1u) << Juntas(linhas);
    const std::string prefixo = "Erro: Ao abrir conexão com o banco - ";
    EXPECT_EQ(linhas[0].rfind(prefixo, 0), 0u) << linhas[0];
    EXPECT_GT(linhas[0].size(), prefixo.size());
    if (c.tipo == "INTERBASE") {
      EXPECT_EQ(linhas[0], prefixo + "Missing DriverName property");
    }
    // The password given in the job must never appear in the logged message.
    EXPECT_EQ(linhas[0].find(senha), std::string::npos) << linhas[0];
    EXPECT_EQ(linhas[0].find('\n'), std::string::npos) << linhas[0];
  }
  // The Work folder would only exist if the run had gone past the connection.
  EXPECT_FALSE(std::filesystem::exists(pasta / "Work")) << "no register is set up after a failed connection";
}

// Stands in for an engine: records the statements it is given and returns no rows.
struct Gravador {
  // Each statement is recorded with "exec " or "query " in front, in the order the run sends them.
  std::vector<std::string> comandos;
  // When set, every Executar throws after recording, so the refused statement still shows in
  // comandos.
  bool falharIsolamento = false;
};

class SessaoGravada : public kiv::db::Sessao {
 public:
  explicit SessaoGravada(Gravador& g) : g_(g) {}
  void Executar(const std::string& sql) override {
    g_.comandos.push_back("exec " + sql);
    if (g_.falharIsolamento) throw kiv::db::ErroBanco("isolation refused");
  }
  kiv::db::Conjunto Consultar(const std::string& sql) override {
    g_.comandos.push_back("query " + sql);
    // An empty Conjunto reads as an empty selection, which ends the run with its warning.
    return {};
  }

 private:
  Gravador& g_;
};

class ExecucaoIsolamento : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every TBD the run opens gets a recording session that shares gravador_; the TConexao
    // argument is ignored, so host and credentials need no meaning.
    kiv::db::DefinirFabricaSessao([this](const kiv::db::TConexao&) -> std::unique_ptr<kiv::db::Sessao> {
      return std::make_unique<SessaoGravada>(gravador_);
    });
  }
  // The lambda captures this, so the factory is cleared before the fixture and its gravador_ are
  // gone.
  void TearDown() override { kiv::db::DefinirFabricaSessao(nullptr); }
  Gravador gravador_;
  PastaTemporaria pasta_;
};

TEST_F(ExecucaoIsolamento, DirtyReadIsSentOnlyUnderInformixInAnyLetterCase) {
  const struct {
    const char* tipo;
    bool isolamento;
  } casos[] = {{"INFORMIX", true}, {"informix", true}, {"InFoRmIx", true},
               {"ORACLE", false},  {"SQL SERVER", false}, {"FIREBIRD", false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tipo);
    // One recorder serves every case, so each case starts from an empty list.
    gravador_.comandos.clear();
    const auto linhas = Rodar(pasta_, {c.tipo, "h", "d", "u", "p"}, "SELECT XML# FROM NOTAS");
    std::vector<std::string> esperado;
    // Only the Informix kind gets the isolation statement, and it comes before the query.
    if (c.isolamento) esperado.push_back("exec Set ISOLATION TO DIRTY READ");
    esperado.push_back("query SELECT XML FROM NOTAS");
    EXPECT_EQ(gravador_.comandos, esperado);
    EXPECT_EQ(linhas.back(), "Aviso: sem movimento para o periodo.");
  }
}

TEST_F(ExecucaoIsolamento, ARefusedIsolationStatementEndsTheRunAsAnUncaughtFailure) {
  gravador_.falharIsolamento = true;
  const auto linhas = Rodar(pasta_, {"INFORMIX", "h", "d", "u", "p"}, "SELECT XML# FROM NOTAS");
  // The refusal is not reported with the connection error prefix but as a package failure, and it
  // is the run's only line.
  EXPECT_EQ(linhas, (std::vector<std::string>{"Erro ao executar pacote: isolation refused"}));
  // The query is never sent once the isolation statement throws.
  EXPECT_EQ(gravador_.comandos, (std::vector<std::string>{"exec Set ISOLATION TO DIRTY READ"}));
}

}  // namespace
