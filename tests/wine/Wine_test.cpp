// Whole jobs through the Windows program, kivxmlvw.exe, under Wine: the dealer's database is a
// SQLite file served by SQLite's ODBC driver, registered under the name of Microsoft's SQL Server
// driver in an odbcinst.ini of the test's own (Wine's odbc32 reaches this machine's unixODBC), and
// the deliveries go to the stand-in on loopback. The assertions are those of the Linux end-to-end
// tests: the whole log, the requests, the register and the exit status.
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

#include "db/SessaoOdbc.h"
#include "e2e/Ponta.h"

namespace kiv::e2e {
namespace {

using teste::Comportamento;

// Every answer `segundos` late.
Comportamento Atrasando(double segundos) {
  Comportamento c;
  c.atraso = segundos;
  return c;
}

// UTF-8 text of Latin-1 characters in one byte each, as ISO-8859-1 and Windows-1252 write them.
std::string EmLatin1(const std::string& utf8) {
  std::string s;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0xC2 && c <= 0xC3 && i + 1 < utf8.size())
      s += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    else
      s += static_cast<char>(c);
  }
  return s;
}

class SobWine : public Ponta {
 public:
  static void SetUpTestSuite() {
    // The SQLite driver under the SQL Server driver's Windows name, for this process (which makes
    // the databases) and for the Windows programs it starts.
    odbc_ = std::make_unique<teste::PastaTemporaria>();
    const std::string driver = "Driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n";
    teste::EscreverArquivo(*odbc_ / "odbcinst.ini",
                           "[SQLite3]\n" + driver + "\n[ODBC Driver 17 for SQL Server]\n" + driver);
    teste::EscreverArquivo(*odbc_ / "odbc.ini", "");
    setenv("ODBCSYSINI", odbc_->Caminho().c_str(), 1);
    setenv("ODBCINI", (*odbc_ / "odbc.ini").c_str(), 1);
  }
  static void TearDownTestSuite() { odbc_.reset(); }

 protected:
  // The dealer's table NFE (ID from 1 in the given order, NUMERO, XML) in pasta/dms.db.
  void Banco(const std::vector<std::pair<std::string, std::string>>& linhas) {
    auto sessao = db::AbrirSessaoOdbc("DRIVER=SQLite3;Database=" + pasta / "dms.db", {});
    sessao->Executar("CREATE TABLE NFE (ID INTEGER PRIMARY KEY, NUMERO VARCHAR(20), XML TEXT)");
    int id = 0;
    for (const auto& [numero, xml] : linhas)
      sessao->Executar("INSERT INTO NFE VALUES (" + std::to_string(++id) + ", '" + numero + "', '" +
                       SubstituirTodos(xml, "'", "''", false) + "')");
  }

  Job NovoJob(const std::string& url) {
    Job j = JobPadrao();
    j.banco = "SQL SERVER";
    j.dataBase = pasta / "dms.db";
    j.url = url;
    return j;
  }

  // The Windows program under Wine, in the shell: "{exe}" stands for it.
  static std::string Wine(const std::string& linha) {
    return "export WINEPREFIX='" KIV_WINDOWS_BIN "/../wine' WINEDEBUG=-all; " +
           SubstituirTodos(linha, "{exe}", "wine '" KIV_WINDOWS_BIN "/kivxmlvw.exe'", false);
  }

  struct Resultado {
    int status = -1;
    Linhas linhas;
  };
  Resultado Rodar(const std::string& job) {
    Resultado r;
    r.linhas = Resumir(teste::Rodar(Wine("{exe} '" + job + "' 2>/dev/null"), r.status));
    return r;
  }

 private:
  static inline std::unique_ptr<teste::PastaTemporaria> odbc_;
};

TEST_F(SobWine, RowsAreDeliveredInOrderRecordedAndNotSentAgainTheSameDay) {
  auto& servico = Servico();
  Banco({{"488", N200()}, {"30", N310()}, {"26", N400i()}});
  TresNotasEntreguesUmaVezNoDia(servico, EscreverJob(NovoJob(servico.Url())), "SQL SERVER",
                                [&](const std::string& job) { return Rodar(job); });
}

