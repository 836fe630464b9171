/*
 * Implements the text helpers over UTF-8 bytes. Searches return byte offsets, and Posicao,
 * OffsetDoCaractere and Copia turn those into 1-based character positions by counting the bytes
 * that are not continuation bytes. Achar and AcharSemCaso share Buscar, which with SSE2 sifts
 * candidate positions sixteen at a time before comparing each one fully, then scans the rest byte
 * by byte. Case folding touches ASCII letters only, so the bytes of multi-byte characters always
 * compare exactly.
 */
#include "comum/Texto.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace kiv {
namespace {

char Maiuscula(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char Minuscula(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// substr clips at the text's end, so a piece shorter than procurado simply compares unequal; i
// must not exceed the size.
bool IgualEm(std::string_view texto, size_t i, std::string_view procurado, bool semCaso) {
  const std::string_view trecho = texto.substr(i, procurado.size());
  return semCaso ? IgualSemCaso(trecho, procurado) : trecho == procurado;
}

// The search behind Achar and AcharSemCaso.
size_t Buscar(std::string_view texto, std::string_view procurado, size_t inicio, bool semCaso) {
  const size_t n = texto.size(), m = procurado.size();
  // Mirrors std::string_view::find: Achar("abc", "", 3) is 3, and with inicio 4 the result is
  // npos.
  if (m == 0) return inicio <= n ? inicio : std::string_view::npos;
  // Ruling out inicio > n first means n - inicio cannot wrap around.
  if (inicio > n || n - inicio < m) return std::string_view::npos;
  size_t i = inicio;
#if defined(__SSE2__)
  // A position is a candidate when its byte is the first of `procurado` and the byte m - 1 further
  // on is the last (either case of a letter when case is ignored); only candidates are compared.
  const char primeiro = procurado.front(), ultimo = procurado.back();
  const auto byte = [](char c) { return _mm_set1_epi8(c); };
  // Without semCaso, p1 and p2 (and u1 and u2) are the same byte, so the ORs below change nothing.
  const __m128i p1 = byte(semCaso ? Minuscula(primeiro) : primeiro), p2 = byte(semCaso ? Maiuscula(primeiro) : primeiro);
  const __m128i u1 = byte(semCaso ? Minuscula(ultimo) : ultimo), u2 = byte(semCaso ? Maiuscula(ultimo) : ultimo);
  const char* d = texto.data();
  // Both 16-byte loads, at i and at i + m - 1, must stay inside the text: with n = 40 and m = 5,
  // blocks start at 0 and 16 (16 + 4 + 16 = 36), and the scan below takes over from 32.
  for (; i + m - 1 + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + m - 1));
    const __m128i ea = _mm_or_si128(_mm_cmpeq_epi8(a, p1), _mm_cmpeq_epi8(a, p2));
    const __m128i eb = _mm_or_si128(_mm_cmpeq_epi8(b, u1), _mm_cmpeq_epi8(b, u2));
    // Bit k is set where position i + k is a candidate; mascara &= mascara - 1 clears the lowest
    // set bit, so candidates are tried left to right and the first match is the leftmost.
    for (unsigned mascara = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(ea, eb))); mascara != 0;
         mascara &= mascara - 1) {
      const size_t c = i + static_cast<size_t>(std::countr_zero(mascara));
      if (IgualEm(texto, c, procurado, semCaso)) return c;
    }
  }
#endif
  // Covers the positions the blocks left over, or the whole text without SSE2.
  for (; i + m <= n; ++i)
    if (IgualEm(texto, i, procurado, semCaso)) return i;
  return std::string_view::npos;
}

bool Continuacao(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string Trim(std::string_view s) {
  size_t i = 0, j = s.size();
  while (i < j && static_cast<unsigned char>(s[i]) <= ' ') ++i;
  while (j > i && static_cast<unsigned char>(s[j - 1]) <= ' ') --j;
  return std::string(s.substr(i, j - i));
}

std::string MaiusculasAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Maiuscula(c);
  return r;
}

bool IgualSemCaso(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Maiuscula(x) == Maiuscula(y); });
}

