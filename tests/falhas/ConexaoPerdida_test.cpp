// A web service that drops kept-alive connections: every exchange is posted once, whatever
// libcurl would do on its own, and the log tells exactly what was sent.
#include <set>

#include "Cenario.h"
#include "support/ServicoSimulado.h"

namespace {

using namespace kiv::falhas;
using kiv::teste::Comportamento;

TEST(ConexaoPerdida, ARequestWhoseConnectionDiesIsLoggedAsFailedAndNeverPostedAgain) {
  constexpr int kNotas = 20;
  Cenario cenario(Chaves(30, kNotas));
  const auto& pasta = cenario.pasta;
  auto& servico = cenario.servico;
  // Every fifth request is read and its connection closed without an answer.
  std::vector<Comportamento> fila;
  for (int i = 1; i <= kNotas; ++i) fila.push_back(Comportamento::Modo(i % 5 == 0 ? "fechar" : "aceitar"));
  servico.Enfileirar(fila);

  const Resultado r = Hospedeiro(pasta / "job.xml").Esperar();
  const auto linhas = Linhas(r.log);
  const auto recebidas = servico.Requisicoes();
  EXPECT_EQ(recebidas.size(), ComecandoCom(linhas, "Enviando Nfe: ")) << "a request was posted again";
  EXPECT_EQ(recebidas.size(), static_cast<size_t>(kNotas));
  EXPECT_EQ(ComecandoCom(linhas, "Erro ao executar transmissão SOAP: Empty reply from server"), 4u);
  EXPECT_EQ(ComecandoCom(linhas, "Nfe ENVIO: "), 16u);

  std::set<std::string> fechadas;
  for (const auto& q : recebidas)
    if (q.sequencia % 5 == 0) fechadas.insert(kiv::nfe::ObterChave(q.corpo));
  {
    const Registros registros(pasta / "Work");
    EXPECT_EQ(registros.Quantidade(), 16u);
    for (const auto& c : fechadas) EXPECT_FALSE(registros.Contem(c)) << c;
  }

  // The next run sends exactly those.
  servico.Limpar();
  const Resultado segunda = Hospedeiro(pasta / "job.xml").Esperar();
  EXPECT_EQ(segunda.status, 0);
  std::set<std::string> reenviadas;
  for (const auto& q : servico.Requisicoes()) reenviadas.insert(kiv::nfe::ObterChave(q.corpo));
  EXPECT_EQ(reenviadas, fechadas);
  EXPECT_EQ(Registros(pasta / "Work").Quantidade(), static_cast<size_t>(kNotas));
}

}  // namespace
