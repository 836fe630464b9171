// Stop signals in the middle of a run: the run ends at its next safe point, its register holds
// exactly what the web service accepted, its log ends with the signal's line, and the next run
// delivers only the rest.
#include <cstdlib>
#include <filesystem>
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
  kiv::teste::ServicoSimulado::Opcoes opcoes;
  opcoes.inicial.atraso = caso.atraso;
  Cenario cenario(Chaves(2, kNotas), opcoes, caso.simultaneas);
  const auto& pasta = cenario.pasta;
  auto& servico = cenario.servico;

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
  // Rows are no longer decided once the signal came: at most those already opened for the window.
  EXPECT_LE(ComecandoCom(linhas, "Montou xml em memória: "),
            ComecandoCom(linhas, "Enviando Nfe: ") + std::stoul(caso.simultaneas) + 1)
      << "the run kept deciding rows after the signal";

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

// A second signal while eight exchanges stall: the run ends at once, the stalled deliveries are
// logged as failed, nothing is recorded for them, and no other process waits on the stopped run's
// database engine (a Firebird attach elsewhere on the machine goes through meanwhile).
class SegundoSinal : public ::testing::TestWithParam<CasoSinal> {};

TEST_P(SegundoSinal, EndsTheRunAtOnceWithItsLogAndNoProcessWaitsOnIt) {
  const CasoSinal caso = GetParam();
  constexpr int kNotas = 40;
  kiv::teste::ServicoSimulado::Opcoes opcoes;
  opcoes.inicial.atraso = caso.atraso;
  Cenario cenario(Chaves(4, kNotas), opcoes, caso.simultaneas);
  const auto& pasta = cenario.pasta;
  auto& servico = cenario.servico;

  Hospedeiro hospedeiro(pasta / "job.xml");
  ASSERT_TRUE(Aguardar([&] { return servico.Estado().requisicoes >= 8; }, std::chrono::seconds(60)));
  hospedeiro.Sinalizar(caso.sinal);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const auto segundo = Relogio::now();
  hospedeiro.Sinalizar(caso.sinal);
  // Another process's database work goes on meanwhile.
  const auto antes = Relogio::now();
  CriarBanco(pasta / "outro.fdb", {Chave(5, 0)});
  EXPECT_LT(Relogio::now() - antes, std::chrono::seconds(2)) << "a Firebird attach elsewhere waited on the stopped run";
  const Resultado r = hospedeiro.Esperar(std::chrono::seconds(30));
  EXPECT_FALSE(r.parado) << "the run hung after the second signal";
  EXPECT_LT(Relogio::now() - segundo, std::chrono::seconds(5));
  EXPECT_EQ(r.status, 1);
  const auto linhas = Linhas(r.log);
  ASSERT_GE(linhas.size(), 3u);
  EXPECT_EQ(linhas[linhas.size() - 2], std::string("Erro: Execução interrompida pelo sinal ") + caso.nome);
  EXPECT_EQ(linhas.back().rfind("Finalizando transferência de arquivos: ", 0), 0u);
  EXPECT_EQ(ComecandoCom(linhas, std::string("Erro ao executar transmissão SOAP: Transmissão interrompida pelo sinal ") +
                                     caso.nome),
            ComecandoCom(linhas, "Enviando Nfe: "));
  EXPECT_EQ(ComecandoCom(linhas, "Enviando Nfe: "), static_cast<size_t>(servico.Estado().requisicoes));
  EXPECT_EQ(Registros(pasta / "Work").Quantidade(), 0u) << "a delivery cut short was recorded";
}

INSTANTIATE_TEST_SUITE_P(Sinais, SegundoSinal,
                         ::testing::Values(CasoSinal{SIGTERM, "SIGTERM", "8", 60, "SIGTERM"},
                                           CasoSinal{SIGINT, "SIGINT", "8", 60, "SIGINT"}),
                         [](const auto& info) { return std::string(info.param.caso); });

// On the file path a signal while the files are written stops the writing: no further file, no
// delivery, the register as it was.
TEST(ParadaArquivos, ASignalWhileTheFilesAreWrittenStopsTheWritingAndSendsNothing) {
  constexpr int kNotas = 2000;
  Cenario cenario(Chaves(6, kNotas));
  const auto& pasta = cenario.pasta;
  auto& servico = cenario.servico;
  std::filesystem::create_directories(pasta / "saida");
  cenario.EscreverJob("", "", pasta / "saida");
  const auto escritos = [&] {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(pasta / "saida"), {}));
  };

  Hospedeiro hospedeiro(pasta / "job.xml");
  ASSERT_TRUE(Aguardar([&] { return escritos() >= 20; }, std::chrono::seconds(60), std::chrono::milliseconds(1)));
  hospedeiro.Sinalizar(SIGTERM);
  const Resultado r = hospedeiro.Esperar(std::chrono::seconds(60));
  EXPECT_EQ(r.status, 1);
  const auto linhas = Linhas(r.log);
  ASSERT_GE(linhas.size(), 3u);
  EXPECT_EQ(linhas[linhas.size() - 2], "Erro: Execução interrompida pelo sinal SIGTERM");
  EXPECT_LT(escritos(), static_cast<size_t>(kNotas)) << "the run kept writing files after the signal";
  EXPECT_EQ(ComecandoCom(linhas, "Montou nome do arquivo["), escritos());
  EXPECT_EQ(servico.Estado().requisicoes, 0);
  EXPECT_EQ(ComecandoCom(linhas, "Enviando Nfe: "), 0u);
}

// A signal at any moment of the start, the database attach included: the run ends with its one
// interruption line (or does not start), never with a false connection failure, and never crashes.
TEST(SinalNoInicio, ASignalDuringTheAttachIsOneInterruptionLineAndNoCrash) {
  constexpr int kVezes = 50;
  kiv::teste::ServicoSimulado::Opcoes opcoes;
  opcoes.inicial.atraso = 0.3;  // the run outlasts the moment of the signal
  const Cenario cenario(Chaves(7, 3), opcoes);
  const auto& pasta = cenario.pasta;
  std::srand(static_cast<unsigned>(::getpid()));
  int antesDoInicio = 0;
  for (int i = 0; i < kVezes; ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    std::filesystem::remove_all(pasta / "Work");
    Hospedeiro hospedeiro(pasta / "job.xml");
    std::this_thread::sleep_for(std::chrono::microseconds(std::rand() % 300'000));
    hospedeiro.Sinalizar(SIGTERM);
    const Resultado r = hospedeiro.Esperar(std::chrono::seconds(30));
    // In its first milliseconds the program has not yet taken the signals over: the signal ends
    // it as it ends any program, before it did anything.
    if (r.status == 128 + SIGTERM && r.log.empty() && r.erro.empty()) {
      ++antesDoInicio;
      continue;
    }
    ASSERT_EQ(r.status, 1) << r.erro << r.log;
    if (r.erro.find("stopped by SIGTERM before the run started") != std::string::npos) {
      ++antesDoInicio;
      continue;
    }
    const auto linhas = Linhas(r.log);
    ASSERT_EQ(ComecandoCom(linhas, "Erro"), 1u) << r.log;
    ASSERT_GE(linhas.size(), 2u);
    EXPECT_EQ(linhas[linhas.size() - 2], "Erro: Execução interrompida pelo sinal SIGTERM");
  }
  RecordProperty("signals_before_the_run", antesDoInicio);
}

}  // namespace
