// The host program as a scheduler runs it.
#include <gtest/gtest.h>

#include <string>

#include "support/Ambiente.h"

namespace {

struct CasoSaida {
  const char* argumentos;
  int status;
  const char* trecho;  // expected in standard output
};

// An "Erro" line in the log gives status 1. No file, an unknown option, two files, a library that
// cannot be loaded, or --biblioteca without a value give 2. --help, --version and --config give 0.
// An empty `trecho` is always found, so those rows check only the status.
TEST(Hospedeiro, ExitStatusFollowsTheLog) {
  const CasoSaida casos[] = {
      // a run whose log has an "Erro" line
      {"missing.xml", 1, "Erro: Ao ler configuração - "},
      // usage
      {"", 2, ""},
      {"--nope", 2, ""},
      {"a.xml b.xml", 2, ""},
      {"--biblioteca /nonexistent/lib.so missing.xml", 2, ""},
      {"--biblioteca", 2, ""},
      // informational
      {"--help", 0, "  3  the run completed, but at least one delivery was refused or failed\n"},
      {"--version", 0, "kivxmlvw "},
      {"--config", 0, "TITULO|WebService VW|SOAP|I@Url|Url|String|null|350|Url: Endereço do Webservice\n"},
  };
  for (const auto& caso : casos) {
    int status = -1;
    const std::string saida =
        kiv::teste::Rodar(std::string(KIV_HOST_PATH) + " " + caso.argumentos + " 2>/dev/null", status);
    EXPECT_EQ(status, caso.status) << caso.argumentos;
    EXPECT_NE(saida.find(caso.trecho), std::string::npos) << caso.argumentos << "\n" << saida;
  }
}

TEST(Hospedeiro, WritesTheLogWithItsCarriageReturns) {
  int status = -1;
  const std::string saida = kiv::teste::Rodar(std::string(KIV_HOST_PATH) + " missing.xml", status);
  // The log goes to standard output as it is: it starts with CR LF and its last line also ends in
  // CR LF.
  EXPECT_EQ(saida.rfind("\r\n", 0), 0u);
  EXPECT_EQ(saida.substr(saida.size() - 2), "\r\n");
}

// With --quiet, standard output stays empty and the status is still 1. Standard error gets one
// summary line with a "<3>" priority prefix, whose counts are all zero because the job was never
// read, and which ends with the error.
TEST(Hospedeiro, QuietKeepsOnlyTheSummaryOnStandardError) {
  kiv::teste::PastaTemporaria pasta;
  int status = -1;
  const std::string saida =
      kiv::teste::Rodar(std::string(KIV_HOST_PATH) + " --quiet missing.xml 2>" + (pasta / "erro"), status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(saida, "");
  const std::string erro = kiv::teste::LerArquivo(pasta / "erro");
  EXPECT_EQ(erro.rfind("<3>kivxmlvw: 0 selected, 0 delivered as invoices, 0 as cancellations, 0 already sent today (skipped), "
                       "0 refused, 0 failed; register not opened; ", 0), 0u) << erro;
  EXPECT_NE(erro.find(" s; exit status 1 (Erro: Ao ler configuração - No such file or directory: missing.xml)\n"),
            std::string::npos) << erro;
  EXPECT_EQ(erro.find('\n'), erro.size() - 1) << "one line";
}

TEST(Hospedeiro, UsageFailureWritesOneLineToStandardError) {
  int status = -1;
  // The redirections apply left to right: standard error goes to the pipe, then standard output is
  // discarded.
  const std::string erro = kiv::teste::Rodar(std::string(KIV_HOST_PATH) + " --biblioteca /nope.so x.xml 2>&1 >/dev/null", status);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(erro.rfind("kivxmlvw: ", 0), 0u);
  EXPECT_EQ(erro.find('\n'), erro.size() - 1);
}

}  // namespace
