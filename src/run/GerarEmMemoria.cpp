#include <deque>
#include <string>

#include "comum/Vocabulario.h"
#include "nfe/Decisoes.h"
#include "nfe/Diagnostico.h"
#include "platform/Memoria.h"
#include "run/Interrupcao.h"
#include "run/udmKIVVW.h"

namespace kiv::run {

// A row read ahead of its turn: its document text, its key, and the requests it may need.
struct TdmKIVVW::LinhaLida {
  bool lida = false;
  std::string erro;  // why the row could not be read
  std::string documento;
  std::string chave;
  std::vector<TEnvioPreparado> envios;  // built ahead, by kind

  TEnvioPreparado* Envio(const std::string& tipo) {
    for (auto& e : envios)
      if (e.tipo == tipo) return &e;
    return nullptr;
  }
};

// The rows read and not decided yet, in order, and the memory their reading frees.
struct TdmKIVVW::LeituraMemoria {
  std::deque<LinhaLida> lidas;
  plataforma::DevolucaoDeMemoria devolucao;
  bool informix = false;
};

// Delivers every pending document of the selection straight from memory. The rows are decided
// in their order and their lines written in that order; while an answer is awaited, the next
// row is read and its request built.
void TdmKIVVW::GerarEmMemoria() {
  FArqGerados.clear();
  Log(vocabulario::kCaminhoMemoria);
  cdsNFe.Primeiro();
  LogLocalizadas();
  LeituraMemoria leitura;
  leitura.informix = TipoInformix();
  TFilaEntregas fila = NovaFila();
  for (;;) {
    DecidirNaVez(fila, leitura);
    const TFilaEntregas::Vez vez = fila.VezDaLinha();
    if (vez == TFilaEntregas::Vez::Adiantar && leitura.lidas.empty() && !cdsNFe.Eof())
      leitura.lidas.push_back(LerLinha(leitura, true));
    if (fila.Ociosa() && (vez == TFilaEntregas::Vez::Parar || (leitura.lidas.empty() && cdsNFe.Eof()))) break;
    fila.Avancar(true);
  }
  fila.Concluir();
}

// Reads the current row and moves on; with `adiantar`, also builds the requests it is likely to
// need (those the decision may ask for), work that overlaps an exchange in flight.
TdmKIVVW::LinhaLida TdmKIVVW::LerLinha(LeituraMemoria& leitura, bool adiantar) {
  LinhaLida l;
  try {
    l.documento = MontarXml();
    l.lida = true;
  } catch (const std::exception& e) {
    l.erro = e.what();
  }
  leitura.devolucao.Liberados(cdsNFe.DescartarLinhaAtual());
  cdsNFe.Proximo();
  if (!l.lida) return l;
  l.chave = ObterChave(l.documento);
  if (adiantar) {
    // The kinds the row goes as while the register holds none of them: the most it may need.
    const auto nenhum = [](const std::string&, const std::string&) { return false; };
    for (const auto& tipo : nfe::DecidirEnvioMemoria(l.documento, l.chave, leitura.informix, nenhum).tipos)
      l.envios.push_back(PrepararEnvio(l.documento, tipo));
  }
  return l;
}

// Decides the rows whose turn it is, in order, reading each when it comes: a row whose key has a
// delivery still under way waits for it, and no more rows are opened than the window can use.
void TdmKIVVW::DecidirNaVez(TFilaEntregas& fila, LeituraMemoria& leitura) {
  for (;;) {
    if (leitura.lidas.empty()) {
      if (fila.VezDaLinha() != TFilaEntregas::Vez::Decidir || cdsNFe.Eof()) return;
      leitura.lidas.push_back(LerLinha(leitura, false));
    }
    LinhaLida& proxima = leitura.lidas.front();
    if (fila.VezDaLinha(proxima.lida ? &proxima.chave : nullptr) != TFilaEntregas::Vez::Decidir) return;
    DecidirLinha(fila, proxima, leitura.informix);
    leitura.lidas.pop_front();
    fila.Avancar(false);  // the new deliveries go out at once
  }
}

// Logs a row, decides it against the register and queues its deliveries.
void TdmKIVVW::DecidirLinha(TFilaEntregas& fila, LinhaLida& l, bool informix) {
  auto& linhas = fila.NovaLinha();
  if (!l.lida) {
    linhas.push_back(vocabulario::Linha(vocabulario::kErroLeitura, l.erro));
    fila.FecharLinha();
    return;
  }
  try {
    linhas.push_back(vocabulario::Linha(vocabulario::kXml, l.documento));
    const nfe::Decisao decisao = LogarDecisao(
        linhas,
        [&] { return nfe::BlocoDiagnostico(nfe::FormaDiagnostico::Memoria, l.documento, l.chave, ConsultaEnviados()); },
        [&] { return nfe::DecidirEnvioMemoria(l.documento, l.chave, informix, ConsultaEnviados()); });
    for (const auto& tipo : decisao.tipos) {
      TEnvioPreparado* pronto = l.Envio(tipo);
      fila.Entregar(pronto ? std::move(*pronto) : PrepararEnvio(l.documento, tipo));
    }
  } catch (const std::exception& e) {
    linhas.push_back(vocabulario::Linha(vocabulario::kErroEnvio, e.what()));
  }
  fila.FecharLinha();
}

}  // namespace kiv::run
