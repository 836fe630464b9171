// When a run takes the web service for unreachable: three exchanges in a row that never reached
// it; one that reached it starts the count over.
#include "soap/ServicoInacessivel.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ServicoInacessivel, ThreeExchangesInARowThatNeverReachedTheService) {
  const struct Caso {
    const char* nome;
    std::vector<bool> semConexao;  // the exchanges, in the order they ended
    bool inacessivel;
  } casos[] = {
      {"none", {}, false},
      {"two", {true, true}, false},
      {"three", {true, true, true}, true},
      {"three, one of them after the request went out", {true, false, true, true}, false},
      {"three after one that reached it", {false, true, true, true}, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    kiv::soap::TServicoInacessivel servico;
    for (const bool s : c.semConexao) servico.Registrar(s, "Couldn't connect to server");
    EXPECT_EQ(servico.Inacessivel(), c.inacessivel);
  }
  kiv::soap::TServicoInacessivel servico;
  for (int i = 0; i < 3; ++i) servico.Registrar(true, "Could not resolve host: dms");
  EXPECT_EQ(servico.MotivoNaoTentado(), "Could not resolve host: dms (não tentado: serviço inacessível)");
}

}  // namespace