TEST_F(SobWine, TheJobFileIsReadInEachEncodingUnderAFolderWithAccents) {
  auto& servico = Servico();
  Banco({{"30", N310()}});
  const Documento d = Doc("n310", N310(), K310);
  for (const char* codificacao : {"UTF-8", "ISO-8859-1", "windows-1252"}) {
    SCOPED_TRACE(codificacao);
    servico.Limpar();
    const std::string pastaJob = pasta / (std::string("Configuração ") + codificacao);
    std::filesystem::create_directories(pastaJob);
    std::string texto = teste::LerArquivo(EscreverJob(NovoJob(servico.Url()), pastaJob + "/job.xml"));
    texto = SubstituirTodos(texto, "encoding=\"UTF-8\"", std::string("encoding=\"") + codificacao + "\"", false);
    texto = SubstituirTodos(texto, "<Origem>", "<!-- Emissão às 18h: notas da concessionária --><Origem>", false);
    teste::EscreverArquivo(pastaJob + "/job.xml", codificacao == std::string("UTF-8") ? texto : EmLatin1(texto));

    const auto r = Rodar(pastaJob + "/job.xml");
    Linhas esperado = InicioMemoria(1);
    Mais(esperado, BlocoMemoria(d, false, "SQL SERVER"));
    Mais(esperado, Envio(K310, servico.Url()));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.linhas, esperado);
    EXPECT_EQ(Registro(pastaJob + "/Work"), (Pares{{K310, "E"}}));
  }
}

TEST_F(SobWine, AJobNamedByAWindowsPathKeepsItsWorkFolderBesideIt) {
  auto& servico = Servico();
  Banco({{"30", N310()}});
  const std::string job = EscreverJob(NovoJob(servico.Url()));
  // Z: is the machine's root under Wine; the scheduler starts the program in another folder.
  const std::string windows = "Z:" + SubstituirTodos(job, "/", "\\", false);
  int status = -1;
  teste::Rodar(Wine("cd / && {exe} '" + windows + "' >/dev/null 2>&1"), status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Registro(), (Pares{{K310, "E"}}));
  EXPECT_EQ(Entregas(servico).size(), 1u);
}

TEST_F(SobWine, TwoRunsOfOneFolderPostEachDocumentOnce) {
  auto& servico = Servico();
  servico.Comportar(Atrasando(0.2));
  Banco({{"488", N200()}, {"30", N310()}, {"26", N400i()}, {"46320", N400()}});
  const std::string job = EscreverJob(NovoJob(servico.Url()));
  int status = -1;
  const std::string saida =
      teste::Rodar(Wine("({exe} '" + job + "' >/dev/null 2>&1; echo a=$?) & ({exe} '" + job +
                        "' >/dev/null 2>&1; echo b=$?) & wait"),
                   status);
  EXPECT_NE(saida.find("a=0"), std::string::npos) << saida;
  EXPECT_NE(saida.find("b=0"), std::string::npos) << saida;
  const auto entregas = Entregas(servico);
  EXPECT_EQ(entregas.size(), 4u);
  EXPECT_EQ(std::set<Par>(entregas.begin(), entregas.end()).size(), entregas.size()) << "a document went twice";
  EXPECT_EQ(Registro(), (Pares{{K200, "E"}, {K310, "E"}, {K400i, "E"}, {K400, "E"}}));
}

