#include "soap/Canal.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "soap/RespostaHTTP.h"

namespace kiv::soap {

Canal::Canal(std::chrono::seconds idadeConexao) : curl(curl_easy_init()) {
  if (!curl) throw ErroHTTP("libcurl could not create a handle");
  CURL* c = curl.get();
  Definir(c, CURLOPT_PRIVATE, this);
  Definir(c, CURLOPT_ERRORBUFFER, erro);
  Definir(c, CURLOPT_NOSIGNAL, 1L);
  Definir(c, CURLOPT_PROTOCOLS_STR, "http,https");
  Definir(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  Definir(c, CURLOPT_TCP_NODELAY, 1L);
  Definir(c, CURLOPT_TCP_KEEPALIVE, 1L);
  Definir(c, CURLOPT_USERAGENT, "KIVXmlVW");
  Definir(c, CURLOPT_POST, 1L);
  Definir(c, CURLOPT_READFUNCTION, &Canal::Ler);
  Definir(c, CURLOPT_READDATA, this);
  Definir(c, CURLOPT_MAXAGE_CONN, static_cast<long>(idadeConexao.count()));
  Definir(c, CURLOPT_WRITEFUNCTION, &Canal::Escrever);
  Definir(c, CURLOPT_WRITEDATA, this);
  Definir(c, CURLOPT_HEADERFUNCTION, &Canal::Cabecalho);
  Definir(c, CURLOPT_HEADERDATA, this);
  // Proxies: with no CURLOPT_PROXY, libcurl reads http_proxy, https_proxy, all_proxy, no_proxy.
}

void Canal::Preparar(std::string texto, const std::string& endereco) {
  erro[0] = '\0';
  resposta.clear();
  textoStatus.clear();
  excedeu = false;
  url = endereco;
  requisicao = std::move(texto);
  restante = requisicao;
}

void Canal::Liberar() {
  ocupado = false;
  requisicao = std::string();
  resposta = std::string();
}

// libcurl reads the body through this function and cannot rewind it: when a kept-alive
// connection dies after the request went out, libcurl's own retry fails instead of posting the
// document a second time.
size_t Canal::Ler(char* destino, size_t tamanho, size_t n, void* usuario) {
  auto* c = static_cast<Canal*>(usuario);
  const size_t quanto = std::min(tamanho * n, c->restante.size());
  std::memcpy(destino, c->restante.data(), quanto);
  c->restante.remove_prefix(quanto);
  return quanto;
}

size_t Canal::Escrever(char* dados, size_t, size_t n, void* usuario) {
  auto* c = static_cast<Canal*>(usuario);
  if (c->resposta.size() + n > kMaximoResposta) {
    c->excedeu = true;
    return 0;
  }
  c->resposta.append(dados, n);
  return n;
}

// Keeps the text of the last status line ("HTTP/1.1 404 Not Found"), so an interim
// "100 Continue" does not hide the final one.
size_t Canal::Cabecalho(char* dados, size_t, size_t n, void* usuario) {
  auto* c = static_cast<Canal*>(usuario);
  const std::string_view linha(dados, n);
  if (linha.substr(0, 5) == "HTTP/") c->textoStatus = TextoDaLinhaDeStatus(linha);
  return n;
}

std::string Canal::Resultado(CURLcode r) {
  CURL* c = curl.get();
  if (r != CURLE_OK) {
    if (excedeu) throw ErroHTTP("Reply larger than " + std::to_string(kMaximoResposta) + " bytes");
    // libcurl tried to post again on a new connection because the kept-alive one died after
    // the request went out; it could not rewind the body, so nothing was sent twice. What the
    // server did is what it does on a new connection: it closed without a reply.
    if (r == CURLE_SEND_FAIL_REWIND) throw ErroHTTP("Empty reply from server");
    throw ErroHTTP(erro[0] ? erro : curl_easy_strerror(r));
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  char* tipo = nullptr;
  curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &tipo);
  return LerResposta(status, textoStatus, url, tipo ? tipo : "", resposta);
}

}  // namespace kiv::soap
