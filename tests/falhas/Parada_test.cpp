// Stop signals in the middle of a run: the run ends at its next safe point, its register holds
// exactly what the web service accepted, its log ends with the signal's line, and the next run
// delivers only the rest.
#include <set>

#include "Cenario.h"
#include "support/ServicoSimulado.h"

namespace {

using namespace kiv::falhas;
using Relogio = std::chrono::steady_clock;

struct CasoSinal {
  int sinal;
  const char* nome;
  const char* simultaneas;  // exchanges in flight at once
  double atraso;            // the service's time to answer, in seconds
  const char* caso;
};

class Parada : public ::testing::TestWithParam<CasoSinal> {};

TEST_P(Parada, ASignalEndsTheRunCleanlyAndTheNextRunDeliversOnlyTheRest) {
  const CasoSinal caso = GetParam();
  constexpr int kNotas = 2000;
  kiv::teste::PastaTemporaria pasta;
  std::vector<std::string> chaves;
  for (int i = 0; i < kNotas; ++i) chaves.push_back(Chave(2, i));
  CriarBanco(pasta / "dms.fdb", chaves);
  kiv::teste::ServicoSimulado::Opcoes opcoes;
  opcoes.inicial.atraso = caso.atraso;
  kiv::teste::ServicoSimulado servico(opcoes);
  kiv::teste::EscreverArquivo(pasta / "job.xml", Job(pasta / "dms.fdb", servico.Url(), "", caso.simultaneas));

  Hospedeiro hospedeiro(pasta / "job.xml");
  ASSERT_TRUE(Aguardar([&] { return servico.Estado().requisicoes > 0; }, std::chrono::seconds(60)));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const auto sinal = Relogio::now();
  hospedeiro.Sinalizar(caso.sinal);
  const Resultado r = hospedeiro.Esperar(std::chrono::seconds(60));
  const auto fim = Relogio::now();

  EXPECT_FALSE(r.parado);
  EXPECT_LT(fim - sinal, std::chrono::seconds(5)) << "the run did not stop at the signal";
  EXPECT_EQ(r.status, 1);
  const auto linhas = Linhas(r.log);
  ASSERT_GE(linhas.size(), 3u);
  EXPECT_EQ(linhas[linhas.size() - 2], std::string("Erro: Execução interrompida pelo sinal ") + caso.nome);
  EXPECT_EQ(linhas.back().rfind("Finalizando transferência de arquivos: ", 0), 0u);
  EXPECT_EQ(ComecandoCom(linhas, "Erro"), 1u) << "the exchange in flight was cut short";

  // The register holds exactly what the web service received (and accepted).
  std::set<std::string> recebidas;
  for (const auto& q : servico.Requisicoes()) recebidas.insert(kiv::nfe::ObterChave(q.corpo));
  ASSERT_GT(recebidas.size(), 0u);
  ASSERT_LT(recebidas.size(), static_cast<size_t>(kNotas)) << "the signal came after the end";
  EXPECT_EQ(ComecandoCom(linhas, "Enviando Nfe: "), recebidas.size());
  {
    const Registros registros(pasta / "Work");
    EXPECT_EQ(registros.Quantidade(), recebidas.size());
    for (const auto& c : recebidas) EXPECT_TRUE(registros.Contem(c)) << c;
  }

  // The next run delivers the rest, and nothing twice.
  servico.Limpar();
  const Resultado segunda = Hospedeiro(pasta / "job.xml").Esperar();
  EXPECT_EQ(segunda.status, 0);
  std::set<std::string> resto;
  for (const auto& q : servico.Requisicoes()) {
    const std::string chave = kiv::nfe::ObterChave(q.corpo);
    EXPECT_FALSE(recebidas.count(chave)) << chave << " went twice";
    resto.insert(chave);
  }
  EXPECT_EQ(recebidas.size() + resto.size(), static_cast<size_t>(kNotas));
  EXPECT_EQ(Registros(pasta / "Work").Quantidade(), static_cast<size_t>(kNotas));
}

INSTANTIATE_TEST_SUITE_P(Sinais, Parada,
                         ::testing::Values(CasoSinal{SIGTERM, "SIGTERM", "1", 0.005, "SIGTERM"},
                                           CasoSinal{SIGINT, "SIGINT", "1", 0.005, "SIGINT"},
                                           // Eight exchanges in flight when the signal comes.
                                           CasoSinal{SIGTERM, "SIGTERM", "8", 0.04, "SIGTERMWithEightInFlight"}),
                         [](const auto& info) { return std::string(info.param.caso); });

}  // namespace
