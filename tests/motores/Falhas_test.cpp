// Networked engines failing under a run: a server that stops in the middle of a selection, a
// wrong password, and a port that accepts a connection and never answers.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "Motores.h"
#include "db/ErroBanco.h"
#include "db/TConexao.h"
#include "package/Executa.h"
#include "support/ServicoSimulado.h"
#include "support/JobXml.h"
#include "support/SessaoFirebirdTeste.h"

namespace kiv::motores {
namespace {

using Relogio = std::chrono::steady_clock;
using Linhas = std::vector<std::string>;

// The job fields these tests vary; tipo becomes the job's engine kind, as "FIREBIRD" or "ORACLE",
// and usuario and senha are written as its user and password.
struct Job {
  std::string tipo, dataBase, usuario, senha, execute;
};

// Runs the job in memory-delivery mode towards the stand-in; the run's own lines.
Linhas Rodar(const teste::PastaTemporaria& pasta, const Job& j, const std::string& url) {
  const std::string caminho = pasta / "job.xml";
  teste::JobXml job;
  job.banco = j.tipo;
  job.host = "";
  job.dataBase = j.dataBase;
  job.user = j.usuario;
  job.passwd = j.senha;
  job.execute = j.execute;
  job.resultTipo = "Memoria";
  job.dados = "XML";
  job.url = url;
  job.Escrever(caminho);
  // The package's log is framed: the first three lines and the last are dropped and the lines
  // between are returned, so a log of 6 lines yields those at indices 3 and 4. Under four lines
  // there is no frame to strip, so the failure is recorded and the raw lines are returned for the
  // message.
  const Linhas linhas = package::LinhasDoPacote(caminho);
  if (linhas.size() < 4) {
    ADD_FAILURE() << "no framed log";
    return linhas;
  }
  return Linhas(linhas.begin() + 3, linhas.end() - 1);
}

// Joins the lines for failure messages, each followed by a newline; no lines give "".
std::string Juntas(const Linhas& linhas) {
  std::string s;
  for (const auto& l : linhas) s += l + "\n";
  return s;
}

teste::ServicoSimulado& Servico() {
  static teste::ServicoSimulado servico;
  servico.Limpar();
  return servico;
}

// Calls `derrubar` once `executando()` has said for a moment that the selection runs, in a
// thread of its own; gives up after a minute.
class Derrubada {
 public:
  // The thread starts in the initializer list, and fio_ is declared after fim_ and derrubado_, so
  // both flags exist before the thread reads them.
  Derrubada(std::function<bool()> executando, std::function<void()> derrubar)
      : fio_([this, executando = std::move(executando), derrubar = std::move(derrubar)] {
          const auto limite = Relogio::now() + std::chrono::seconds(60);
          // A probe that throws, as a monitor query may while the server starts or stops, counts
          // as not running yet instead of ending the thread.
          const auto seguro = [&] {
            try {
              return executando();
            } catch (const std::exception&) {
              return false;
            }
          };
          // Polls every 50 ms until the probe says the selection runs, the destructor sets fim_,
          // or the minute passes.
          while (!fim_ && Relogio::now() < limite) {
            if (seguro()) {
              // Rows flow until the selection reaches its endless one.
              std::this_thread::sleep_for(std::chrono::milliseconds(500));
              // Set before derrubar is called, so a test that reads Derrubado after the run knows
              // a stop was started.
              derrubado_ = true;
              derrubar();
              // Returning here makes derrubar run at most once.
              return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
        }) {}
  // Join waits out a pending 500 ms sleep or derrubar; each test declares its server before the
  // Derrubada, so this join ends before the server the lambda refers to is destroyed.
  ~Derrubada() {
    fim_ = true;
    fio_.join();
  }
  bool Derrubado() const { return derrubado_; }

 private:
  // Atomic because the thread and the test read and write them concurrently.
  std::atomic<bool> fim_{false}, derrubado_{false};
  std::thread fio_;
};

// The one line of a selection cut short, and no delivery.
void EsperarUmaFalhaDeLeitura(const Linhas& linhas, const teste::ServicoSimulado& servico) {
  const std::string prefixo = "Erro: Ao executar comando de leitura das NFe - ";
  ASSERT_EQ(linhas.size(), 2u) << Juntas(linhas);
  EXPECT_EQ(linhas[0].rfind("Comando SELECT: [", 0), 0u) << linhas[0];
  EXPECT_EQ(linhas[1].rfind(prefixo, 0), 0u) << linhas[1];
  EXPECT_GT(linhas[1].size(), prefixo.size());
  EXPECT_NE(linhas[1].find("SQLSTATE"), std::string::npos) << linhas[1];
  EXPECT_TRUE(servico.Requisicoes().empty());
}

TEST(FalhasMotores, AFirebirdServerStoppedInTheMiddleOfASelectionGivesOneLineAndNoDelivery) {
  auto& servico = Servico();
  // A server of the test's own, not the shared one, since this test stops it.
  teste::ServidorFirebird servidor;
  teste::PastaTemporaria pasta;
  const std::string banco = servidor.Endereco("dms.fdb");
  {
    // The setup session ends at the closing brace, before the run opens its own.
    db::ParametrosFirebird p;
    p.banco = banco;
    p.usuario = teste::ServidorFirebird::kUsuario;
    p.senha = teste::ServidorFirebird::kSenha;
    auto s = teste::CriarBancoFirebird(p, "UTF8");
    s->Executar("CREATE TABLE MODELO (XML BLOB SUB_TYPE TEXT)");
    teste::ExecutarFirebird(*s, "INSERT INTO MODELO VALUES (?)", {teste::LerArquivo(teste::Fixture("nfeProc-4.00-indented.xml"))});
    // 20,000 invoices, of which the 10,000th never comes: the server works on it until it stops.
    s->Executar(
        "CREATE PROCEDURE NOTAS_LENTAS RETURNS (ID INTEGER, XML BLOB SUB_TYPE TEXT) AS "
        "DECLARE N BIGINT = 0; "
        "BEGIN "
        "  SELECT XML FROM MODELO INTO :XML; "
        "  ID = 1; "
        "  WHILE (ID <= 20000) DO BEGIN "
        "    IF (ID = 10000) THEN WHILE (1 = 1) DO N = N + 1; "
        "    SUSPEND; "
        "    ID = ID + 1; "
        "  END "
        "END");
  }
  // A separate connection watches the server, so its probe keeps working while the run blocks.
  db::ParametrosFirebird monitor;
  monitor.banco = banco;
  monitor.usuario = teste::ServidorFirebird::kUsuario;
  monitor.senha = teste::ServidorFirebird::kSenha;
  auto vigia = db::SessaoFirebird::Abrir(monitor);
  Derrubada derrubada(
      [&] {
        // Counts statements in the active state on other connections whose text mentions
        // NOTAS_LENTAS, which is the run's selection; the probe's own query is excluded by
        // CURRENT_CONNECTION.
        auto c = vigia->Consultar(
            "SELECT COUNT(*) AS N FROM MON$STATEMENTS WHERE MON$STATE = 1 AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
            "AND MON$SQL_TEXT CONTAINING 'NOTAS_LENTAS'");
        c.Primeiro();
        return c.Campo("N") != "0";
      },
      [&] { servidor.Derrubar(); });
  // Blocks until the run ends, which the stop in the other thread brings about.
  const Linhas linhas = Rodar(pasta,
                              {"FIREBIRD", banco, teste::ServidorFirebird::kUsuario, teste::ServidorFirebird::kSenha,
                               "SELECT ID, XML# FROM NOTAS_LENTAS"},
                              servico.Url());
  // Without the stop the one failure line could have some other cause.
  EXPECT_TRUE(derrubada.Derrubado()) << Juntas(linhas);
  EsperarUmaFalhaDeLeitura(linhas, servico);
}

// PostgreSQL jobs are reached through the session factory, as no engine kind names it.
class FabricaPostgres {
 public:
  explicit FabricaPostgres(std::string cadeia) {
    // Sets a process-wide factory: each session a job opens goes to cadeia, taking only its ODBC
    // options from the job's connection.
    db::DefinirFabricaSessao([cadeia = std::move(cadeia)](const db::TConexao& conexao) {
      return db::AbrirSessaoOdbc(cadeia, db::OpcoesOdbcDe(conexao));
    });
  }
  // Clearing the factory keeps it from reaching later tests.
  ~FabricaPostgres() { db::DefinirFabricaSessao(nullptr); }
};

TEST(FalhasMotores, APostgresServerStoppedInTheMiddleOfASelectionGivesOneLineAndNoDelivery) {
  auto& servico = Servico();
  teste::ServidorPostgres servidor;
  teste::PastaTemporaria pasta;
  {
    auto s = db::AbrirSessaoOdbc(servidor.Cadeia("PostgreSQL Unicode"), {});
    s->Executar("CREATE TABLE MODELO (XML TEXT)");
    s->Executar("INSERT INTO MODELO VALUES (" + Aspas(teste::LerArquivo(teste::Fixture("nfeProc-4.00-indented.xml"))) + ")");
  }
  auto vigia = db::AbrirSessaoOdbc(servidor.Cadeia("PostgreSQL Unicode"), {});
  Derrubada derrubada(
      [&] {
        // Counts active backends other than the probe's own whose query contains pg_sleep.
        auto c = vigia->Consultar(
            "SELECT COUNT(*) AS N FROM pg_stat_activity WHERE state = 'active' AND query LIKE '%pg_sleep%' "
            "AND pid <> pg_backend_pid()");
        c.Primeiro();
        return c.Campo("N") != "0";
      },
      [&] { servidor.Derrubar(); });
  FabricaPostgres fabrica(servidor.Cadeia("PostgreSQL Unicode"));
  // 20,000 invoices, of which the 10,000th never comes: the server sleeps on it until it stops.
  const Linhas linhas = Rodar(pasta,
                              {"ORACLE", "", teste::ServidorPostgres::kUsuario, teste::ServidorPostgres::kSenha,
                               "SELECT n AS ID, m.XML# FROM generate_series(1, 20000) n CROSS JOIN MODELO m "
                               "WHERE n < 10000 OR pg_sleep(600) IS NOT NULL ORDER BY n"},
                              servico.Url());
  EXPECT_TRUE(derrubada.Derrubado()) << Juntas(linhas);
  EsperarUmaFalhaDeLeitura(linhas, servico);
}

TEST(FalhasMotores, AWrongPasswordGivesOneLineWithoutThePassword) {
  auto& servico = Servico();
  teste::PastaTemporaria pasta;
  // A password distinct enough that any echo of it in the log is found.
  const std::string senha = "Senha-Errada-Do-Gerente";
  const std::string prefixo = "Erro: Ao abrir conexão com o banco - ";
  {
    SCOPED_TRACE("Firebird server");
    const std::string banco = Servidores::Firebird().Endereco("senha.fdb");
    const Linhas linhas = Rodar(pasta, {"FIREBIRD", banco, "SYSDBA", senha, "SELECT XML# FROM NFE"}, servico.Url());
    ASSERT_EQ(linhas.size(), 1u) << Juntas(linhas);
    EXPECT_EQ(linhas[0].rfind(prefixo, 0), 0u) << linhas[0];
    // The line names the cause ("password") and never contains the password itself.
    EXPECT_NE(linhas[0].find("password"), std::string::npos) << linhas[0];
    EXPECT_EQ(linhas[0].find(senha), std::string::npos) << linhas[0];
  }
  {
    SCOPED_TRACE("PostgreSQL");
    // The connection string itself carries the wrong password, since the factory ignores the job's
    // address.
    FabricaPostgres fabrica(Servidores::Postgres().Cadeia("PostgreSQL Unicode", senha));
    const Linhas linhas =
        Rodar(pasta, {"ORACLE", "", teste::ServidorPostgres::kUsuario, senha, "SELECT XML# FROM NFE"}, servico.Url());
    ASSERT_EQ(linhas.size(), 1u) << Juntas(linhas);
    EXPECT_EQ(linhas[0].rfind(prefixo, 0), 0u) << linhas[0];
    EXPECT_NE(linhas[0].find("password"), std::string::npos) << linhas[0];
    EXPECT_EQ(linhas[0].find(senha), std::string::npos) << linhas[0];
  }
  // Neither failed login led to a delivery.
  EXPECT_TRUE(servico.Requisicoes().empty());
}

// A port whose connections the kernel accepts and nobody ever answers.
class PortaMuda {
 public:
  // Port 0 from the zeroed address lets the kernel pick a free loopback port; listen queues
  // completed connections that are never accepted, and getsockname reads back the chosen port.
  PortaMuda() {
    s_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(s_, 16);
    socklen_t n = sizeof a;
    getsockname(s_, reinterpret_cast<sockaddr*>(&a), &n);
    porta_ = ntohs(a.sin_port);
  }
  ~PortaMuda() { close(s_); }
  int Porta() const { return porta_; }

 private:
  int s_ = -1;
  int porta_ = 0;
};

TEST(FalhasMotores, APortThatNeverAnswersFailsTheLoginWithinItsLimit) {
  PortaMuda muda;
  // A limit of 2 s checked against 20 s leaves ample slack while still failing a driver that waits
  // for a job's 30 s.
  constexpr unsigned kLimite = 2;  // seconds; a job's limit is 30
  // Returns the seconds abrir took; a db::ErroBanco with a nonempty message is expected, any other
  // exception escapes the test, and a success is recorded as a failure with its time still
  // returned.
  const auto demorou = [](auto&& abrir) {
    const auto inicio = Relogio::now();
    try {
      abrir();
      ADD_FAILURE() << "the login must fail";
    } catch (const db::ErroBanco& e) {
      EXPECT_NE(std::string(e.what()), "") << e.what();
    }
    return std::chrono::duration<double>(Relogio::now() - inicio).count();
  };
  {
    SCOPED_TRACE("Firebird");
    db::ParametrosFirebird p;
    // Firebird's "host/port:path" form aims the login at the silent port.
    p.banco = "127.0.0.1/" + std::to_string(muda.Porta()) + ":/dados/dms.fdb";
    p.usuario = "SYSDBA";
    p.senha = "masterkey";
    p.tempoLoginSegundos = kLimite;
    EXPECT_LT(demorou([&] { db::SessaoFirebird::Abrir(p); }), 20.0);
  }
  {
    SCOPED_TRACE("PostgreSQL");
    db::OpcoesOdbc opcoes;
    opcoes.tempoLoginSegundos = kLimite;
    const std::string cadeia = "DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=" + std::to_string(muda.Porta()) +
                               ";DATABASE=dms;UID=kiv;PWD=x;SSLMode=disable;";
    EXPECT_LT(demorou([&] { db::AbrirSessaoOdbc(cadeia, opcoes); }), 20.0);
  }
}

}  // namespace
}  // namespace kiv::motores
