// Jobs in folders of their own (/var/lib/kivxmlvw/<job>/job.xml) have a Work folder each: a
// dealer whose service stalls never holds another dealer's run.
#include <filesystem>

#include "Cenario.h"
#include "support/ServicoSimulado.h"

namespace {

using namespace kiv::falhas;

// Each dealer gets its own folder, a database with two keys and a job file. The loja1 service is
// built with a delay of 60 on its initial reply, and the loja2 service answers normally.
TEST(PastasDeJob, ADealerWhoseServiceStallsDoesNotHoldAnotherOne) {
  kiv::teste::PastaTemporaria pasta;
  for (const char* loja : {"loja1", "loja2"}) std::filesystem::create_directories(pasta / loja);
  CriarBanco(pasta / "loja1/dms.fdb", {Chave(12, 0), Chave(12, 1)});
  CriarBanco(pasta / "loja2/dms.fdb", {Chave(13, 0), Chave(13, 1)});
  kiv::teste::ServicoSimulado::Opcoes parado;
  parado.inicial.atraso = 60;
  kiv::teste::ServicoSimulado lento(parado), normal;
  kiv::teste::EscreverArquivo(pasta / "loja1/job.xml", Job(pasta / "loja1/dms.fdb", lento.Url()));
  kiv::teste::EscreverArquivo(pasta / "loja2/job.xml", Job(pasta / "loja2/dms.fdb", normal.Url()));

  Hospedeiro primeira(pasta / "loja1/job.xml");
  // The first host is left running. The test waits until the slow service has received a request,
  // so that run is stalled mid-delivery before the second host starts.
  ASSERT_TRUE(Aguardar([&] { return lento.Estado().requisicoes > 0; }, std::chrono::seconds(30)));
  const auto inicio = std::chrono::steady_clock::now();
  // Timing starts just before the second run. It must finish in under 10 seconds, with status 0
  // and two records in its own Work folder, which shows the stalled run did not hold it.
  const Resultado segunda = Hospedeiro(pasta / "loja2/job.xml").Esperar(std::chrono::seconds(60));
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(10)) << "the second dealer waited";
  EXPECT_EQ(segunda.status, 0) << segunda.erro;
  EXPECT_EQ(Registros(pasta / "loja2/Work").Quantidade(), 2u);
  // The stalled first run is killed here, because it would otherwise still be waiting.
  primeira.Matar();
}

}  // namespace
