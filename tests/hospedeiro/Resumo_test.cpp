// The summary line and the register file it names.
#include "Resumo.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "run/RegistroEnviados.h"
#include "support/Localidade.h"

namespace {

using namespace kiv::hospedeiro;
using std::chrono::milliseconds;

TEST(Resumo, NamesTheRegisterFileAsThePackageDoes) {
  for (const char* job : {"/etc/kiv/vw.xml", "vw.xml", "jobs/loja 1/vw.xml", "/vw.xml", "./a/b.c/vw"}) {
    // The day string must give the same file name that the run library builds from the job's Work
    // folder, for absolute, relative, spaced and dotted job paths.
    EXPECT_EQ(ArquivoRegistro(job, "20120315"),
              kiv::run::ArquivoRegistro(kiv::run::PastaWork(job), {2012, 3, 15, 23, 59, 0, 0}))
        << job;
  }
  // The Work folder sits beside the job file, and the file name is NfeEnvVW_ followed by the day.
  EXPECT_EQ(ArquivoRegistro("/var/lib/kivxmlvw/loja1.xml", "20261211"), "/var/lib/kivxmlvw/Work/NfeEnvVW_20261211.xml");
}

TEST(Resumo, TheNextDayCrossesMonthsYearsAndLeapDays) {
  const struct {
    const char* dia;
    const char* seguinte;
  } casos[] = {{"20120315", "20120316"}, {"20120229", "20120301"}, {"20230228", "20230301"}, {"20261231", "20270101"},
               {"20120230", ""},         {"2012031", ""},          {"2012-3-1", ""},         {"", ""}};
  // A day that does not exist, the wrong length, separators or an empty string all give an empty
  // result instead of a next day.
  for (const auto& c : casos) EXPECT_EQ(DiaSeguinte(c.dia), c.seguinte) << c.dia;
}

TEST(Resumo, OneLineWithTheCountsTheRegisterTheDurationAndTheStatus) {
  ResumoExecucao r;
  r.emoldurado = true;
  r.selecionadas = 4;
  r.entreguesNFe = 3;
  r.entreguesCancelamento = 1;
  r.jaEnviadas = 2;
  r.recusadas = 1;
  r.falhas = 0;
  r.status = kStatusComFalhas;
  ResumoExecucao parada;
  parada.emoldurado = true;
  parada.status = kStatusInterrompida;
  // The stop text holds a newline and 300 more characters. The expected line turns the newline
  // into a space and cuts the text to 200 characters, so the 72-character head leaves 128 x's.
  parada.parada = "Erro: Ao abrir conexão com o banco - login failed\nSQL error code = -902 " + std::string(300, 'x');
  ResumoExecucao semFim;
  // Neither framed nor stopped with a reason, so the expected line says the log has no end line.
  semFim.status = kStatusInterrompida;

  const std::string contagem =
      "kivxmlvw: 4 selected, 3 delivered as invoices, 1 as cancellations, 2 already sent today (skipped), 1 refused, "
      "0 failed; register /w/Work/NfeEnvVW_20261211.xml; ";
  const std::string nada = "kivxmlvw: 0 selected, 0 delivered as invoices, 0 as cancellations, 0 already sent today "
                           "(skipped), 0 refused, 0 failed; register not opened; ";
  // Whole numbers only: the process locale (the program takes the user's) changes nothing.
  for (const char* locale : kiv::teste::kLocalesDoProcesso) {
    SCOPED_TRACE(locale);
    const kiv::teste::LocaleDoProcesso processo(locale);
    // Durations under a minute show tenths with a point in every listed locale. At 59 950 ms the
    // tenths reach 60.0, so the output switches to minutes with two-digit seconds.
    EXPECT_EQ(LinhaResumo(r, "/w/Work/NfeEnvVW_20261211.xml", milliseconds(1249)), contagem + "1.2 s; exit status 3");
    EXPECT_EQ(LinhaResumo(r, "/w/Work/NfeEnvVW_20261211.xml", milliseconds(59'949)), contagem + "59.9 s; exit status 3");
    EXPECT_EQ(LinhaResumo(r, "/w/Work/NfeEnvVW_20261211.xml", milliseconds(59'950)), contagem + "1 min 00 s; exit status 3");
    // 7 384 000 ms is 2 h 3 min 4 s. Past an hour the seconds are dropped and the minutes take two
    // digits.
    EXPECT_EQ(LinhaResumo(r, "/w/Work/NfeEnvVW_20261211.xml", milliseconds(7'384'000)), contagem + "2 h 03 min; exit status 3");
    EXPECT_EQ(LinhaResumo(parada, "", milliseconds(40)),
              nada + "0.0 s; exit status 1 (Erro: Ao abrir conexão com o banco - login failed SQL error code = -902 " +
                  std::string(200 - 72, 'x') + ")");
    EXPECT_EQ(LinhaResumo(semFim, "", milliseconds(0)), nada + "0.0 s; exit status 1 (the log has no end line)");
  }
  // Statuses 3 and 4 name the first failure of their kind, on one line, cut like a stopping line.
  auto fim = [](const std::string& linha) { return linha.substr(linha.find("; register ") + 2); };
  ResumoExecucao falhas = r;
  // The CR LF inside this failure is expected to become a single space in the summary.
  falhas.primeiraFalha = "Nfe ENVIO: K - Transmissão SOAP: Cod.[215] - Desc.[Rejeição:\r\nschema]";
  falhas.primeiraFalhaTransmissao = "Erro ao executar transmissão SOAP: " + std::string(300, 'y');
  EXPECT_EQ(fim(LinhaResumo(falhas, "/w/r.xml", milliseconds(0))),
            "register /w/r.xml; 0.0 s; exit status 3 (Nfe ENVIO: K - Transmissão SOAP: Cod.[215] - Desc.[Rejeição: schema])");
  falhas.status = kStatusSemServico;
  EXPECT_EQ(fim(LinhaResumo(falhas, "/w/r.xml", milliseconds(0))),
            "register /w/r.xml; 0.0 s; exit status 4 (Erro ao executar transmissão SOAP: " + std::string(200 - 35, 'y') + ")");
  falhas.status = kStatusConcluida;
  // Status 0 names no failure, even when failure texts are set.
  EXPECT_EQ(fim(LinhaResumo(falhas, "/w/r.xml", milliseconds(0))),
            "register /w/r.xml; 0.0 s; exit status 0");
  // Restores the C locale, since the loop left the process in the last listed one.
  std::setlocale(LC_ALL, "C");
}

}  // namespace
