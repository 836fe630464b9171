// Stop signals belong to a run only: caught and remembered while it lasts, the host's own
// handling back afterwards.
#include "platform/Sinais.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

namespace {

using namespace kiv::plataforma;

volatile sig_atomic_t doHospedeiro = 0;
void TratadorDoHospedeiro(int sinal) { doHospedeiro = sinal; }

TEST(Sinais, CaughtDuringTheRunWithAWakeUpAndTheHostsHandlersBackAfterwards) {
  struct sigaction hospedeiro {}, anterior[3];
  hospedeiro.sa_handler = &TratadorDoHospedeiro;
  const int sinais[] = {SIGTERM, SIGINT, SIGHUP};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(sigaction(sinais[i], &hospedeiro, &anterior[i]), 0);

  for (const int sinal : sinais) {
    SCOPED_TRACE(NomeDoSinal(sinal));
    doHospedeiro = 0;
    {
      const SinaisDeParada parada;
      EXPECT_EQ(SinalDeParada(), 0);
      raise(sinal);
      raise(SIGTERM);
      EXPECT_EQ(SinalDeParada(), sinal) << "the first signal is the one the run names";
      EXPECT_EQ(SinaisDeParadaRecebidos(), 2);
      pollfd aviso{DescritorDeAvisoDeParada(), POLLIN, 0};
      EXPECT_EQ(poll(&aviso, 1, 0), 1) << "a wait is not woken up";
      AvisoLido();
      EXPECT_EQ(poll(&aviso, 1, 0), 0);
      EXPECT_EQ(doHospedeiro, 0) << "the host's handler saw a signal of the run";

      // Another library replacing a handler during the run (the Firebird engine does at its
      // first attach) does not get to swallow the signals.
      signal(sinal, SIG_IGN);
      SinaisDeParada::Reafirmar();
      raise(sinal);
      EXPECT_EQ(SinaisDeParadaRecebidos(), 3);
    }
    EXPECT_EQ(SinalDeParada(), 0) << "a signal outlived its run";
    EXPECT_EQ(DescritorDeAvisoDeParada(), -1);
    raise(sinal);
    EXPECT_EQ(doHospedeiro, sinal) << "the host's handler did not come back";
  }
  for (int i = 0; i < 3; ++i) sigaction(sinais[i], &anterior[i], nullptr);
}

// Outside a run, the host program holds stop signals until its log is out; a run in between takes
// them over and gives them back.
TEST(Sinais, AHostHoldsSignalsOutsideTheRunAndTheRunTakesThemOver) {
  {
    const SinaisRetidos retidos;
    EXPECT_EQ(SinaisRetidos::Recebido(), 0);
    {
      const SinaisDeParada parada;
      raise(SIGINT);
      EXPECT_EQ(SinalDeParada(), SIGINT);
      EXPECT_EQ(SinaisRetidos::Recebido(), 0) << "the run's signal reached the host";
    }
    raise(SIGTERM);  // the program would have ended here without the host's handler
    EXPECT_EQ(SinaisRetidos::Recebido(), SIGTERM);
  }
  struct sigaction atual {};
  sigaction(SIGTERM, nullptr, &atual);
  EXPECT_EQ(atual.sa_handler, SIG_DFL) << "the host's handlers outlived it";
}

}  // namespace
