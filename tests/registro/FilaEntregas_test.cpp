// The delivery queue alone, over scripted exchanges: rows reach the log in their order whatever
// the order of the answers, a key's deliveries go one after another, a stop starts nothing new,
// and each delivery path's next row waits for its turn.
#include "run/FilaEntregas.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using kiv::run::TEnvioPreparado;
using kiv::run::TFilaEntregas;
using kiv::soap::THTTPReqResp;
using Linhas = std::vector<std::string>;

// Exchanges that end when the test says so; what was started, and the log as written.
struct Roteiro {
  std::map<THTTPReqResp::Ticket, std::string> noAr;  // ticket -> key
  Linhas iniciadas;
  Linhas concluidas;  // each answer read, with how many requests had gone out by then
  Linhas log;
  std::vector<THTTPReqResp::Ticket> terminar;  // the answers the next wait hands back, in order
  bool parar = false;
  THTTPReqResp::Ticket proximo = 1;

  TFilaEntregas Fila(size_t simultaneas) {
    TFilaEntregas::Acoes a;
    a.iniciar = [this](const TEnvioPreparado& e, Linhas& l) {
      l.push_back("Enviando " + e.chave + e.tipo);
      iniciadas.push_back(e.chave + e.tipo);
      noAr[proximo] = e.chave;
      return std::optional<THTTPReqResp::Ticket>(proximo++);
    };
    a.concluir = [this](const TEnvioPreparado& e, const THTTPReqResp::Concluida&, Linhas& l) {
      l.push_back("Resposta " + e.chave + e.tipo);
      concluidas.push_back(e.chave + e.tipo + " after " + std::to_string(iniciadas.size()) + " started");
    };
    a.aguardar = [this](bool bloquear) {
      // A wait nothing would end: the queue expects an answer the test never sends.
      if (bloquear && terminar.empty()) throw std::logic_error("waiting for an exchange that never ends");
      std::vector<THTTPReqResp::Concluida> fins;
      for (auto t : terminar) fins.push_back({t, "", false, ""});
      terminar.clear();
      for (const auto& f : fins) noAr.erase(f.ticket);
      return fins;
    };
    a.escrever = [this](Linhas&& linhas) { log.insert(log.end(), linhas.begin(), linhas.end()); };
    a.parar = [this] { return parar; };
    return TFilaEntregas(simultaneas, std::move(a));
  }
};

TEnvioPreparado Envio(const std::string& chave, const std::string& tipo) { return {tipo, chave, "", "", "", ""}; }

// Row A with an invoice and its cancellation, row B with an invoice, read and let go as far as
// the queue goes without waiting.
void LinhasAeB(TFilaEntregas& fila) {
  fila.NovaLinha().push_back("linha A");
  fila.Entregar(Envio("A", "E"));
  fila.Entregar(Envio("A", "C"));
  fila.NovaLinha().push_back("linha B");
  fila.Entregar(Envio("B", "E"));
  fila.FecharLinha();
  fila.Avancar(false);
}

TEST(FilaEntregas, RowsAreWrittenInTheirOrderAndAKeysDeliveriesGoOneAfterTheOther) {
  Roteiro r;
  auto fila = r.Fila(4);
  fila.NovaLinha().push_back("linha A");
  fila.Entregar(Envio("A", "E"));
  fila.Entregar(Envio("A", "C"));  // waits for A E
  fila.NovaLinha().push_back("linha B");
  fila.Entregar(Envio("B", "E"));
  fila.FecharLinha();
  fila.Avancar(false);
  EXPECT_EQ(r.iniciadas, (Linhas{"AE", "BE"}));
  EXPECT_TRUE(fila.ChavePendente("A"));
  EXPECT_FALSE(fila.ChavePendente("C"));

  r.terminar = {2};  // B answers first: its row waits for row A
  fila.Avancar(true);
  EXPECT_TRUE(r.log.empty());
  r.terminar = {1};  // then A E: A C goes only after A E's answer is read
  fila.Avancar(true);
  EXPECT_EQ(r.iniciadas, (Linhas{"AE", "BE", "AC"}));
  r.terminar = {3};
  fila.Concluir();
  EXPECT_EQ(r.log, (Linhas{"linha A", "Enviando AE", "Resposta AE", "Enviando AC", "Resposta AC", "linha B",
                           "Enviando BE", "Resposta BE"}));
  EXPECT_TRUE(fila.Ociosa());
}

