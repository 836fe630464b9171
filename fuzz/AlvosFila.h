#pragma once
// What the fuzz target feeds the delivery queue, shared by the libFuzzer program and the test
// that replays the saved corpus. The input is a small selection (rows whose keys come from four,
// so they repeat; documents with an invoice, an invoice and its cancellation event, or the
// vehicle detail), the pairs the day's register already holds, a window of 1 to 16 and a script
// of which exchange in flight answers next. The rows go twice through a model of the in-memory
// delivery loop (or of the file path's) over the real queue and the real delivery rules: once one
// exchange at a time with the answers in order (the reference), once with the window and the
// script. Both runs must log the same lines, never post a pair whose key is in flight (nor, from
// memory, one the register holds), and end with the register holding the pairs it held plus those
// the exchanges accepted.
//
// Input bytes (every byte past the end reads as 0):
//   0      window - 1 (bits 0-3), Informix (bit 4), a stop in the scripted run (bit 5): at a
//          wait, as a stop signal comes, or with bit 6 as an acceptance is recorded, as a register
//          save that fails stops the run; the file path (bit 7)
//   1      the register's pairs at the start: bit 2k is key k as "E", bit 2k+1 key k as "C"
//   2      the scripted run's wait, or acceptance, at which the stop comes (with bit 5 of byte 0)
//   3      the number of rows, modulo 33
//   4..    two bytes a row: key (bits 0-1), document (bits 2-3), and bits 4-6 = 6 for a request
//          that cannot be built, 7 for a row that cannot be read; then the answer to its "E"
//          (bits 0-1) and to its "C" (bits 2-3): 1 refused, 2 failed, else accepted
//   rest   the script, a byte per wait: how many answers it hands back (bits 6-7, at least one
//          when the queue blocks) and which exchange in flight answers (bits 0-5, modulo their
//          number); once it runs out, the oldest exchange answers when the queue blocks
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "nfe/Decisoes.h"
#include "nfe/Diagnostico.h"
#include "run/FilaEntregas.h"

