// The host program's command line: a usage error is one line on standard error and status 2;
// "--" ends the options and "--biblioteca=PATH" takes its value after "=".
#include <gtest/gtest.h>

#include <string>

#include "support/Ambiente.h"

namespace {

TEST(Uso, AUsageErrorIsOneLineWithAHintAndStatus2) {
  const struct {
    const char* argumentos;
    const char* erro;  // the line on standard error, without "kivxmlvw: " and the hint
  } casos[] = {
      {"", "no job file given"},
      {"--nope job.xml", "unknown option --nope"},
      {"-x job.xml", "unknown option -x"},
      {"a.xml b.xml", "only one job file may be given"},
      {"--biblioteca", "option --biblioteca needs a path"},
      {"--biblioteca= job.xml", "option --biblioteca needs a path"},
      {"--quiet=yes job.xml", "option --quiet takes no value"},
      {"--config job.xml", "a job file is not taken with this mode: job.xml"},
      {"-- --quiet job.xml", "only one job file may be given"},
      {"--quiet --", "no job file given"},
  };
  kiv::teste::PastaTemporaria pasta;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.argumentos);
    int status = -1;
    const std::string saida = kiv::teste::Rodar(
        std::string("'" KIV_HOST_PATH "' ") + c.argumentos + " 2>'" + (pasta / "erro") + "'", status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(saida, "");
    EXPECT_EQ(kiv::teste::LerArquivo(pasta / "erro"),
              std::string("kivxmlvw: ") + c.erro + "; see kivxmlvw --help\n");
  }
}

TEST(Uso, DoubleDashAndEqualsReachTheRun) {
  kiv::teste::PastaTemporaria pasta;
  // After "--" a name that begins with "-" is the job file: the run reads it (and finds none).
  int status = -1;
  std::string saida = kiv::teste::Rodar(
      "cd '" + pasta.Caminho() + "' && '" KIV_HOST_PATH "' --biblioteca='" KIV_LIBRARY_PATH "' -- -job.xml 2>/dev/null",
      status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(saida.find("Erro: Ao ler configuração - No such file or directory: -job.xml\r\n"), std::string::npos) << saida;
  EXPECT_EQ(saida.find("Line: "), std::string::npos) << "no line number when no line is at fault";
  // "=" gives the option its value: a library that is not there fails to load.
  saida = kiv::teste::Rodar("'" KIV_HOST_PATH "' --biblioteca=/nonexistent/lib.so job.xml 2>&1", status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(saida.find("/nonexistent/lib.so"), std::string::npos) << saida;
}

}  // namespace