TEST(FilaEntregas, AStopLetsTheExchangesInFlightEndAndStartsNoOther) {
  Roteiro r;
  auto fila = r.Fila(1);
  LinhasAeB(fila);
  EXPECT_EQ(r.iniciadas, (Linhas{"AE"}));
  r.parar = true;
  r.terminar = {1};
  fila.Concluir();
  EXPECT_EQ(r.iniciadas, (Linhas{"AE"}));
  EXPECT_EQ(r.log, (Linhas{"linha A", "Enviando AE", "Resposta AE", "linha B"}));
}

// With one place, a later row's request never overtakes an earlier one that waits for its key:
// the wire follows the rows and kinds exactly as the log reads them.
TEST(FilaEntregas, WithOnePlaceRequestsLeaveInTheOrderOfTheirRowsAndKinds) {
  Roteiro r;
  auto fila = r.Fila(1);
  LinhasAeB(fila);
  r.terminar = {1};
  fila.Avancar(true);
  EXPECT_EQ(r.iniciadas, (Linhas{"AE", "AC"})) << "B went out before A's cancellation";
  r.terminar = {2};
  fila.Avancar(true);
  r.terminar = {3};
  fila.Concluir();
  EXPECT_EQ(r.iniciadas, (Linhas{"AE", "AC", "BE"}));
}

// Answers are read and recorded before another request goes out: the deliveries the service may
// have answered without the run having recorded them never outnumber the window.
TEST(FilaEntregas, AnswersAreRecordedBeforeAnotherRequestGoesOut) {
  Roteiro r;
  auto fila = r.Fila(2);
  for (const char* chave : {"A", "B", "C"}) {
    fila.NovaLinha().push_back(std::string("linha ") + chave);
    fila.Entregar(Envio(chave, "E"));
  }
  fila.FecharLinha();
  fila.Avancar(false);
  r.terminar = {1, 2};
  fila.Avancar(true);
  EXPECT_EQ(r.concluidas, (Linhas{"AE after 2 started", "BE after 2 started"}));
  EXPECT_EQ(r.iniciadas, (Linhas{"AE", "BE", "CE"}));
  r.terminar = {3};
  fila.Concluir();
}

// The next row's turn as each delivery path asks it: the in-memory path names the row's key (its
// decision looks at the register), the file path needs a free place for the file it reads.
TEST(FilaEntregas, EachPathsNextRowWaitsForTheWindowAndItsKeyAndStopsAtAStop) {
  using Vez = TFilaEntregas::Vez;
  Roteiro r;
  auto fila = r.Fila(2);
  const auto memoria = [&](const std::string& chave) { return fila.VezDaLinha(&chave); };
  const auto arquivo = [&] { return fila.VezDaLinha(nullptr, true); };
  const auto linha = [&](const char* chave, bool iniciar) {
    fila.NovaLinha();
    if (chave) fila.Entregar(Envio(chave, "E"));
    fila.FecharLinha();
    if (iniciar) fila.Avancar(false);
  };
  struct Caso {
    const char* estado;
    Vez memoriaA, memoriaB, arquivo;
  };
  const auto conferir = [&](const Caso& c) {
    EXPECT_EQ(memoria("A"), c.memoriaA) << c.estado;
    EXPECT_EQ(memoria("B"), c.memoriaB) << c.estado;
    EXPECT_EQ(arquivo(), c.arquivo) << c.estado;
  };

  conferir({"nothing open", Vez::Decidir, Vez::Decidir, Vez::Decidir});
  linha("A", false);
  conferir({"A queued, nothing in flight", Vez::Esperar, Vez::Decidir, Vez::Decidir});
  fila.Avancar(false);
  conferir({"A in flight, a place free", Vez::Adiantar, Vez::Decidir, Vez::Decidir});
  linha("B", true);
  conferir({"A and B in flight: every place taken", Vez::Adiantar, Vez::Adiantar, Vez::Adiantar});
  linha(nullptr, true);
  conferir({"three rows open, more than the window uses", Vez::Adiantar, Vez::Adiantar, Vez::Adiantar});
  r.terminar = {1};
  fila.Avancar(true);
  conferir({"A answered, its row written", Vez::Decidir, Vez::Adiantar, Vez::Decidir});
  r.parar = true;
  conferir({"a stop signal", Vez::Parar, Vez::Parar, Vez::Parar});
  r.terminar = {2};
  fila.Concluir();
  EXPECT_EQ(r.iniciadas, (Linhas{"AE", "BE"}));
}

}  // namespace