namespace kiv::fuzz {

namespace fila {

using Par = std::pair<std::string, std::string>;  // (key, kind)
using Linhas = std::vector<std::string>;
using soap::THTTPReqResp;

// A row of the selection, as the run reads it.
struct LinhaSelecao {
  bool lida = true;
  std::string chave;
  std::string documento;
  bool falhaPreparo = false;  // its requests cannot be built
  char respostaE = 'A';       // 'A' accepted, 'R' refused, 'F' failed
  char respostaC = 'A';
};

struct Cenario {
  size_t simultaneas = 1;
  bool informix = false;
  bool arquivos = false;  // the file path: every row is decided and written before any delivery
  // The scripted run's wait, or acceptance with `pararNoAceite`, at which a stop comes.
  std::optional<size_t> parada;
  bool pararNoAceite = false;
  std::set<Par> registrados;
  std::vector<LinhaSelecao> linhas;
  std::vector<uint8_t> roteiro;
};

inline Cenario LerCenario(const uint8_t* dados, size_t tamanho) {
  size_t pos = 0;
  const auto byte = [&]() -> uint8_t { return pos < tamanho ? dados[pos++] : 0; };
  const auto chave = [](unsigned k) { return "3512030000000000000055001000000001100000000" + std::to_string(k); };
  Cenario c;
  const uint8_t cabecalho = byte();
  c.simultaneas = (cabecalho & 15) + 1;
  c.informix = cabecalho & 16;
  c.arquivos = cabecalho & 128;
  const uint8_t registro = byte();
  for (unsigned k = 0; k < 4; ++k) {
    if (registro & (1u << (2 * k))) c.registrados.insert({chave(k), "E"});
    if (registro & (2u << (2 * k))) c.registrados.insert({chave(k), "C"});
  }
  const uint8_t parada = byte();
  if (cabecalho & 32) c.parada = parada;
  c.pararNoAceite = cabecalho & 64;
  const size_t quantas = byte() % 33;
  const auto resposta = [](unsigned b) { return b == 1 ? 'R' : b == 2 ? 'F' : 'A'; };
  for (size_t i = 0; i < quantas; ++i) {
    const uint8_t a = byte();
    const uint8_t b = byte();
    LinhaSelecao l;
    l.chave = chave(a & 3);
    const std::string id = "<infNFe Id=\"NFe" + l.chave + "\">";
    switch ((a >> 2) & 3) {
      case 0: l.documento = "<NFe>" + id + "</infNFe></NFe>"; break;  // no protocol yet
      case 1: l.documento = "<nfeProc><NFe>" + id + "</infNFe></NFe><protNFe><infProt/></protNFe></nfeProc>"; break;
      case 2:
        l.documento = "<nfeProc><NFe>" + id + "</infNFe></NFe><protNFe><infProt/></protNFe></nfeProc>" +
                      "<procEventoNFe><chNFe>" + l.chave + "</chNFe></procEventoNFe>";
        break;
      default:
        l.documento = "<nfeProc><NFe>" + id + "<veicProd/></infNFe></NFe><protNFe><infProt/></protNFe></nfeProc>";
        break;
    }
    l.falhaPreparo = ((a >> 4) & 7) == 6;
    l.lida = ((a >> 4) & 7) != 7;
    l.respostaE = resposta(b & 3);
    l.respostaC = resposta((b >> 2) & 3);
    c.linhas.push_back(std::move(l));
  }
  if (pos < tamanho) c.roteiro.assign(dados + pos, dados + tamanho);
  return c;
}

// One run of the selection: the log row by row, the pairs in the order they were posted, the
// register at the end, the pairs the exchanges accepted, and the first broken promise seen.
struct Execucao {
  std::vector<Linhas> log;
  std::vector<std::string> postados;
  std::set<Par> registro;
  std::set<Par> aceitos;
  bool parou = false;
  std::string falha;
};

// Runs the selection through the real queue with `simultaneas` places. With `roteirizada`, the
// answers come as the script says (and the stop, if any); otherwise one at a time, oldest first,
// only when the queue waits.
inline Execucao Executar(const Cenario& c, size_t simultaneas, bool roteirizada) {
  Execucao x;
  x.registro = c.registrados;
  const auto falhar = [&](std::string m) {
    if (x.falha.empty()) x.falha = std::move(m);
  };
  const nfe::ConsultaRegistro consulta = [&](const std::string& k, const std::string& t) {
    return x.registro.count({k, t}) > 0;
  };

  // The exchanges in flight, by ticket: the pair and the answer it will get.
  std::map<THTTPReqResp::Ticket, std::pair<Par, char>> noAr;
  THTTPReqResp::Ticket proximo = 1;
  size_t esperas = 0;
  size_t registrados = 0;
  const auto pararSe = [&](bool noAceite, size_t vez) {
    if (roteirizada && c.parada && c.pararNoAceite == noAceite && vez >= *c.parada) x.parou = true;
  };
  size_t passo = 0;

  run::TFilaEntregas::Acoes acoes;
  acoes.iniciar = [&](const run::TEnvioPreparado& e, Linhas& l) -> std::optional<THTTPReqResp::Ticket> {
    if (x.parou) falhar("started " + e.chave + " " + e.tipo + " after the stop");
    if (!e.falha.empty()) {
      l.push_back("Erro ao executar transmissão SOAP: " + e.falha);
      return std::nullopt;
    }
    const Par par{e.chave, e.tipo};
    // The file path decides every row before it delivers any, so a repeated row goes again.
    if (!c.arquivos && x.registro.count(par)) falhar("posted " + e.chave + " " + e.tipo + ", which the register holds");
    for (const auto& [t, v] : noAr)
      if (v.first.first == e.chave)
        falhar("posted " + e.chave + " " + e.tipo + " while " + v.first.second + " of its key is in flight");
    if (noAr.size() >= simultaneas) falhar("more than " + std::to_string(simultaneas) + " exchanges in flight");
    l.push_back("Enviando Nfe: " + e.chave + " " + e.tipo);
    x.postados.push_back(e.chave + " " + e.tipo);
    noAr[proximo] = {par, e.requisicao.empty() ? 'A' : e.requisicao[0]};
    return proximo++;
  };
  acoes.concluir = [&](const run::TEnvioPreparado& e, const THTTPReqResp::Concluida& fim, Linhas& l) {
    if (fim.falhou) {
      l.push_back("Erro ao executar transmissão SOAP: " + fim.falha);
    } else if (fim.resposta == "100") {
      x.registro.insert({e.chave, e.tipo});
      pararSe(true, ++registrados);
      l.push_back("Nfe ENVIO: " + e.chave + " " + e.tipo + " - Cod.[100]");
    } else {
      l.push_back("Nfe ENVIO: " + e.chave + " " + e.tipo + " - Nfe não enviada");
    }
  };
  acoes.aguardar = [&](bool bloquear) {
    pararSe(false, ++esperas);
    size_t quantas = bloquear && !noAr.empty() ? 1 : 0;
    uint8_t escolha = 0;
    if (roteirizada && passo < c.roteiro.size()) {
      const uint8_t b = c.roteiro[passo++];
      quantas = std::max<size_t>(quantas, b >> 6);
      escolha = b & 63;
    }
    std::vector<THTTPReqResp::Concluida> fins;
    for (; quantas > 0 && !noAr.empty(); --quantas) {
      auto it = std::next(noAr.begin(), static_cast<std::ptrdiff_t>(escolha % noAr.size()));
      const auto [par, resposta] = it->second;
      THTTPReqResp::Concluida fim{it->first, "", false, ""};
      if (resposta == 'F') {
        fim.falhou = true;
        fim.falha = "conexão perdida";
      } else if (resposta == 'R') {
        fim.resposta = "999";
      } else {
        fim.resposta = "100";
        // The file path delivers a repeated row's file again.
        if (!x.aceitos.insert(par).second && !c.arquivos)
          falhar("accepted " + par.first + " " + par.second + " twice");
      }
      fins.push_back(std::move(fim));
      noAr.erase(it);
    }
    return fins;
  };
  acoes.escrever = [&](Linhas&& linhas) { x.log.push_back(std::move(linhas)); };
  acoes.parar = [&] { return x.parou; };
  run::TFilaEntregas fila(simultaneas, std::move(acoes));

  // A delivery of a row as a kind, with the answer the row's bytes give it.
  const auto envio = [](const LinhaSelecao& l, const std::string& tipo) {
    run::TEnvioPreparado e;
    e.tipo = tipo;
    e.chave = l.chave;
    e.requisicao = std::string(1, tipo == "C" ? l.respostaC : l.respostaE);
    if (l.falhaPreparo) e.falha = "documento sem assinatura";
    return e;
  };
  // A run that neither ends nor waits for anything would spin for ever.
  size_t voltas = 0;
  const auto girando = [&] {
    if (++voltas <= 100000) return false;
    falhar("the run does not end");
    return true;
  };
  size_t decididas = 0;  // rows decided (files read, on the file path)

  if (c.arquivos) {
    // The file path: GravarArquivos decides every row against the register as it stands and
    // writes an e_ or c_ file per kind; EnviarArquivos then reads each file when the queue's
    // VezDaLinha says its turn came (a place is free and no more rows are open than the window
    // can use), and delivers it as its kind.
    std::vector<std::pair<const LinhaSelecao*, std::string>> arquivos;
    for (const auto& l : c.linhas)
      if (l.lida)
        for (const auto& tipo : nfe::DecidirArquivos(l.documento, l.chave, consulta).tipos)
          arquivos.push_back({&l, tipo});
    using Vez = run::TFilaEntregas::Vez;
    for (const auto& [l, tipo] : arquivos) {
      Vez vez = fila.VezDaLinha(nullptr, true);
      while ((vez == Vez::Adiantar || vez == Vez::Esperar) && !girando()) {
        fila.Avancar(true);
        vez = fila.VezDaLinha(nullptr, true);
      }
      if (vez != Vez::Decidir || !x.falha.empty()) break;
      auto& linhas = fila.NovaLinha();
      linhas.push_back("Arquivo Carregado: " + tipo + " " + l->documento);
      if (c.informix)
        for (auto& d : nfe::BlocoDiagnostico(nfe::FormaDiagnostico::ArquivoInformix, l->documento, "", nullptr))
          linhas.push_back(std::move(d));
      const nfe::Decisao decisao = nfe::DecidirEnvioArquivo(l->documento, tipo, c.informix);
      if (!decisao.linha.empty()) linhas.emplace_back(decisao.linha);
      for (const auto& t : decisao.tipos) fila.Entregar(envio(*l, t));
      fila.FecharLinha();
      ++decididas;
      fila.Avancar(false);
    }
  } else {
    // Logs a row, decides it against the register and queues its deliveries, as GerarEmMemoria
    // does.
    const auto decidir = [&](const LinhaSelecao& l) {
      auto& linhas = fila.NovaLinha();
      if (!l.lida) {
        linhas.push_back("Erro ao ler NFe - linha ilegível");
        fila.FecharLinha();
        return;
      }
      linhas.push_back("Montou xml em memória: " + l.documento);
      for (auto& d : nfe::BlocoDiagnostico(nfe::FormaDiagnostico::Memoria, l.documento, l.chave, consulta))
        linhas.push_back(std::move(d));
      const nfe::Decisao decisao = nfe::DecidirEnvioMemoria(l.documento, l.chave, c.informix, consulta);
      if (!decisao.linha.empty()) linhas.emplace_back(decisao.linha);
      for (const auto& tipo : decisao.tipos) fila.Entregar(envio(l, tipo));
      fila.FecharLinha();
    };
    // The loop of GerarEmMemoria, asking the queue's VezDaLinha as it does: a row is read when
    // its turn comes or ahead of it while answers are awaited, and decided only when no delivery
    // of its key is under way and no more rows are open than the window can use.
    using Vez = run::TFilaEntregas::Vez;
    size_t lidas = 0;  // rows read
    const size_t total = c.linhas.size();
    while (!girando()) {
      for (;;) {
        if (decididas == lidas) {
          if (fila.VezDaLinha() != Vez::Decidir || lidas == total) break;
          ++lidas;
        }
        const LinhaSelecao& l = c.linhas[decididas];
        if (fila.VezDaLinha(l.lida ? &l.chave : nullptr) != Vez::Decidir) break;
        decidir(l);
        ++decididas;
        fila.Avancar(false);
      }
      const Vez vez = fila.VezDaLinha();
      if (vez == Vez::Adiantar && decididas == lidas && lidas < total) ++lidas;
      if (fila.Ociosa() && (vez == Vez::Parar || (decididas == lidas && lidas == total))) break;
      fila.Avancar(true);
    }
  }
  fila.Concluir();

  if (!noAr.empty()) falhar(std::to_string(noAr.size()) + " exchanges never answered");
  if (!fila.Ociosa() || fila.LinhasAbertas() != 0) falhar("the queue holds deliveries or rows after the end");
  if (x.log.size() != decididas)
    falhar(std::to_string(decididas) + " rows decided, " + std::to_string(x.log.size()) + " reached the log");
  std::set<Par> esperado = c.registrados;
  esperado.insert(x.aceitos.begin(), x.aceitos.end());
  if (x.registro != esperado)
    falhar("the register holds " + std::to_string(x.registro.size()) + " pairs, the start and the acceptances " +
           std::to_string(esperado.size()));
  // In a row, a delivery's answer follows its request at once, as when nothing else is in flight.
  std::vector<std::string> noLog;
  for (const auto& linha : x.log)
    for (size_t i = 0; i < linha.size(); ++i) {
      if (linha[i].rfind("Enviando Nfe: ", 0) != 0) continue;
      const std::string par = linha[i].substr(14);
      noLog.push_back(par);
      const std::string proxima = i + 1 < linha.size() ? linha[i + 1] : "";
      const bool resposta = proxima.rfind("Nfe ENVIO: " + par + " ", 0) == 0 ||
                            proxima.rfind("Erro ao executar transmissão SOAP: ", 0) == 0;
      if (!resposta) falhar("the request of " + par + " is followed by [" + proxima + "], not by its answer");
    }
  // One exchange at a time: the requests leave in the order the log shows them.
  if (simultaneas == 1 && noLog != x.postados)
    falhar("with one exchange at a time the requests left in another order than the log's");
  return x;
}

}  // namespace fila

// Returns "" when both runs kept their promises, or a description of what went wrong.
inline std::string ExercitaFilaEntregas(const uint8_t* dados, size_t tamanho) {
  try {
    const fila::Cenario c = fila::LerCenario(dados, tamanho);
    const fila::Execucao referencia = fila::Executar(c, 1, false);
    if (!referencia.falha.empty()) return "one at a time: " + referencia.falha;
    const fila::Execucao x = fila::Executar(c, c.simultaneas, true);
    const std::string janela = "window " + std::to_string(c.simultaneas) + ": ";
    if (!x.falha.empty()) return janela + x.falha;
    if (!x.parou) {
      if (x.log.size() != referencia.log.size())
        return janela + std::to_string(x.log.size()) + " rows logged, one at a time " +
               std::to_string(referencia.log.size());
      if (x.registro != referencia.registro) return janela + "the register differs from the one-at-a-time run's";
    }
    // After a stop, the rows logged are the first ones, each as the one-at-a-time run logs it up
    // to where its deliveries stopped.
    if (x.log.size() > referencia.log.size()) return janela + "more rows logged than the selection has";
    for (size_t i = 0; i < x.log.size(); ++i) {
      const auto& a = x.log[i];
      const auto& r = referencia.log[i];
      const bool igual = x.parou ? a.size() <= r.size() && std::equal(a.begin(), a.end(), r.begin()) : a == r;
      if (!igual) {
        size_t k = 0;
        while (k < a.size() && k < r.size() && a[k] == r[k]) ++k;
        return janela + "row " + std::to_string(i) + " line " + std::to_string(k) + " reads [" +
               (k < a.size() ? a[k] : "") + "], one at a time [" + (k < r.size() ? r[k] : "") + "]";
      }
    }
  } catch (const std::exception& e) {
    return std::string("unexpected exception: ") + e.what();
  }
  return {};
}

}  // namespace kiv::fuzz
