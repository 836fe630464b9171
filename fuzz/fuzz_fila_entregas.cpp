// libFuzzer target: the delivery queue over random rows, windows and answer orders, against the
// run that delivers one document after another.
#include <cstdio>
#include <cstdlib>

#include "AlvosFila.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  const std::string falha = kiv::fuzz::ExercitaFilaEntregas(dados, tamanho);
  if (!falha.empty()) {
    std::fprintf(stderr, "%s\n", falha.c_str());
    std::abort();
  }
  return 0;
}
