#include "soap/HTTPReqResp.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "comum/Limites.h"
#include "comum/Texto.h"
#include "platform/PaginaCodigo.h"
#include "platform/Sinais.h"

namespace kiv::soap {
namespace {

// A reply larger than this is refused rather than held in memory.
constexpr size_t kMaximoResposta = size_t{64} << 20;

// How long a wait for the network lasts before the run looks at its own business again (the
// register's pending writes); a stop signal wakes the wait at once.
constexpr int kEsperaMs = 250;

struct LiberaCurl {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct LiberaMulti {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct LiberaLista {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Curl = std::unique_ptr<CURL, LiberaCurl>;
using Multi = std::unique_ptr<CURLM, LiberaMulti>;
using ListaCabecalhos = std::unique_ptr<curl_slist, LiberaLista>;

template <typename T>
void Definir(CURL* c, CURLoption opcao, T valor) {
  const CURLcode r = curl_easy_setopt(c, opcao, valor);
  if (r != CURLE_OK) throw ErroHTTP(curl_easy_strerror(r));
}

std::string SemAspas(std::string_view v) {
  std::string s = Trim(v);
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
    s = s.substr(1, s.size() - 2);
  return Trim(s);
}

// The charset parameter of a Content-Type value, or "".
std::string CharsetDoTipo(std::string_view tipo) {
  size_t inicio = tipo.find(';');
  while (inicio != std::string_view::npos) {
    const size_t fim = tipo.find(';', inicio + 1);
    const std::string_view parametro = tipo.substr(inicio + 1, fim == std::string_view::npos ? fim : fim - inicio - 1);
    const size_t igual = parametro.find('=');
    if (igual != std::string_view::npos && IgualSemCaso(Trim(parametro.substr(0, igual)), "charset"))
      return SemAspas(parametro.substr(igual + 1));
    inicio = fim;
  }
  return {};
}

// The encoding of an XML declaration at the start of the bytes, or "".
std::string EncodingDaDeclaracao(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (bytes.substr(0, 5) != "<?xml") return {};
  const std::string_view declaracao = bytes.substr(0, bytes.find("?>"));
  size_t p = declaracao.find("encoding");
  if (p == std::string_view::npos) return {};
  p = declaracao.find('=', p);
  if (p == std::string_view::npos) return {};
  p = declaracao.find_first_not_of(" \t\r\n", p + 1);
  if (p == std::string_view::npos || (declaracao[p] != '"' && declaracao[p] != '\'')) return {};
  const size_t fim = declaracao.find(declaracao[p], p + 1);
  if (fim == std::string_view::npos) return {};
  return std::string(declaracao.substr(p + 1, fim - p - 1));
}

// Texts for the usual statuses, for a status line that carries none.
const char* TextoPadraoStatus(long codigo) {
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

void IniciarCurl() {
  static std::once_flag feito;
  std::call_once(feito, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw ErroHTTP("libcurl could not be initialised");
  });
}

std::string DecodificarResposta(std::string_view bytes, std::string_view tipoConteudo) {
  std::string charset = CharsetDoTipo(tipoConteudo);
  if (charset.empty()) charset = EncodingDaDeclaracao(bytes);
  const bool utf8Declarado = IgualSemCaso(charset, "utf-8") || IgualSemCaso(charset, "utf8");
  if (!charset.empty() && !utf8Declarado) {
    if (auto texto = plataforma::DeCharset(bytes, charset)) return *std::move(texto);
    // An unknown charset name: read the bytes as if nothing was declared.
  }
  // Declared UTF-8 that is not valid UTF-8 comes from a server that writes its code page anyway.
  if (plataforma::Utf8Valido(bytes)) return std::string(bytes);
  return plataforma::DeAnsi(bytes);
}

namespace {

// One easy handle and the exchange it carries: a channel of its own, so that several exchanges
// can be in flight at once over the multi handle's kept-alive connections.
struct Canal {
  Curl curl;
  char erro[CURL_ERROR_SIZE] = {};
  std::string requisicao;  // owned while libcurl reads it
  std::string_view restante;
  std::string resposta;
  std::string textoStatus;
  std::string url;
  bool excedeu = false;
  bool ocupado = false;
  THTTPReqResp::Ticket ticket = 0;
  std::string certificado;  // the certificate setting its handle carries ("": libcurl's defaults)

  // libcurl reads the body through this function and cannot rewind it: when a kept-alive
  // connection dies after the request went out, libcurl's own retry fails instead of posting the
  // document a second time.
  static size_t Ler(char* destino, size_t tamanho, size_t n, void* usuario) {
    auto* c = static_cast<Canal*>(usuario);
    const size_t quanto = std::min(tamanho * n, c->restante.size());
    std::memcpy(destino, c->restante.data(), quanto);
    c->restante.remove_prefix(quanto);
    return quanto;
  }

