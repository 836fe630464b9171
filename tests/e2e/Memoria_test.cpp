// Whole jobs on the in-memory path: an embedded Firebird database, the host program and the
// stand-in web service.
#include <filesystem>

#include "Ponta.h"

namespace kiv::e2e {
namespace {

using teste::Comportamento;

class Memoria : public PontaFirebird {};

TEST_F(Memoria, ThreeRowsAreCountedOnceDeliveredInOrderAndNotSentAgainByTheNextRun) {
  auto& servico = Servico();
  // Banco gives IDs 1, 2, 3 in this order, so ORDER BY ID reads n200, n310 and then n400i; the
  // strings are only the NUMERO column.
  Banco({{"488", N200()}, {"30", N310()}, {"26", N400i()}});
  TresNotasEntreguesUmaVezNoDia(servico, EscreverJob(NovoJob(servico.Url())), "FIREBIRD",
                                [&](const std::string& job) { return Rodar(job); });
}

TEST_F(Memoria, ProtocolAndEventGoAsInvoiceThenCancellationAndARejectedKindGoesAgainNextRun) {
  auto& servico = Servico();
  // Doc maps the normalised text to its name, so the summarised log shows "{n400+evento}". The one
  // row leads to two requests: the invoice, then its cancellation.
  const Documento d = Doc("n400+evento", N400ComEvento(), K400);
  Banco({{"46320", N400ComEvento()}});
  const std::string job = EscreverJob(NovoJob(servico.Url()));

  // The queued behaviours answer requests in arrival order: the invoice is accepted and the
  // cancellation is rejected.
  servico.Enfileirar({Comportamento::Modo("aceitar"), Comportamento::Modo("rejeitar")});
  Linhas esperado = InicioMemoria(1);
  Mais(esperado, BlocoMemoria(d, false));
  Mais(esperado, Envio(K400, servico.Url()));
  Mais(esperado, Envio(K400, servico.Url(), "215", "Nfe não enviada - Rejeição: falha no schema XML"));
  auto r = Rodar(job);
  EXPECT_EQ(r.status, 3) << "a refused delivery";
  EXPECT_EQ(r.linhas, esperado);
  EXPECT_EQ(Entregas(servico), (std::vector<Par>{{K400, "E"}, {K400, "C"}}));
  // Only the accepted invoice is recorded; the refused cancellation leaves no pair in the
  // register.
  EXPECT_EQ(Registro(), (Pares{{K400, "E"}}));

  // Next run: the invoice is in the register, so only the rejected cancellation goes.
  servico.Limpar();
  esperado = InicioMemoria(1);
  // The register now holds (K400, "E"), so the block reports "NFE tipo E: True" and only the
  // cancellation request follows.
  Mais(esperado, BlocoMemoria(d, true));
  Mais(esperado, Envio(K400, servico.Url()));
  r = Rodar(job);
  EXPECT_EQ(r.linhas, esperado);
  EXPECT_EQ(Entregas(servico), (std::vector<Par>{{K400, "C"}}));
  EXPECT_EQ(Registro(), (Pares{{K400, "E"}, {K400, "C"}}));
}

TEST_F(Memoria, AnEmptyDocumentIsDiagnosedAndSentOnceUnderItsEmptyKey) {
  auto& servico = Servico();
  const Documento vazio{"", "", ""};
  // An empty text and NULL both normalise to an empty document with an empty key, so both rows
  // show the same block with every tag position at 0.
  Banco({{"1", ""}, {"2", std::nullopt}});
  // The second row is judged against the register after the first row's accepted delivery.
  Linhas esperado = InicioMemoria(2);
  Mais(esperado, BlocoMemoria(vazio, false));
  Mais(esperado, Envio("", servico.Url()));
  // The first row's accepted delivery recorded ("", "E"), so this row is only diagnosed and
  // nothing more is sent.
  Mais(esperado, BlocoMemoria(vazio, true));
  const auto r = Rodar(EscreverJob(NovoJob(servico.Url())));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.linhas, esperado);
  EXPECT_EQ(Entregas(servico), (std::vector<Par>{{"", "E"}}));
  EXPECT_EQ(Registro(), (Pares{{"", "E"}}));
}

TEST_F(Memoria, AMissingDocumentColumnIsReportedForEveryRowAndNothingIsSent) {
  auto& servico = Servico();
  Banco({{"488", N200()}, {"30", N310()}});
  Job j = NovoJob(servico.Url());
  // The table has only the column XML, so each row fails when its document is read.
  j.dados = "XMLNFE";
  const auto r = Rodar(EscreverJob(j));
  EXPECT_EQ(r.status, 3);
  Linhas esperado = InicioMemoria(2);
  // One error line per row replaces the diagnostic block, and no delivery is attempted.
  Mais(esperado, {"Erro ao ler NFe - Field 'XMLNFE' not found", "Erro ao ler NFe - Field 'XMLNFE' not found"});
  EXPECT_EQ(r.linhas, esperado);
  EXPECT_TRUE(Entregas(servico).empty());
  EXPECT_EQ(Registro(), Pares{});
}

// Only the exact text "FileSystem" takes the file path; a command is refused only when its
// prepared text begins with the refusal's word, not when it merely holds it.
TEST_F(Memoria, OnlyTheExactFileSystemTakesTheFilePathAndACommandHoldingErroRuns) {
  auto& servico = Servico();
  Banco({{"488", N200()}});
  struct Caso {
    std::string tipo, execute, caminho;
  };
  // The first three types differ from "FileSystem" only in case or in a space and take the memory
  // path. The last command holds ERRO only in its WHERE clause.
  const Caso casos[] = {
      {"filesystem", "SELECT ID, NUMERO, XML# FROM NFE ORDER BY ID", "preparando para gerar dados em memória"},
      {" FileSystem", "SELECT ID, NUMERO, XML# FROM NFE ORDER BY ID", "preparando para gerar dados em memória"},
      {"FileSystem ", "SELECT ID, NUMERO, XML# FROM NFE ORDER BY ID", "preparando para gerar dados em memória"},
      {"FileSystem", "SELECT ID, NUMERO, XML# FROM NFE ORDER BY ID", "Preparando gravação dos arquivos"},
      {"", "SELECT ID, NUMERO, XML# FROM NFE WHERE 'ERRO' <> 'x' ORDER BY ID", "preparando para gerar dados em memória"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE("[" + c.tipo + "] " + c.execute);
    // Clearing Work empties the day's register, so no case finds the invoice already sent by an
    // earlier case.
    std::filesystem::remove_all(pasta / "Work");
    std::filesystem::create_directories(pasta / "saida");
    Job j = NovoJob(servico.Url());
    j.resultTipo = c.tipo;
    j.execute = c.execute;
    j.destino = pasta / "saida";
    j.mascara = "@ID@.xml";
    const auto r = Rodar(EscreverJob(j));
    EXPECT_EQ(r.status, 0);
    ASSERT_GE(r.linhas.size(), 2u);
    EXPECT_EQ(r.linhas[1], c.caminho);
  }
}

}  // namespace
}  // namespace kiv::e2e
