// Prints a run's log with every document text cut to its first characters, so the demo shows one
// line per entry:
//
//   kiv_demo_log LOG_FILE
#include <cstdio>
#include <exception>
#include <string>

#include "LeituraLog.h"
#include "support/Ambiente.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kiv_demo_log LOG_FILE\n");
    return 2;
  }
  try {
    const std::string texto = kiv::hospedeiro::LogResumido(kiv::teste::LerArquivo(argv[1]), 72);
    std::fwrite(texto.data(), 1, texto.size(), stdout);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kiv_demo_log: %s\n", e.what());
    return 1;
  }
}