TEST_F(SobWine, CtrlCStopsTheRunCleanlyAndKeepsWhatWasAccepted) {
  auto& servico = Servico();
  servico.Comportar(Atrasando(2));
  // Six invoices of keys of their own: each waits for the one before it.
  std::vector<std::pair<std::string, std::string>> linhas;
  for (int i = 10; i < 16; ++i)
    linhas.emplace_back(std::to_string(i), SubstituirTodos(N310(), K310, K310.substr(0, 42) + std::to_string(i), false));
  Banco(linhas);
  const std::string job = EscreverJob(NovoJob(servico.Url()));
  // kill -INT reaches a Windows console program under Wine as Ctrl+C. It is sent once the first
  // request is at the stand-in (the test then makes the file `sinal`), or after 60 s at the most.
  const std::string sinal = pasta / "sinal";
  auto execucao = std::async(std::launch::async, [&] {
    int status = -1;
    return teste::Rodar(Wine("{exe} '" + job + "' 2>/dev/null & p=$!; for i in $(seq 600); do [ -e '" + sinal +
                             "' ] && break; sleep 0.1; done; kill -INT $p; wait $p; echo \"status=$?\""),
                        status);
  });
  for (int i = 0; i < 600 && servico.Estado().requisicoes == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  teste::EscreverArquivo(sinal, "");
  const std::string log = execucao.get();
  EXPECT_NE(log.find("status=1"), std::string::npos) << log;
  const std::string semStatus = log.substr(0, log.rfind("status="));
  const Linhas r = Resumir(semStatus);
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r.back(), "Erro: Execução interrompida pelo sinal CTRL_C_EVENT");
  // What was delivered before the stop (and the exchange in flight, which ends) is recorded;
  // nothing starts after it.
  const auto entregas = Entregas(servico);
  EXPECT_GE(entregas.size(), 1u);
  EXPECT_LT(entregas.size(), 6u);
  EXPECT_EQ(Registro(), Pares(entregas.begin(), entregas.end()));
}

}  // namespace
}  // namespace kiv::e2e

namespace kiv::e2e {
namespace {

TEST_F(SobWine, AFirebirdJobWithoutTheClientAndAMissingDriverEachGiveOneLineNamingWhatIsMissing) {
  auto& servico = Servico();
  // No fbclient.dll exists here: the package still loads, and only the Firebird job fails.
  Job firebird = NovoJob(servico.Url());
  firebird.banco = "FIREBIRD";
  auto r = Rodar(EscreverJob(firebird));
  EXPECT_EQ(r.status, 1);
  ASSERT_EQ(r.linhas.size(), 1u);
  EXPECT_EQ(r.linhas[0].rfind("Erro: Ao abrir conexão com o banco - fbclient.dll: ", 0), 0u) << r.linhas[0];

  // No driver named "Oracle in ..." is registered: the line lists the drivers the system has.
  Job oracle = NovoJob(servico.Url());
  oracle.banco = "ORACLE";
  r = Rodar(EscreverJob(oracle));
  EXPECT_EQ(r.status, 1);
  ASSERT_EQ(r.linhas.size(), 1u);
  EXPECT_EQ(r.linhas[0],
            "Erro: Ao abrir conexão com o banco - Driver ODBC de ORACLE não instalado: procurado \"Oracle in ...\"; "
            "o sistema tem \"SQLite3\", \"ODBC Driver 17 for SQL Server\"");
  EXPECT_TRUE(servico.Requisicoes().empty());
}

// The DLL's table of exports and imports, as objdump reads it.
TEST(PacoteWindows, TheDllExportsExactlyItsThreeFunctionsAndImportsOnlySystemDlls) {
  int status = -1;
  const std::string tabela =
      teste::Rodar("x86_64-w64-mingw32-objdump -p '" KIV_WINDOWS_BIN "/KIVXmlVW.dll'", status);
  ASSERT_EQ(status, 0);
  std::set<std::string> exportadas, importadas;
  const size_t inicio = tabela.find("[Ordinal/Name Pointer] Table");
  ASSERT_NE(inicio, std::string::npos);
  std::istringstream linhas(tabela.substr(inicio));
  std::string linha;
  std::getline(linhas, linha);
  while (std::getline(linhas, linha) && linha.find('[') != std::string::npos)
    exportadas.insert(linha.substr(linha.rfind(' ') + 1));
  std::istringstream todas(tabela);
  while (std::getline(todas, linha))
    if (const size_t p = linha.find("DLL Name: "); p != std::string::npos) importadas.insert(linha.substr(p + 10));
  EXPECT_EQ(exportadas, (std::set<std::string>{"Config", "Executa", "Kiv"}));
  const std::set<std::string> sistema = {"ADVAPI32.dll", "bcrypt.dll", "CRYPT32.dll", "KERNEL32.dll",
                                         "msvcrt.dll",   "ODBC32.dll", "OLEAUT32.dll", "WS2_32.dll"};
  for (const auto& dll : importadas) EXPECT_TRUE(sistema.count(dll)) << dll << " is not a DLL every Windows has";
}

}  // namespace
}  // namespace kiv::e2e
