// The system side of the clock, the regional settings and the code pages on POSIX systems:
// localtime_r, the C locale's nl_langinfo and iconv.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>

#include "comum/Texto.h"
#include "platform/Sistema.h"

namespace kiv::plataforma {
namespace {

// Owns one iconv conversion descriptor.
class Conversor {
 public:
  Conversor(const std::string& para, const std::string& de) : cd_(iconv_open(para.c_str(), de.c_str())) {}
  ~Conversor() {
    if (Valido()) iconv_close(cd_);
  }
  bool Valido() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  Conversor(const Conversor&) = delete;
  Conversor& operator=(const Conversor&) = delete;

  // Converts `entrada`, replacing every unconvertible unit (of `passo` bytes at most) by "?".
  std::string Converter(std::string_view entrada, bool entradaUtf8) {
    std::string saida;
    saida.reserve(entrada.size() + entrada.size() / 2 + 16);
    char* in = const_cast<char*>(entrada.data());
    size_t inLeft = entrada.size();
    char buffer[4096];
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
      char* out = buffer;
      size_t outLeft = sizeof buffer;
      const size_t r = iconv(cd_, &in, &inLeft, &out, &outLeft);
      saida.append(buffer, out - buffer);
      if (r != static_cast<size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: one character cannot be converted; skip it and write "?".
      size_t pular = 1;
      if (entradaUtf8) {
        const auto c = static_cast<unsigned char>(*in);
        const size_t esperado = std::max<size_t>(TamanhoUtf8(c), 1);
        pular = 1;
        while (pular < esperado && pular < inLeft &&
               (static_cast<unsigned char>(in[pular]) & 0xC0) == 0x80)
          ++pular;
      }
      in += pular;
      inLeft -= pular;
      saida += '?';
    }
    return saida;
  }

 private:
  iconv_t cd_;
};

// Turns a strftime date pattern ("%d/%m/%Y") into the day/month/year picture the package uses.
std::string FormatoDeStrftime(const std::string& padrao, std::string& separador) {
  std::string formato;
  separador.clear();
  for (size_t i = 0; i < padrao.size(); ++i) {
    if (padrao[i] == '%' && i + 1 < padrao.size()) {
      const char c = padrao[++i];
      if (c == 'd' || c == 'e') formato += "dd";
      else if (c == 'm') formato += "MM";
      else if (c == 'Y') formato += "yyyy";
      else if (c == 'y') formato += "yy";
      else if (c == 'D') { formato += "MM/dd/yy"; if (separador.empty()) separador = "/"; }
      else if (c == 'F') { formato += "yyyy-MM-dd"; if (separador.empty()) separador = "-"; }
      continue;
    }
    if (separador.empty()) separador = std::string(1, padrao[i]);
    formato += padrao[i];
  }
  if (separador.empty()) separador = "/";
  return formato;
}

std::string SeparadorDeHora(const std::string& padrao) {
  for (size_t i = 0; i < padrao.size(); ++i) {
    if (padrao[i] == '%') { ++i; continue; }
    return std::string(1, padrao[i]);
  }
  return ":";
}


}  // namespace

DataHora AgoraDoSistema() {
  const auto agora = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(agora);
  std::tm local{};
  localtime_r(&t, &local);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(agora.time_since_epoch()).count() % 1000;
  return DataHora{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour,        local.tm_min,     local.tm_sec, static_cast<int>(ms)};
}

ConfiguracaoRegional RegionalDoSistema() {
  ConfiguracaoRegional r;
  // The thread's locale, or the process's global one (duplicated, as nl_langinfo_l needs a real
  // locale object).
  locale_t atual = uselocale(static_cast<locale_t>(0));
  locale_t copia = duplocale(atual);
  if (copia == static_cast<locale_t>(0)) return r;
  atual = copia;
  const char* decimal = nl_langinfo_l(RADIXCHAR, atual);
  if (decimal && *decimal) r.separadorDecimal = decimal;
  const char* data = nl_langinfo_l(D_FMT, atual);
  if (data && *data) r.formatoDataCurta = FormatoDeStrftime(data, r.separadorData);
  const char* hora = nl_langinfo_l(T_FMT, atual);
  if (hora && *hora) r.separadorHora = SeparadorDeHora(hora);
  freelocale(copia);
  return r;
}

std::string PaginaDoSistema() { return "WINDOWS-1252"; }

std::optional<std::string> ConverterPagina(std::string_view entrada, const std::string& para, const std::string& de,
                                           bool entradaUtf8) {
  Conversor c(para, de);
  if (!c.Valido()) return std::nullopt;
  return c.Converter(entrada, entradaUtf8);
}

}  // namespace kiv::plataforma
