/*
 * Builds the parts of the run's summary: a day's register path, the day after a YYYYMMDD date, and
 * the one-line summary itself. LinhaResumo joins the counts of a ResumoExecucao, the register
 * path, a readable duration from Duracao and the exit status with its reason. DiaSeguinte lets the
 * caller try the next day's register when a run crossed midnight.
 */
#include "Resumo.h"

#include <cstdio>

#include "comum/Vocabulario.h"
#include "platform/Arquivos.h"

namespace kiv::hospedeiro {
namespace {

// A run's duration for people: tenths of a second under a minute, then minutes and seconds, then
// hours and minutes. Whole numbers only, so no locale changes how it reads.
std::string Duracao(std::chrono::milliseconds d) {
  // A negative duration reads as 0.0 s.
  const long long ms = d.count() < 0 ? 0 : d.count();
  char texto[64];
  // 59'949 ms rounds to 599 tenths and reads "59.9 s". 59'950 ms would round to "60.0 s", so it
  // goes to the minutes branch instead and reads "1 min 00 s".
  if (ms < 59'950) {
    const long long decimos = (ms + 50) / 100;
    std::snprintf(texto, sizeof texto, "%lld.%lld s", decimos / 10, decimos % 10);
  } else if (ms < 3'600'000) {
    const long long s = (ms + 500) / 1000;
    std::snprintf(texto, sizeof texto, "%lld min %02lld s", s / 60, s % 60);
  } else {
    // Rounds to the nearest minute: 5'430'000 ms gives (5'430'000 + 30'000) / 60'000 = 91, which
    // reads "1 h 31 min".
    const long long min = (ms + 30'000) / 60'000;
    std::snprintf(texto, sizeof texto, "%lld h %02lld min", min / 60, min % 60);
  }
  return texto;
}

}  // namespace

std::string ArquivoRegistro(std::string_view job, std::string_view aaaammdd) {
  return vocabulario::ArquivoRegistro(vocabulario::PastaWork(job, plataforma::SeparadoresDePasta()), aaaammdd);
}

std::string DiaSeguinte(std::string_view aaaammdd) {
  if (aaaammdd.size() != 8) return {};
  int campos[3] = {};
  const size_t inicio[3] = {0, 4, 6}, tamanho[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i)
    for (const char c : aaaammdd.substr(inicio[i], tamanho[i])) {
      // A sign, space or letter makes the text not a date.
      if (c < '0' || c > '9') return {};
      campos[i] = campos[i] * 10 + (c - '0');
    }
  using namespace std::chrono;
  const year_month_day dia{year{campos[0]}, month{static_cast<unsigned>(campos[1])}, day{static_cast<unsigned>(campos[2])}};
  // Rejects impossible days such as 20260230.
  if (!dia.ok()) return {};
  // Adding to sys_days carries over month and year: 20261231 gives 20270101.
  const year_month_day seguinte{sys_days{dia} + days{1}};
  char texto[16];
  std::snprintf(texto, sizeof texto, "%04d%02u%02u", static_cast<int>(seguinte.year()),
                static_cast<unsigned>(seguinte.month()), static_cast<unsigned>(seguinte.day()));
  return texto;
}

std::string LinhaResumo(const ResumoExecucao& r, std::string_view registro, std::chrono::milliseconds duracao) {
  std::string linha = "kivxmlvw: " + std::to_string(r.selecionadas) + " selected, " + std::to_string(r.entreguesNFe) +
                      " delivered as invoices, " + std::to_string(r.entreguesCancelamento) + " as cancellations, " +
                      std::to_string(r.jaEnviadas) + " already sent today (skipped), " + std::to_string(r.recusadas) +
                      " refused, " + std::to_string(r.falhas) + " failed; ";
  linha += registro.empty() ? std::string("register not opened") : "register " + std::string(registro);
  linha += "; " + Duracao(duracao) + "; exit status " + std::to_string(r.status);
  // A reason takes precedence over the missing end-line note, so at most one of the two is shown.
  if (const std::string& motivo = Motivo(r); !motivo.empty())
    linha += " (" + TextoCurto(motivo, 200) + ")";
  else if (!r.emoldurado)
    linha += " (the log has no end line)";
  return linha;
}

}  // namespace kiv::hospedeiro
