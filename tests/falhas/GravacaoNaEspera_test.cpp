// Acceptances reach the register file within about a second even while the next delivery waits
// on a stalled web service, so a kill -9 then loses none of them.
#include <set>

#include "Cenario.h"
#include "support/ServicoSimulado.h"

namespace {

using namespace kiv::falhas;
using kiv::teste::Comportamento;

TEST(GravacaoNaEspera, TwoAcceptancesThenAStallAreOnDiskBeforeTheKill) {
  Cenario cenario(Chaves(40, 5));
  const auto& pasta = cenario.pasta;
  const auto& chaves = cenario.chaves;
  auto& servico = cenario.servico;
  auto parar = Comportamento::Modo("parar");
  parar.atraso = 8;
  servico.Enfileirar({Comportamento::Modo("aceitar"), Comportamento::Modo("aceitar"), parar});

  Hospedeiro hospedeiro(pasta / "job.xml");
  ASSERT_TRUE(Aguardar([&] { return servico.Estado().requisicoes >= 3; }, std::chrono::seconds(30)));
  // The second acceptance came right after the first write: it may wait for its second, no more.
  const bool gravadas = Aguardar(
      [&] {
        try {
          const Registros r(pasta / "Work");
          return r.Contem(chaves[0]) && r.Contem(chaves[1]);
        } catch (const std::exception&) {
          return false;  // read while being replaced
        }
      },
      std::chrono::seconds(3), std::chrono::milliseconds(50));
  hospedeiro.Matar();
  hospedeiro.Esperar();
  EXPECT_TRUE(gravadas) << "an acceptance waited in memory while the next delivery stalled";

  servico.Limpar();
  const Resultado segunda = Hospedeiro(pasta / "job.xml").Esperar();
  EXPECT_EQ(segunda.status, 0);
  std::set<std::string> enviadas;
  for (const auto& q : servico.Requisicoes()) enviadas.insert(kiv::nfe::ObterChave(q.corpo));
  EXPECT_EQ(enviadas, (std::set<std::string>(chaves.begin() + 2, chaves.end())));
}

}  // namespace