  static size_t Escrever(char* dados, size_t, size_t n, void* usuario) {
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
  static size_t Cabecalho(char* dados, size_t, size_t n, void* usuario) {
    auto* c = static_cast<Canal*>(usuario);
    const std::string_view linha(dados, n);
    if (linha.substr(0, 5) == "HTTP/") {
      const size_t codigo = linha.find(' ');
      const size_t texto = codigo == std::string_view::npos ? codigo : linha.find(' ', codigo + 1);
      c->textoStatus = texto == std::string_view::npos ? std::string() : Trim(linha.substr(texto + 1));
    }
    return n;
  }

  // The reply as UTF-8 text, or the exchange's failure.
  std::string Resultado(CURLcode r) {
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
    // A SOAP fault comes with 500 and is evaluated like any other reply.
    if (status >= 300 && status != 500) {
      const std::string texto = textoStatus.empty() ? TextoPadraoStatus(status) : textoStatus;
      throw ErroHTTP(texto + " (" + std::to_string(status) + ") - '" + url + "'");
    }
    char* tipo = nullptr;
    curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &tipo);
    const std::string tipoConteudo = tipo ? tipo : "";
    if (IgualSemCaso(tipoConteudo, "text/plain") || IgualSemCaso(tipoConteudo, "text/html"))
      throw ErroHTTP("Received content of invalid Content-Type setting: " + tipoConteudo + " - SOAP expects \"text/xml\"");
    return DecodificarResposta(resposta, tipoConteudo);
  }
};

}  // namespace

namespace {

// Whether an exchange that ended with `r` failed before any connection to the service existed.
bool SemConexao(CURL* c, CURLcode r) {
  switch (r) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return true;
    case CURLE_OPERATION_TIMEDOUT: {
      // A time-out while connecting: the connection was never made.
      curl_off_t conectado = 0;
      return curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &conectado) == CURLE_OK && conectado == 0;
    }
    default:
      return false;
  }
}

}  // namespace

struct THTTPReqResp::Estado {
  Multi multi;  // before the channels, so it is cleaned up after their handles
  std::vector<std::unique_ptr<Canal>> canais;
  size_t simultaneas = 1;
  ListaCabecalhos cabecalhos;
  std::string url;
  std::string acao;
  bool ignorarCertificado = false;
  std::string certificado;
  std::function<void()> aoEsperar;
  std::chrono::milliseconds limiteConexao{}, limiteSemProgresso{}, limiteTotal{};
  std::chrono::seconds idadeConexao{};
  Ticket proximo = 1;
  std::vector<Concluida> concluidas;  // ended, not yet handed out

  ~Estado() {
    for (auto& c : canais)
      if (c->ocupado) curl_multi_remove_handle(multi.get(), c->curl.get());
  }

  void MontarCabecalhos() {
    curl_slist* lista = nullptr;
    for (const std::string& c : {std::string("Content-Type: text/xml; charset=\"utf-8\""),
                                 "SOAPAction: \"" + acao + "\"",
                                 // Without this libcurl sends "Expect: 100-continue" for larger
                                 // bodies and many servers let it wait a second for the go-ahead.
                                 std::string("Expect:")}) {
      curl_slist* nova = curl_slist_append(lista, c.c_str());
      if (!nova) {
        curl_slist_free_all(lista);
        throw std::bad_alloc();
      }
      lista = nova;
    }
    cabecalhos.reset(lista);
  }

  void AplicarLimites(CURL* c) {
    Definir(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limiteConexao.count()));
    Definir(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limiteTotal.count()));
    // "No progress": below one byte per second for the whole period.
    const long segundos = std::max<long>(1, static_cast<long>((limiteSemProgresso.count() + 999) / 1000));
    Definir(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    Definir(c, CURLOPT_LOW_SPEED_TIME, segundos);
  }

