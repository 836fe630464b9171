#include "soap/HTTPReqResp.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "comum/Limites.h"
#include "comum/Texto.h"
#include "platform/Sinais.h"
#include "soap/Canal.h"
#include "soap/Curl.h"

namespace kiv::soap {
namespace {

// How long a wait for the network lasts before the run looks at its own business again (the
// register's pending writes); a stop signal wakes the wait at once.
constexpr int kEsperaMs = 250;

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
    auto canal = std::make_unique<Canal>(idadeConexao);
    AplicarLimites(canal->curl.get());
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
    canal.Liberar();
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
  canal.Preparar(std::move(requisicao), e.url);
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
