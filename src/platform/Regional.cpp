/*
 * Answers the regional settings and writes numbers and short dates with them. A copy fixed by a
 * test, kept behind a mutex, wins over the system's settings, which are asked for afresh on each
 * call.
 */
#include "platform/Regional.h"


#include <mutex>

#include "comum/Texto.h"
#include "platform/Sistema.h"

namespace kiv::plataforma {
namespace {

std::mutex g_mutex;
std::optional<ConfiguracaoRegional> g_fixo;

}  // namespace

ConfiguracaoRegional Regional() {
  {
    std::lock_guard lock(g_mutex);
    // Only the fixed copy is read under the lock; the system is asked after the lock is released.
    if (g_fixo) return *g_fixo;
  }
  return RegionalDoSistema();
}

void FixarRegional(std::optional<ConfiguracaoRegional> fixo) {
  std::lock_guard lock(g_mutex);
  g_fixo = std::move(fixo);
}

std::string NumeroRegional(bool negativo, std::string_view inteiro, std::string_view fracao) {
  const auto zeros = [](std::string_view d) { return d.find_first_not_of('0') == std::string_view::npos; };
  // A negative zero loses its sign: (true, "0", "00") gives "0.00", while (true, "0", "05") gives
  // "-0.05".
  std::string s = negativo && !(zeros(inteiro) && zeros(fracao)) ? "-" : "";
  s += inteiro;
  if (!fracao.empty()) {
    // The separator comes from the settings current at the call, not from a caller's copy.
    s += Regional().separadorDecimal;
    s += fracao;
  }
  return s;
}

std::string FormatarDataCurta(const DataHora& d, const ConfiguracaoRegional& r) {
  const std::string& f = r.formatoDataCurta;
  std::string saida;
  for (size_t i = 0; i < f.size();) {
    // Counts the run of either letter case from i, so "dd" and "DD" both count 2.
    auto conta = [&](char a, char b) {
      size_t n = 0;
      while (i + n < f.size() && (f[i + n] == a || f[i + n] == b)) ++n;
      return n;
    };
    const char c = f[i];
    if (c == 'd' || c == 'D') {
      const size_t n = conta('d', 'D');
      saida += n >= 2 ? DoisDigitos(d.dia) : std::to_string(d.dia);
      i += n;
    } else if (c == 'm' || c == 'M') {
      const size_t n = conta('m', 'M');
      saida += n >= 2 ? DoisDigitos(d.mes) : std::to_string(d.mes);
      i += n;
    } else if (c == 'y' || c == 'Y') {
      const size_t n = conta('y', 'Y');
      // One or two letters keep the year modulo 100 (2024 gives 24); three or more pad to four
      // digits (987 gives "0987").
      if (n <= 2) saida += DoisDigitos(d.ano % 100);
      else {
        std::string a = std::to_string(d.ano);
        while (a.size() < 4) a = "0" + a;
        saida += a;
      }
      i += n;
    } else if (c == '/') {
      // Each "/" becomes the settings' separator: "MM/dd/yy" with "." gives "03.07.24".
      saida += r.separadorData;
      ++i;
    } else {
      saida += c;
      ++i;
    }
  }
  return saida;
}

}  // namespace kiv::plataforma
