#pragma once
// The deliveries of a run, row by row. Each row's log lines are held until every earlier row is
// done, so the log reads exactly as a run that delivers one document after another; meanwhile up
// to the window's size of exchanges are in flight. A delivery never starts while an exchange of
// the same access key is in flight (an invoice and its cancellation arrive in their order), and
// the run asks VezDaLinha() before it reads or decides a row, so every decision sees the register
// as a sequential run would.
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "soap/HTTPReqResp.h"

namespace kiv::run {

// One delivery of a document as one kind, its request built ahead of its turn.
struct TEnvioPreparado {
  std::string tipo;
  std::string chave;       // the key it is logged and recorded under
  std::string requisicao;  // the SOAP request text
  std::string acao;        // its SOAP action
  std::string url;         // Destino/Soap/Url as configured
  std::string falha;       // a failure while preparing it: the delivery is only its error line
};

class TFilaEntregas {
 public:
  // What the fila asks of the run.
  struct Acoes {
    // Starts a delivery, appending its opening lines; the exchange's ticket, or nothing when the
    // delivery already ended (its error line appended).
    std::function<std::optional<soap::THTTPReqResp::Ticket>(const TEnvioPreparado&, std::vector<std::string>&)> iniciar;
    // Ends a delivery with its exchange's result, appending its closing lines.
    std::function<void(const TEnvioPreparado&, const soap::THTTPReqResp::Concluida&, std::vector<std::string>&)> concluir;
    // Drives the exchanges (THTTPReqResp::Aguardar).
    std::function<std::vector<soap::THTTPReqResp::Concluida>(bool bloquear)> aguardar;
    // Writes a row's lines to the run log, in row order.
    std::function<void(std::vector<std::string>&&)> escrever;
    // Whether no further delivery may start (a stop signal).
    std::function<bool()> parar;
  };

  TFilaEntregas(size_t simultaneas, Acoes acoes);
  ~TFilaEntregas();  // does not wait: Concluir() first
  TFilaEntregas(const TFilaEntregas&) = delete;
  TFilaEntregas& operator=(const TFilaEntregas&) = delete;

  // Opens a new row, last in order; returns its lines, to which the run appends.
  std::vector<std::string>& NovaLinha();
  // Queues a delivery of the last row opened.
  void Entregar(TEnvioPreparado envio);
  // The last row opened gets no further line or delivery of the run's own.
  void FecharLinha();

  // What a delivery path may do with its next row.
  enum class Vez {
    Decidir,   // open it and decide it now
    Adiantar,  // not decide it yet, but read it while the exchanges in flight are awaited
    Esperar,   // drive the exchanges first: nothing is in flight whose wait a read could fill
    Parar,     // a stop signal came: no further row is opened
  };
  // The next row's turn. It waits while more rows are open than the window can use; with
  // `lugar` (a row read only at its turn, as a file is), also while every place is taken; with
  // `chave` (a row read, whose decision looks at the register), also while a delivery of that
  // key is queued or in flight, since its answer may change the decision.
  Vez VezDaLinha(const std::string* chave = nullptr, bool lugar = false) const;

  // Whether a delivery of this key is queued or in flight.
  bool ChavePendente(const std::string& chave) const;
  // How many exchanges may be in flight at once.
  size_t Simultaneas() const { return simultaneas_; }
  // Rows opened and not yet written to the log.
  size_t LinhasAbertas() const { return linhas_.size(); }
  size_t EmCurso() const { return voando_.size(); }
  bool Ociosa() const { return voando_.empty() && fila_.empty(); }

  // Starts the queued deliveries that may start, then drives the exchanges: with `esperar`,
  // until at least one ended. Ended deliveries are concluded and finished rows written.
  void Avancar(bool esperar);
  // Waits for every exchange in flight (after a stop signal, starting no other) and writes
  // every row.
  void Concluir();

 private:
  struct Linha {
    std::vector<std::string> linhas;
    size_t pendentes = 0;  // queued or in flight
    bool fechada = false;
  };
  struct Entrega {
    Linha* linha;
    TEnvioPreparado envio;
  };
  void Iniciar();
  void Escrever();
  // Whether an exchange of this key is in flight.
  bool ChaveNoAr(const std::string& chave) const;

  size_t simultaneas_;
  Acoes acoes_;
  std::list<Linha> linhas_;
  std::deque<Entrega> fila_;                       // queued, in row order
  std::list<std::pair<soap::THTTPReqResp::Ticket, Entrega>> voando_;  // in flight
};

}  // namespace kiv::run
