/*
 * Turns a finished HTTP exchange into UTF-8 reply text, or throws ErroHTTP. LerResposta first
 * rejects statuses of 300 or more other than 500, then rejects plain-text and HTML content types,
 * and only then hands the body to DecodificarResposta. DecodificarResposta takes the charset from
 * the Content-Type parameter, else from the XML declaration, and converts through the platform's
 * code-page helpers. TextoDaLinhaDeStatus extracts a status line's text, the kind of value
 * LerResposta takes as `textoStatus`, and TextoPadraoStatus stands in when that text is empty.
 */
#include "soap/RespostaHTTP.h"

#include <utility>

#include "comum/Texto.h"
#include "platform/PaginaCodigo.h"
#include "soap/ErroHTTP.h"

namespace kiv::soap {
namespace {

// Trims, drops one pair of matching single or double quotes, then trims again, so ` "utf-8" `
// gives utf-8; a lone or mismatched quote ('x") stays as it is.
std::string SemAspas(std::string_view v) {
  std::string s = Trim(v);
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
    s = s.substr(1, s.size() - 2);
  return Trim(s);
}

// The charset parameter of a Content-Type value, or "".
std::string CharsetDoTipo(std::string_view tipo) {
  // Each pass takes the text between one ';' and the next, or the end, as one parameter. For
  // `text/xml; charset="ISO-8859-1"` the parameter ` charset="ISO-8859-1"` has a name that trims
  // to charset, matched in any letter case, and its value comes back as ISO-8859-1. A type with no
  // ';' has no parameters and yields "".
  size_t inicio = tipo.find(';');
  while (inicio != std::string_view::npos) {
    const size_t fim = tipo.find(';', inicio + 1);
    // When no further ';' follows, the npos length takes the rest of the value as the last
    // parameter.
    const std::string_view parametro = tipo.substr(inicio + 1, fim == std::string_view::npos ? fim : fim - inicio - 1);
    const size_t igual = parametro.find('=');
    if (igual != std::string_view::npos && IgualSemCaso(Trim(parametro.substr(0, igual)), "charset"))
      return SemAspas(parametro.substr(igual + 1));
    // The next pass starts at the ';' just found; npos ends the loop after the last parameter.
    inicio = fim;
  }
  return {};
}

// The encoding of an XML declaration at the start of the bytes, or "".
std::string EncodingDaDeclaracao(std::string_view bytes) {
  // A UTF-8 byte order mark before the declaration is skipped.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (bytes.substr(0, 5) != "<?xml") return {};
  // The search stays inside the declaration: up to "?>", or to the end of the bytes when it never
  // closes.
  const std::string_view declaracao = bytes.substr(0, bytes.find("?>"));
  size_t p = declaracao.find("encoding");
  if (p == std::string_view::npos) return {};
  p = declaracao.find('=', p);
  if (p == std::string_view::npos) return {};
  // Blanks after '=' are skipped, and the value must open with a quote and run to the next quote
  // of the same kind, so encoding='latin1' gives latin1; an unquoted or unclosed value yields "".
  p = declaracao.find_first_not_of(" \t\r\n", p + 1);
  if (p == std::string_view::npos || (declaracao[p] != '"' && declaracao[p] != '\'')) return {};
  const size_t fim = declaracao.find(declaracao[p], p + 1);
  if (fim == std::string_view::npos) return {};
  return std::string(declaracao.substr(p + 1, fim - p - 1));
}

// Texts for the usual statuses, for a status line that carries none.
const char* TextoPadraoStatus(long codigo) {
  // Only these statuses have a text. Any other, such as 418, gets "", so LerResposta's message
  // starts " (418) - '".
  switch (codigo) {
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

}  // namespace

std::string DecodificarResposta(std::string_view bytes, std::string_view tipoConteudo) {
  std::string charset = CharsetDoTipo(tipoConteudo);
  if (charset.empty()) charset = EncodingDaDeclaracao(bytes);
  // "utf-8" and "utf8" in any letter case skip conversion and go to the validity check below.
  const bool utf8Declarado = IgualSemCaso(charset, "utf-8") || IgualSemCaso(charset, "utf8");
  if (!charset.empty() && !utf8Declarado) {
    if (auto texto = plataforma::DeCharset(bytes, charset)) return *std::move(texto);
    // An unknown charset name: read the bytes as if nothing was declared.
  }
  // Declared UTF-8 that is not valid UTF-8 comes from a server that writes its code page anyway.
  if (plataforma::Utf8Valido(bytes)) return std::string(bytes);
  // Bytes that are not valid UTF-8 are read from the ANSI code page. That covers nothing declared,
  // UTF-8 declared, or a charset DeCharset could not convert.
  return plataforma::DeAnsi(bytes);
}

// In "HTTP/1.1 404 Not Found" the first blank follows the version and the second the code, so the
// text is "Not Found". "HTTP/1.1 404", with no second blank, gives "".
std::string TextoDaLinhaDeStatus(std::string_view linha) {
  const size_t codigo = linha.find(' ');
  const size_t texto = codigo == std::string_view::npos ? codigo : linha.find(' ', codigo + 1);
  return texto == std::string_view::npos ? std::string() : Trim(linha.substr(texto + 1));
}

std::string LerResposta(long status, const std::string& textoStatus, const std::string& url,
                        const std::string& tipoConteudo, std::string_view corpo) {
  // A SOAP fault comes with 500 and is evaluated like any other reply.
  if (status >= 300 && status != 500) {
    const std::string texto = textoStatus.empty() ? TextoPadraoStatus(status) : textoStatus;
    throw ErroHTTP(texto + " (" + std::to_string(status) + ") - '" + url + "'");
  }
  // The whole Content-Type value is compared, so "text/html; charset=utf-8" does not match here
  // and is decoded like XML.
  if (IgualSemCaso(tipoConteudo, "text/plain") || IgualSemCaso(tipoConteudo, "text/html"))
    throw ErroHTTP("Received content of invalid Content-Type setting: " + tipoConteudo + " - SOAP expects \"text/xml\"");
  return DecodificarResposta(corpo, tipoConteudo);
}

}  // namespace kiv::soap
