#pragma once
// HTTPReqResp: the one HTTP client of a run (one reused libcurl handle, so the connection to the
// web service stays alive from one delivery to the next). The transport lives here and in
// Canal/Curl, what a reply means in RespostaHTTP. The delivery of one document
// (TdmKIVVW::TransmitirNFe) stays in src/run: it logs through the run's vocabulary and records
// acceptances in the run's register, neither of which this layer may see.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "soap/ErroHTTP.h"

namespace kiv::soap {

// The value of Destino/Soap/Certificado that trusts the system's authorities.
inline constexpr const char* kCertificadoSistema = "sistema";

class THTTPReqResp {
 public:
  THTTPReqResp();
  ~THTTPReqResp();
  THTTPReqResp(const THTTPReqResp&) = delete;
  THTTPReqResp& operator=(const THTTPReqResp&) = delete;

  // The address; throws ErroHTTP for a scheme other than http or https ("" is accepted here
  // and fails at the post).
  void SetURL(const std::string& url);
  const std::string& URL() const;
  void SetSoapAction(const std::string& acao);
  void SetIgnorarErrosCertificado(bool ignorar);
  // How the service's certificate is checked (Destino/Soap/Certificado): "" leaves it to
  // SetIgnorarErrosCertificado; kCertificadoSistema checks it and the host name against the
  // system's trusted authorities; anything else is the path of a PEM file that alone is trusted
  // (an authority, or the service's own certificate), the host name checked too.
  void SetCertificado(const std::string& certificado);
  // Bounds of one exchange: connecting, time without progress (whole seconds, at least 1), and
  // the whole exchange. A new object takes them from LimitesAtuais(); libcurl alone would wait
  // for ever on a server that accepts the connection and never answers, or answers a byte at a
  // time.
  void SetLimites(std::chrono::milliseconds conexao, std::chrono::milliseconds semProgresso,
                  std::chrono::milliseconds total);

  // Called now and then (a few times a second) while an exchange waits for the network, on the
  // calling thread: the run writes its recent acceptances to disk meanwhile.
  void SetAoEsperar(std::function<void()> aoEsperar);

  // How many exchanges may be in flight at once, each over a kept-alive connection of its own
  // (1 by default: one connection, one exchange after another).
  void SetSimultaneas(size_t n);
  size_t Simultaneas() const;

  // An exchange: Iniciar posts the UTF-8 request text (the URL, action and certificate setting in
  // force now apply to it) and returns at once; the request goes out once: when a kept-alive
  // connection dies after the request was sent, the exchange fails instead of being sent again,
  // and a second stop signal during a run aborts the exchange at once; Aguardar drives the
  // exchanges in flight and hands over those that ended, each with its reply or its failure's
  // message. With `bloquear` it waits until at least one ended (or none is in flight). Iniciar
  // needs a free place: fewer than Simultaneas() exchanges in flight.
  using Ticket = unsigned long;
  struct Concluida {
    Ticket ticket = 0;
    std::string resposta;
    bool falhou = false;
    std::string falha;
    // It failed before a connection to the service existed (the name did not resolve, the
    // connection was refused or timed out): the service never saw the request.
    bool semConexao = false;
  };
  Ticket Iniciar(std::string requisicao);
  std::vector<Concluida> Aguardar(bool bloquear);
  // Waits for the exchange of `ticket`; the others that end meanwhile stay for Aguardar.
  Concluida Esperar(Ticket ticket);
  size_t EmCurso() const;

 private:
  struct Estado;
  std::unique_ptr<Estado> estado_;
};

}  // namespace kiv::soap
