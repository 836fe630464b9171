// Two jobs whose files sit in one folder share its Work folder and its register. Started at the
// same moment, again and again (a slow run of a */15 cron line, an admin running the job by hand
// while the timer fires), the second waits for the first and then loads the register as the
// first left it: nothing is posted twice and no entry is lost.
#include <map>

#include "Cenario.h"
#include "support/ServicoSimulado.h"

namespace {

using namespace kiv::falhas;

struct CasoJobs {
  const char* nome;
  bool mesmosDocumentos;  // the same dealer documents (one job run twice), or each job its own
};

class ExecucaoUnica : public ::testing::TestWithParam<CasoJobs> {};

TEST_P(ExecucaoUnica, TwoRunsInOneFolderStartedTogetherPostEachInvoiceOnceAndLoseNoEntry) {
  constexpr int kRodadas = 20;
  constexpr int kPorRodada = 10;
  const bool mesmos = GetParam().mesmosDocumentos;
  kiv::teste::PastaTemporaria pasta;
  const std::string jobs[2] = {pasta / "loja.xml", pasta / "loja-b.xml"};
  // Each job its own database file (an embedded database belongs to one process at a time).
  const std::string bancos[2] = {pasta / "a.fdb", pasta / "b.fdb"};
  std::vector<std::string> chaves[2];
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < kRodadas * kPorRodada; ++i) chaves[j].push_back(Chave(mesmos ? 20 : 10 + j, i));
    CriarBanco(bancos[j], chaves[j]);
  }
  kiv::teste::ServicoSimulado servico;

  for (int rodada = 0; rodada < kRodadas; ++rodada) {
    SCOPED_TRACE("round " + std::to_string(rodada));
    const std::string condicao = "NUM BETWEEN " + std::to_string(rodada * kPorRodada) + " AND " +
                                 std::to_string(rodada * kPorRodada + kPorRodada - 1);
    for (int j = 0; j < 2; ++j) kiv::teste::EscreverArquivo(jobs[j], Job(bancos[j], servico.Url(), condicao));
    Hospedeiro a(jobs[0]), b(jobs[1]);
    const Resultado ra = a.Esperar(), rb = b.Esperar();
    size_t entregas = 0;
    for (const Resultado* r : {&ra, &rb}) {
      EXPECT_EQ(r->status, 0) << r->log.substr(0, 3000);
      entregas += ComecandoCom(Linhas(r->log), "Nfe ENVIO: ");
    }
    EXPECT_EQ(entregas, static_cast<size_t>(mesmos ? kPorRodada : 2 * kPorRodada));
  }

  std::map<std::string, int> vezes;
  for (const auto& q : servico.Requisicoes()) ++vezes[kiv::nfe::ObterChave(q.corpo)];
  const Registros registros(pasta / "Work");
  size_t todas = 0;
  for (int j = 0; j < (mesmos ? 1 : 2); ++j)
    for (const auto& c : chaves[j]) {
      ++todas;
      EXPECT_EQ(vezes[c], 1) << c << " was posted " << vezes[c] << " times";
      EXPECT_TRUE(registros.Contem(c)) << c;
    }
  EXPECT_EQ(vezes.size(), todas);
  EXPECT_EQ(registros.Quantidade(), todas);
}

INSTANTIATE_TEST_SUITE_P(Jobs, ExecucaoUnica,
                         ::testing::Values(CasoJobs{"OneJobRunTwice", true}, CasoJobs{"TwoJobsOfTheirOwn", false}),
                         [](const auto& info) { return std::string(info.param.nome); });

}  // namespace