  Canal& NovoCanal() {
    auto canal = std::make_unique<Canal>();
    canal->curl.reset(curl_easy_init());
    if (!canal->curl) throw ErroHTTP("libcurl could not create a handle");
    CURL* c = canal->curl.get();
    Definir(c, CURLOPT_PRIVATE, canal.get());
    Definir(c, CURLOPT_ERRORBUFFER, canal->erro);
    Definir(c, CURLOPT_NOSIGNAL, 1L);
    Definir(c, CURLOPT_PROTOCOLS_STR, "http,https");
    Definir(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    Definir(c, CURLOPT_TCP_NODELAY, 1L);
    Definir(c, CURLOPT_TCP_KEEPALIVE, 1L);
    Definir(c, CURLOPT_USERAGENT, "KIVXmlVW");
    Definir(c, CURLOPT_POST, 1L);
    Definir(c, CURLOPT_READFUNCTION, &Canal::Ler);
    Definir(c, CURLOPT_READDATA, canal.get());
    Definir(c, CURLOPT_MAXAGE_CONN, static_cast<long>(idadeConexao.count()));
    Definir(c, CURLOPT_WRITEFUNCTION, &Canal::Escrever);
    Definir(c, CURLOPT_WRITEDATA, canal.get());
    Definir(c, CURLOPT_HEADERFUNCTION, &Canal::Cabecalho);
    Definir(c, CURLOPT_HEADERDATA, canal.get());
    // Proxies: with no CURLOPT_PROXY, libcurl reads http_proxy, https_proxy, all_proxy, no_proxy.
    AplicarLimites(c);
    canais.push_back(std::move(canal));
    return *canais.back();
  }

  Canal& CanalLivre() {
    for (auto& c : canais)
      if (!c->ocupado) return *c;
    if (canais.size() >= simultaneas) throw ErroHTTP("no free channel for another exchange");
    return NovoCanal();
  }

  // Hands the exchanges libcurl reports as ended over to `concluidas`.
  void Recolher() {
    int restantes = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &restantes)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Canal* canal = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &canal);
      const CURLcode r = msg->data.result;
      curl_multi_remove_handle(multi.get(), msg->easy_handle);
      const bool semConexao = SemConexao(msg->easy_handle, r);
      Terminar(*canal, [&] { return canal->Resultado(r); });
      concluidas.back().semConexao = semConexao;
    }
  }

  template <class F>
  void Terminar(Canal& canal, F&& resultado) {
    Concluida fim;
    fim.ticket = canal.ticket;
    try {
      fim.resposta = resultado();
    } catch (const std::exception& e) {
      fim.falha = e.what();
      fim.falhou = true;
    }
    canal.ocupado = false;
    canal.requisicao = std::string();
    canal.resposta = std::string();
    concluidas.push_back(std::move(fim));
  }

  // A second stop signal: the exchanges in flight are not waited for.
  void Abortar(const std::string& motivo) {
    for (auto& c : canais) {
      if (!c->ocupado) continue;
      curl_multi_remove_handle(multi.get(), c->curl.get());
      Terminar(*c, [&]() -> std::string { throw ErroHTTP(motivo); });
    }
  }
};

THTTPReqResp::THTTPReqResp() : estado_(std::make_unique<Estado>()) {
  IniciarCurl();
  estado_->multi.reset(curl_multi_init());
  if (!estado_->multi) throw ErroHTTP("libcurl could not create a handle");
  const Limites& limites = LimitesAtuais();
  SetLimites(limites.conexao, limites.semProgresso, limites.totalTroca);
  estado_->idadeConexao = limites.idadeConexao;
  estado_->MontarCabecalhos();
}

THTTPReqResp::~THTTPReqResp() = default;

void THTTPReqResp::SetURL(const std::string& url) {
  if (!url.empty()) {
    const size_t separador = url.find("://");
    const std::string_view esquema = std::string_view(url).substr(0, separador);
    if (separador == std::string::npos || !(IgualSemCaso(esquema, "http") || IgualSemCaso(esquema, "https")))
      throw ErroHTTP("Invalid url '" + url + "' - only supports 'http' and 'https' schemes");
  }
  estado_->url = url;
}

const std::string& THTTPReqResp::URL() const { return estado_->url; }

void THTTPReqResp::SetSoapAction(const std::string& acao) {
  if (acao == estado_->acao) return;
  estado_->acao = acao;
  estado_->MontarCabecalhos();
}

void THTTPReqResp::SetIgnorarErrosCertificado(bool ignorar) { estado_->ignorarCertificado = ignorar; }

void THTTPReqResp::SetCertificado(const std::string& certificado) { estado_->certificado = certificado; }

void THTTPReqResp::SetAoEsperar(std::function<void()> aoEsperar) { estado_->aoEsperar = std::move(aoEsperar); }

void THTTPReqResp::SetLimites(std::chrono::milliseconds conexao, std::chrono::milliseconds semProgresso,
                              std::chrono::milliseconds total) {
  Estado& e = *estado_;
  e.limiteConexao = conexao;
  e.limiteSemProgresso = semProgresso;
  e.limiteTotal = total;
  for (auto& c : e.canais) e.AplicarLimites(c->curl.get());
}

void THTTPReqResp::SetSimultaneas(size_t n) { estado_->simultaneas = std::max<size_t>(1, n); }

size_t THTTPReqResp::Simultaneas() const { return estado_->simultaneas; }

size_t THTTPReqResp::EmCurso() const {
  size_t n = 0;
  for (const auto& c : estado_->canais) n += c->ocupado;
  return n;
}

