#include "soap/MotivoRecusa.h"

#include <array>
#include <optional>

#include "comum/Texto.h"
#include "nfe/Tags.h"

namespace kiv::soap {
namespace {

constexpr std::string_view kFimDeNome = " \t\r\n/>";

bool Igual(std::string_view a, std::string_view b, bool ignorarCaso) {
  return ignorarCaso ? IgualSemCaso(a, b) : a == b;
}

// The local part of a qualified name ("soap:Text" gives "Text").
std::string_view Local(std::string_view nome) {
  const size_t dp = nome.find(':');
  return dp == std::string_view::npos ? nome : nome.substr(dp + 1);
}

// The content of the first element whose local name is `nome`, whatever its prefix: from the end
// of its start tag to the first end tag of that local name. Absent when there is no such element
// or it is never closed; empty for <nome/>.
std::optional<std::string_view> Conteudo(std::string_view texto, std::string_view nome, bool ignorarCaso) {
  for (size_t p = texto.find('<'); p != std::string_view::npos; p = texto.find('<', p + 1)) {
    const size_t fimNome = texto.find_first_of(kFimDeNome, p + 1);
    if (fimNome == std::string_view::npos) return std::nullopt;
    if (!Igual(Local(texto.substr(p + 1, fimNome - p - 1)), nome, ignorarCaso)) continue;
    const size_t fimTag = texto.find('>', fimNome);
    if (fimTag == std::string_view::npos) return std::nullopt;
    if (texto[fimTag - 1] == '/') return std::string_view();
    const size_t inicio = fimTag + 1;
    for (size_t f = texto.find("</", inicio); f != std::string_view::npos; f = texto.find("</", f + 2)) {
      const size_t fim = texto.find_first_of(" \t\r\n>", f + 2);
      if (fim == std::string_view::npos) break;
      if (Igual(Local(texto.substr(f + 2, fim - f - 2)), nome, ignorarCaso)) return texto.substr(inicio, f - inicio);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// HTML's names for U+00A0 to U+00FF, in order, and a few more an error page uses.
constexpr std::array<std::string_view, 96> kLatin1 = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};
struct Nomeada {
  std::string_view nome;
  char32_t cp;
};
constexpr Nomeada kOutras[] = {{"amp", '&'},       {"lt", '<'},         {"gt", '>'},         {"quot", '"'},
                               {"apos", '\''},     {"ndash", 0x2013},   {"mdash", 0x2014},   {"lsquo", 0x2018},
                               {"rsquo", 0x2019},  {"ldquo", 0x201C},   {"rdquo", 0x201D},   {"bull", 0x2022},
                               {"hellip", 0x2026}, {"euro", 0x20AC},    {"trade", 0x2122}};

// The character an entity's name stands for ("#233", "#xE9", "eacute"); absent when unknown.
std::optional<char32_t> Entidade(std::string_view nome) {
  if (nome.size() > 1 && nome[0] == '#') {
    const bool hex = nome[1] == 'x' || nome[1] == 'X';
    const std::string_view digitos = nome.substr(hex ? 2 : 1);
    if (digitos.empty() || digitos.size() > 8) return std::nullopt;
    char32_t cp = 0;
    for (const char c : digitos) {
      int v;
      if (c >= '0' && c <= '9') v = c - '0';
      else if (hex && c >= 'a' && c <= 'f') v = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F') v = c - 'A' + 10;
      else return std::nullopt;
      cp = cp * (hex ? 16 : 10) + v;
    }
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    return cp;
  }
  for (size_t i = 0; i < kLatin1.size(); ++i)
    if (kLatin1[i] == nome) return static_cast<char32_t>(0xA0 + i);
  for (const auto& o : kOutras)
    if (o.nome == nome) return o.cp;
  return std::nullopt;
}

// The text of an element's content as a person reads it: markup left out, character data kept as
// it stands, entities decoded, every run of blanks, line breaks and control characters one blank,
// no blank around it, at most kMaximoMotivo characters.
std::string TextoLegivel(std::string_view conteudo) {
  std::string texto;
  for (size_t i = 0; i < conteudo.size();) {
    const char c = conteudo[i];
    if (c == '<') {
      if (conteudo.substr(i, 9) == "<![CDATA[") {
        const size_t fim = conteudo.find("]]>", i + 9);
        const size_t ate = fim == std::string_view::npos ? conteudo.size() : fim;
        texto.append(conteudo.substr(i + 9, ate - i - 9));
        i = fim == std::string_view::npos ? ate : fim + 3;
      } else if (conteudo.substr(i, 4) == "<!--") {
        const size_t fim = conteudo.find("-->", i + 4);
        i = fim == std::string_view::npos ? conteudo.size() : fim + 3;
      } else {
        const size_t fim = conteudo.find('>', i);
        i = fim == std::string_view::npos ? conteudo.size() : fim + 1;
      }
      continue;
    }
    if (c == '&') {
      const size_t fim = conteudo.find(';', i + 1);
      if (fim != std::string_view::npos && fim - i <= 12) {
        if (const auto cp = Entidade(conteudo.substr(i + 1, fim - i - 1))) {
          AnexarUtf8(texto, *cp);
          i = fim + 1;
          continue;
        }
      }
    }
    texto += c;
    ++i;
  }

  std::string limpo;
  limpo.reserve(texto.size());
  bool branco = false;
  for (const char c : texto) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) {
      branco = !limpo.empty();
      continue;
    }
    if (branco) limpo += ' ';
    branco = false;
    limpo += c;
  }
  return Copia(limpo, 1, kMaximoMotivo);
}

}  // namespace

std::string MotivoRecusa(std::string_view resposta) {
  if (!nfe::ValorTag(resposta, "MsgRetorno", true).empty()) return nfe::ValorTag(resposta, "MsgRetorno", false);
  if (const auto razao = Conteudo(resposta, "Reason", false)) {
    const auto texto = Conteudo(*razao, "Text", false);
    return TextoLegivel(texto ? *texto : *razao);
  }
  if (const auto falha = Conteudo(resposta, "faultstring", false)) return TextoLegivel(*falha);
  if (const auto titulo = Conteudo(resposta, "title", true)) return TextoLegivel(*titulo);
  return {};
}

}  // namespace kiv::soap
