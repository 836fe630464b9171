// The system side of the clock, the regional settings and the code pages on Windows: the local
// time, the user's regional settings (GetLocaleInfoEx) and the system's code-page conversions.
#include <windows.h>

#include <cstdlib>
#include <map>

#include "comum/Texto.h"
#include "platform/Sistema.h"
#include "platform/windows/Largo.h"

namespace kiv::plataforma {
namespace {

std::string InfoRegional(LCTYPE item) {
  wchar_t texto[128] = {};
  const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, item, texto, 128);
  return n > 1 ? Estreito(std::wstring_view(texto, static_cast<size_t>(n - 1))) : std::string();
}

// A code page's number from its name: "WINDOWS-1252", "CP850", "ISO-8859-1", "UTF-8".
UINT NumeroDaPagina(const std::string& nome) {
  const std::string n = MaiusculasAscii(nome);
  static const std::map<std::string, UINT> nomes = {
      {"UTF-8", CP_UTF8},        {"UTF8", CP_UTF8},         {"ISO-8859-1", 28591}, {"ISO8859-1", 28591},
      {"LATIN1", 28591},         {"ISO-8859-15", 28605},    {"ISO8859-15", 28605}, {"US-ASCII", 20127},
      {"ASCII", 20127},          {"ANSI_X3.4-1968", 20127},
  };
  if (const auto i = nomes.find(n); i != nomes.end()) return i->second;
  for (const char* prefixo : {"WINDOWS-", "CP", "IBM"}) {
    const std::string p = prefixo;
    if (n.size() > p.size() && n.compare(0, p.size(), p) == 0 &&
        n.find_first_not_of("0123456789", p.size()) == std::string::npos)
      return static_cast<UINT>(std::strtoul(n.c_str() + p.size(), nullptr, 10));
  }
  return 0;
}

// Whether the system knows the code page.
bool Conhecida(UINT pagina) {
  CPINFO info;
  return pagina == CP_UTF8 || GetCPInfo(pagina, &info);
}

// UTF-16 from a code page; a byte the code page leaves undefined becomes "?".
std::wstring ParaUtf16(std::string_view entrada, UINT pagina) {
  std::wstring saida;
  saida.reserve(entrada.size());
  // Byte by byte for single-byte pages, so one undefined byte costs one "?" only.
  CPINFO info{};
  const bool simples = pagina != CP_UTF8 && GetCPInfo(pagina, &info) && info.MaxCharSize == 1;
  if (!simples) {
    const std::wstring tudo = pagina == CP_UTF8 ? Largo(entrada) : [&] {
      const int n = MultiByteToWideChar(pagina, 0, entrada.data(), static_cast<int>(entrada.size()), nullptr, 0);
      std::wstring w(static_cast<size_t>(n), L'\0');
      MultiByteToWideChar(pagina, 0, entrada.data(), static_cast<int>(entrada.size()), w.data(), n);
      return w;
    }();
    for (wchar_t c : tudo) saida += c == 0xFFFD ? L'?' : c;
    return saida;
  }
  for (char b : entrada) {
    wchar_t c = 0;
    if (MultiByteToWideChar(pagina, MB_ERR_INVALID_CHARS, &b, 1, &c, 1) != 1) c = L'?';
    saida += c;
  }
  return saida;
}

// A code page from UTF-16; a character it cannot hold becomes "?", never a look-alike.
std::string DeUtf16(std::wstring_view entrada, UINT pagina) {
  if (pagina == CP_UTF8) return Estreito(entrada);
  if (entrada.empty()) return {};
  BOOL perdeu = FALSE;
  const DWORD flags = pagina == 20127 || pagina == 28591 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int n = WideCharToMultiByte(pagina, flags, entrada.data(), static_cast<int>(entrada.size()), nullptr, 0, "?",
                                    &perdeu);
  std::string saida(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(pagina, flags, entrada.data(), static_cast<int>(entrada.size()), saida.data(), n, "?", &perdeu);
  return saida;
}

}  // namespace

DataHora AgoraDoSistema() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return DataHora{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

ConfiguracaoRegional RegionalDoSistema() {
  ConfiguracaoRegional r;
  if (auto v = InfoRegional(LOCALE_SDECIMAL); !v.empty()) r.separadorDecimal = v;
  if (auto v = InfoRegional(LOCALE_SDATE); !v.empty()) r.separadorData = v;
  if (auto v = InfoRegional(LOCALE_SSHORTDATE); !v.empty()) {
    // The picture names its separator literally ("dd/MM/yyyy"); the package writes "/" for the
    // date separator, as the settings' picture means it.
    std::string formato;
    for (char c : v) formato += std::string(1, c) == r.separadorData ? '/' : c;
    r.formatoDataCurta = formato;
  }
  if (auto v = InfoRegional(LOCALE_STIME); !v.empty()) r.separadorHora = v;
  return r;
}

std::string PaginaDoSistema() { return "WINDOWS-" + std::to_string(GetACP()); }

std::optional<std::string> ConverterPagina(std::string_view entrada, const std::string& para, const std::string& de,
                                           bool) {
  const UINT origem = NumeroDaPagina(de), destino = NumeroDaPagina(para);
  if (!origem || !destino || !Conhecida(origem) || !Conhecida(destino)) return std::nullopt;
  return DeUtf16(ParaUtf16(entrada, origem), destino);
}

}  // namespace kiv::plataforma
