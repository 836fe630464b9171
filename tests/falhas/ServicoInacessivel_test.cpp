// A web service that cannot be reached: after three deliveries in a row fail to connect, the rest
// of the run fails at once (each delivery still with its lines), nothing is recorded, and the next
// run, the service back, delivers everything.
#include "Cenario.h"
#include "support/ServicoSimulado.h"

namespace {

using namespace kiv::falhas;

TEST(ServicoInacessivel, AfterThreeFailedConnectionsTheRestFailsAtOnceAndGoesWithTheNextRun) {
  constexpr int kNotas = 2000;
  kiv::teste::PastaTemporaria pasta;
  const std::vector<std::string> chaves = Chaves(11, kNotas);
  CriarBanco(pasta / "dms.fdb", chaves);
  kiv::teste::ServicoSimulado servico;
  kiv::teste::EscreverArquivo(pasta / "fechado.xml", Job(pasta / "dms.fdb", servico.UrlFechada()));

  const auto inicio = std::chrono::steady_clock::now();
  const Resultado r = Hospedeiro(pasta / "fechado.xml").Esperar();
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(30));
  EXPECT_EQ(r.status, 4) << r.erro;
  const auto linhas = Linhas(r.log);
  EXPECT_EQ(ComecandoCom(linhas, "Enviando Nfe: "), static_cast<size_t>(kNotas));
  EXPECT_EQ(ComecandoCom(linhas, "Url: "), static_cast<size_t>(kNotas));
  EXPECT_EQ(ComecandoCom(linhas, "Erro ao executar transmissão SOAP: "), static_cast<size_t>(kNotas));
  size_t naoTentadas = 0;
  std::string motivo;
  for (const auto& l : linhas) {
    if (l.rfind("Erro ao executar transmissão SOAP: ", 0) != 0) continue;
    if (l.ends_with(" (não tentado: serviço inacessível)")) {
      ++naoTentadas;
      EXPECT_EQ(l, motivo + " (não tentado: serviço inacessível)") << "not the reason of the failures before it";
    } else {
      motivo = l;
    }
  }
  EXPECT_EQ(naoTentadas, static_cast<size_t>(kNotas - 3));
  EXPECT_EQ(Registros(pasta / "Work").Quantidade(), 0u);

  kiv::teste::EscreverArquivo(pasta / "job.xml", Job(pasta / "dms.fdb", servico.Url()));
  const Resultado segunda = Hospedeiro(pasta / "job.xml").Esperar();
  EXPECT_EQ(segunda.status, 0) << segunda.erro;
  EXPECT_EQ(servico.Estado().requisicoes, kNotas);
}

}  // namespace
