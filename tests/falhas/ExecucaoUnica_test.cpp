// Overlapping runs of one Work folder (a slow run of a */15 cron line, an admin running the job by
// hand while the timer fires): the second waits for the first and then finds everything the
// first delivered in the register, so nothing is posted twice.
#include <map>

#include "Cenario.h"
#include "support/ServicoSimulado.h"

namespace {

using namespace kiv::falhas;

TEST(ExecucaoUnica, TwoRunsOfOneJobStartedTogetherPostEachInvoiceOnce) {
  constexpr int kRodadas = 20;
  constexpr int kPorRodada = 10;
  kiv::teste::PastaTemporaria pasta;
  // The same dealer documents in two database files (an embedded database belongs to one
  // process at a time), one job file each, both in one folder: one Work folder, one register.
  std::vector<std::string> chaves;
  for (int i = 0; i < kRodadas * kPorRodada; ++i) chaves.push_back(Chave(20, i));
  const std::string jobs[2] = {pasta / "loja.xml", pasta / "loja-manual.xml"};
  const std::string bancos[2] = {pasta / "a.fdb", pasta / "b.fdb"};
  for (const auto& b : bancos) CriarBanco(b, chaves);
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
    EXPECT_EQ(entregas, static_cast<size_t>(kPorRodada)) << "one run delivered what the other did";
  }

  std::map<std::string, int> vezes;
  for (const auto& q : servico.Requisicoes()) ++vezes[kiv::nfe::ObterChave(q.corpo)];
  EXPECT_EQ(vezes.size(), chaves.size());
  for (const auto& [chave, n] : vezes) EXPECT_EQ(n, 1) << chave << " was posted " << n << " times";
  const Registros registros(pasta / "Work");
  EXPECT_EQ(registros.Quantidade(), chaves.size());
  for (const auto& c : chaves) EXPECT_TRUE(registros.Contem(c)) << c;
}

}  // namespace
