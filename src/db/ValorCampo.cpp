#include "db/ValorCampo.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "comum/Texto.h"
#include "platform/PaginaCodigo.h"
#include "platform/Regional.h"

namespace kiv::db {
namespace {

// Digits with an optional fraction, without the integer's leading zeros and the fraction's
// trailing ones, as the regional settings write them.
std::string JuntarNumero(bool negativo, std::string inteiro, std::string fracao) {
  while (!fracao.empty() && fracao.back() == '0') fracao.pop_back();
  size_t i = 0;
  while (i + 1 < inteiro.size() && inteiro[i] == '0') ++i;
  inteiro.erase(0, i);
  if (inteiro.empty()) inteiro = "0";
  return plataforma::NumeroRegional(negativo, inteiro, fracao);
}

// The shortest decimal digits that read back as `valor` in its own type, rounded to `precisao`
// significant digits when they are more, and the power of ten of the first one: 0.025 gives "25"
// and -2. std::to_chars writes them exactly and whatever the process locale.
template <typename T>
std::pair<std::string, int> Digitos(T valor, int precisao) {
  char buffer[64];
  auto ler = [&](std::to_chars_result r) {
    const std::string_view s(buffer, static_cast<size_t>(r.ptr - buffer));  // "-d.ddde-05"
    const size_t e = s.find('e');
    std::string digitos;
    for (char c : s.substr(0, e))
      if (c >= '0' && c <= '9') digitos += c;
    int expoente = 0;
    std::string_view x = s.substr(e + 1);
    if (!x.empty() && x.front() == '+') x.remove_prefix(1);
    std::from_chars(x.data(), x.data() + x.size(), expoente);
    return std::pair{digitos, expoente};
  };
  auto d = ler(std::to_chars(buffer, buffer + sizeof buffer, std::fabs(valor), std::chars_format::scientific));
  if (static_cast<int>(d.first.size()) > precisao) {
    d = ler(std::to_chars(buffer, buffer + sizeof buffer, std::fabs(valor), std::chars_format::scientific,
                          precisao - 1));
    while (d.first.size() > 1 && d.first.back() == '0') d.first.pop_back();
  }
  return d;
}

// A dataset shows a floating-point value in fixed form while its whole part has at most
// `precisao` digits and it is at least 0.00001, and as digits and a power of ten otherwise.
template <typename T>
std::string Real(T valor, int precisao) {
  if (std::isnan(valor)) return "NAN";
  if (std::isinf(valor)) return valor > 0 ? "INF" : "-INF";
  const bool negativo = std::signbit(valor);
  const auto [digitos, expoente] = Digitos(valor, precisao);
  if (digitos == "0") return "0";
  if (expoente >= -5 && expoente < precisao) {
    if (expoente < 0) return JuntarNumero(negativo, "0", std::string(static_cast<size_t>(-expoente - 1), '0') + digitos);
    std::string inteiro = digitos.substr(0, std::min(digitos.size(), static_cast<size_t>(expoente) + 1));
    inteiro.resize(static_cast<size_t>(expoente) + 1, '0');
    return JuntarNumero(negativo, inteiro, digitos.size() > inteiro.size() ? digitos.substr(inteiro.size()) : "");
  }
  return plataforma::NumeroRegional(negativo, digitos.substr(0, 1), digitos.substr(1)) + "E" + std::to_string(expoente);
}

}  // namespace

std::string TextoDoCliente(std::string bytes) {
  if (plataforma::Utf8Valido(bytes)) return bytes;
  return plataforma::DeAnsi(bytes);
}

std::string NumeroEscalado(int64_t valor, int escala) {
  const bool negativo = valor < 0;
  // The magnitude as unsigned, so that the smallest int64 does not overflow.
  const uint64_t magnitude = negativo ? 0 - static_cast<uint64_t>(valor) : static_cast<uint64_t>(valor);
  std::string digitos = std::to_string(magnitude);
  if (escala <= 0) return JuntarNumero(negativo, digitos + std::string(static_cast<size_t>(-escala), '0'), "");
  const size_t casas = static_cast<size_t>(escala);
  if (digitos.size() <= casas) digitos.insert(0, casas - digitos.size() + 1, '0');
  return JuntarNumero(negativo, digitos.substr(0, digitos.size() - casas), digitos.substr(digitos.size() - casas));
}

std::string NumeroDecimalTexto(std::string_view texto) {
  bool negativo = false;
  size_t i = 0;
  while (i < texto.size() && texto[i] == ' ') ++i;
  if (i < texto.size() && (texto[i] == '-' || texto[i] == '+')) negativo = texto[i++] == '-';
  const size_t ponto = texto.find_first_of(".,", i);
  std::string inteiro(texto.substr(i, ponto == std::string_view::npos ? std::string_view::npos : ponto - i));
  std::string fracao(ponto == std::string_view::npos ? std::string_view() : texto.substr(ponto + 1));
  for (const std::string* parte : {&inteiro, &fracao})
    for (char c : *parte)
      if (c < '0' || c > '9') return std::string(texto);  // not a plain decimal: shown as the client wrote it
  return JuntarNumero(negativo, inteiro, fracao);
}

std::string NumeroReal(double valor) { return Real(valor, 15); }

std::string NumeroReal(float valor) { return Real(valor, 7); }

std::string Data(const plataforma::DataHora& d) { return plataforma::FormatarDataCurta(d, plataforma::Regional()); }

std::string Hora(const plataforma::DataHora& d) {
  const std::string sep = plataforma::Regional().separadorHora;
  return DoisDigitos(d.hora) + sep + DoisDigitos(d.minuto) + sep + DoisDigitos(d.segundo);
}

std::string DataHora(const plataforma::DataHora& d) {
  if (d.hora == 0 && d.minuto == 0 && d.segundo == 0 && d.milissegundo == 0) return Data(d);
  return Data(d) + " " + Hora(d);
}

std::string Utf16ParaUtf8(const char16_t* texto, size_t unidades) {
  // Two passes: the exact size first, so that a long text is allocated once and holds no slack.
  const auto unidade = [texto](size_t i) -> char32_t { return texto[i]; };
  size_t tamanho = 0;
  PercorrerUtf16(unidades, unidade, 0xFFFD, [&](char32_t c) { tamanho += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; });
  std::string s;
  s.reserve(tamanho);
  PercorrerUtf16(unidades, unidade, 0xFFFD, [&](char32_t c) { AnexarUtf8(s, c); });
  return s;
}

}  // namespace kiv::db