THTTPReqResp::Ticket THTTPReqResp::Iniciar(std::string requisicao) {
  Estado& e = *estado_;
  Canal& canal = e.CanalLivre();
  CURL* c = canal.curl.get();
  // A certificate setting turns the check on; without one, certificate errors are ignored as
  // the run asks.
  const bool conferir = !e.certificado.empty() || !e.ignorarCertificado;
  Definir(c, CURLOPT_SSL_VERIFYPEER, conferir ? 1L : 0L);
  Definir(c, CURLOPT_SSL_VERIFYHOST, conferir ? 2L : 0L);
  Definir(c, CURLOPT_PROXY_SSL_VERIFYPEER, conferir ? 1L : 0L);
  Definir(c, CURLOPT_PROXY_SSL_VERIFYHOST, conferir ? 2L : 0L);
  if (canal.certificado != e.certificado) {
    const bool arquivo = !e.certificado.empty() && e.certificado != kCertificadoSistema;
    if (arquivo) {
      // The file alone: no system folder of authorities beside it, or any authority's
      // certificate for the host would pass.
      Definir(c, CURLOPT_CAINFO, e.certificado.c_str());
      Definir(c, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    } else {
      // Back to libcurl's own defaults, the system's authorities.
      char* padrao = nullptr;
      curl_easy_getinfo(c, CURLINFO_CAINFO, &padrao);
      Definir(c, CURLOPT_CAINFO, static_cast<const char*>(padrao));
      padrao = nullptr;
      curl_easy_getinfo(c, CURLINFO_CAPATH, &padrao);
      Definir(c, CURLOPT_CAPATH, static_cast<const char*>(padrao));
    }
    canal.certificado = e.certificado;
  }
  Definir(c, CURLOPT_URL, e.url.c_str());
  Definir(c, CURLOPT_HTTPHEADER, e.cabecalhos.get());
  Definir(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(requisicao.size()));
  canal.erro[0] = '\0';
  canal.resposta.clear();
  canal.textoStatus.clear();
  canal.excedeu = false;
  canal.url = e.url;
  canal.requisicao = std::move(requisicao);
  canal.restante = canal.requisicao;
  const CURLMcode adicionado = curl_multi_add_handle(e.multi.get(), c);
  if (adicionado != CURLM_OK) throw ErroHTTP(curl_multi_strerror(adicionado));
  canal.ocupado = true;
  canal.ticket = e.proximo++;
  // The request goes out now; the caller can prepare the next one while the answer is awaited.
  int ativas = 0;
  const CURLMcode mc = curl_multi_perform(e.multi.get(), &ativas);
  if (mc != CURLM_OK) throw ErroHTTP(curl_multi_strerror(mc));
  e.Recolher();
  return canal.ticket;
}

std::vector<THTTPReqResp::Concluida> THTTPReqResp::Aguardar(bool bloquear) {
  Estado& e = *estado_;
  for (;;) {
    int ativas = 0;
    const CURLMcode mc = curl_multi_perform(e.multi.get(), &ativas);
    if (mc != CURLM_OK) throw ErroHTTP(curl_multi_strerror(mc));
    e.Recolher();
    if (plataforma::SinaisDeParadaRecebidos() >= 2)
      e.Abortar("Transmissão interrompida pelo sinal " + plataforma::NomeDoSinal(plataforma::SinalDeParada()));
    if (!e.concluidas.empty() || !bloquear || ativas == 0) return std::exchange(e.concluidas, {});
    if (e.aoEsperar) e.aoEsperar();
    curl_waitfd aviso{};
    const int descritorDoAviso = plataforma::DescritorDeAvisoDeParada();
    const bool comAviso = descritorDoAviso >= 0;
    aviso.fd = static_cast<curl_socket_t>(descritorDoAviso);
    aviso.events = CURL_WAIT_POLLIN;
    const CURLMcode espera = curl_multi_poll(e.multi.get(), comAviso ? &aviso : nullptr, comAviso ? 1 : 0, kEsperaMs, nullptr);
    if (espera != CURLM_OK) throw ErroHTTP(curl_multi_strerror(espera));
    if (comAviso && aviso.revents) plataforma::AvisoLido();
  }
}

THTTPReqResp::Concluida THTTPReqResp::Esperar(Ticket ticket) {
  std::optional<Concluida> minha;
  std::vector<Concluida> outras;
  while (!minha) {
    for (auto& c : Aguardar(true)) {
      if (c.ticket == ticket)
        minha = std::move(c);
      else
        outras.push_back(std::move(c));
    }
  }
  // The other exchanges that ended meanwhile are handed out by the next Aguardar.
  for (auto& c : outras) estado_->concluidas.push_back(std::move(c));
  return std::move(*minha);
}

}  // namespace kiv::soap