size_t Achar(std::string_view texto, std::string_view procurado, size_t inicio) {
  return Buscar(texto, procurado, inicio, false);
}

size_t AcharSemCaso(std::string_view texto, std::string_view procurado, size_t inicio) {
  return Buscar(texto, procurado, inicio, true);
}

std::string SubstituirTodos(std::string_view texto, std::string_view de, std::string_view para, bool ignorarCaso) {
  // An empty de would match at every position, so the text is returned unchanged.
  if (de.empty()) return std::string(texto);
  std::string r;
  r.reserve(texto.size());
  size_t i = 0;
  for (;;) {
    const size_t p = ignorarCaso ? AcharSemCaso(texto, de, i) : Achar(texto, de, i);
    if (p == std::string_view::npos) break;
    r.append(texto.substr(i, p - i));
    r.append(para);
    // The search goes on after the replaced text, so no replacement is ever rescanned: "aaa" with
    // de "aa" is replaced once, and Aspas's doubled quotes are not doubled again.
    i = p + de.size();
  }
  r.append(texto.substr(i));
  return r;
}

size_t ContaCaracteres(std::string_view s) {
  // Characters are the bytes that are not continuation bytes (10xxxxxx), counted eight at a time.
  size_t continuacoes = 0;
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t x;
    std::memcpy(&x, s.data() + i, sizeof x);
    const uint64_t altos = x & 0x8080808080808080ULL;
    // Shifting left by one moves each byte's bit 6 into bit 7, so a bit that survives marks a byte
    // of the form 10xxxxxx. For "é" (C3 A9), only A9 counts, giving 2 - 1 = 1 character.
    if (altos != 0) continuacoes += static_cast<size_t>(std::popcount(altos & ~(x << 1)));
  }
  for (; i < s.size(); ++i) continuacoes += Continuacao(s[i]);
  return s.size() - continuacoes;
}

size_t Posicao(std::string_view procurado, std::string_view texto) {
  if (procurado.empty()) return 0;
  const size_t p = Achar(texto, procurado);
  if (p == std::string_view::npos) return 0;
  // For "o" in "ção", the byte offset is 4, which covers 2 characters, so the position is 3.
  return ContaCaracteres(texto.substr(0, p)) + 1;
}

size_t OffsetDoCaractere(std::string_view texto, size_t p) {
  if (p <= 1) return 0;
  size_t contados = 0;
  for (size_t i = 0; i < texto.size(); ++i) {
    if (!Continuacao(texto[i])) {
      // Stops at the lead byte of character p. For "ção" with p = 3, the lead bytes at 0 and 2 are
      // passed, and 4 is returned.
      if (contados == p - 1) return i;
      ++contados;
    }
  }
  return texto.size();
}

void AnexarUtf8(std::string& s, char32_t c) {
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    // U+00E9: 0xE9 >> 6 is 3, giving C3, and 0xE9 & 0x3F is 0x29, giving A9.
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string DoisDigitos(int n) {
  std::string s = std::to_string(n);
  // A negative digit keeps its sign and gets no zero: -5 stays "-5".
  return s.size() < 2 ? "0" + s : s;
}

// O'Brien becomes 'O''Brien'.
std::string Aspas(std::string_view s) { return "'" + SubstituirTodos(s, "'", "''", false) + "'"; }

std::string Copia(std::string_view texto, long long p, long long n) {
  if (p < 1) p = 1;
  if (n <= 0) return {};
  const size_t inicio = OffsetDoCaractere(texto, static_cast<size_t>(p));
  // A start past the text's last character yields "".
  if (inicio >= texto.size()) return {};
  size_t fim = inicio;
  long long contados = 0;
  while (fim < texto.size()) {
    if (!Continuacao(texto[fim])) {
      // Stops at the lead byte of character n + 1, so the last character keeps its continuation
      // bytes: Copia("ação", 2, 2) starts at byte 1, stops at byte 5, and gives "çã".
      if (contados == n) break;
      ++contados;
    }
    ++fim;
  }
  return std::string(texto.substr(inicio, fim - inicio));
}

}  // namespace kiv
