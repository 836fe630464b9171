#include <deque>
#include <string>

#include "comum/Texto.h"
#include "comum/Vocabulario.h"
#include "nfe/Decisoes.h"
#include "nfe/Diagnostico.h"
#include "platform/Memoria.h"
#include "run/Interrupcao.h"
#include "run/udmKIVVW.h"

namespace kiv::run {
namespace {

// A row read ahead of its turn: its document text, its key, and the requests it may need.
struct LinhaLida {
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

}  // namespace

// Delivers every pending document of the selection straight from memory. The rows are decided
// in their order and their lines written in that order; while an answer is awaited, the next
// row is read and its request built.
void TdmKIVVW::GerarEmMemoria() {
  FArqGerados.clear();
  Log(vocabulario::kCaminhoMemoria);
  cdsNFe.Primeiro();
  Log(vocabulario::Linha(vocabulario::kLocalizou, std::to_string(cdsNFe.ContaRegistros())) + " notas");
  const std::string banco = MaiusculasAscii(oBD->Tipo());
  const bool informix = TipoInformix();

  // Reads the current row and moves on; with `adiantar`, also builds the requests it is likely
  // to need (those the decision may ask for), work that overlaps an exchange in flight.
  plataforma::DevolucaoDeMemoria devolucao;
  auto ler = [&](bool adiantar) {
    LinhaLida l;
    try {
      l.documento = MontarXml();
      l.lida = true;
    } catch (const std::exception& e) {
      l.erro = e.what();
    }
    devolucao.Liberados(cdsNFe.DescartarLinhaAtual());
    cdsNFe.Proximo();
    if (!l.lida) return l;
    l.chave = ObterChave(l.documento);
    if (adiantar) {
      // The kinds the row goes as while the register holds none of them: the most it may need.
      const auto nenhum = [](const std::string&, const std::string&) { return false; };
      for (const auto& tipo : nfe::DecidirEnvioMemoria(l.documento, l.chave, informix, nenhum).tipos)
        l.envios.push_back(PrepararEnvio(l.documento, tipo));
    }
    return l;
  };

  // Logs a row, decides it against the register and queues its deliveries.
  TFilaEntregas fila = NovaFila();
  auto decidir = [&](LinhaLida& l) {
    auto& linhas = fila.NovaLinha();
    if (!l.lida) {
      linhas.push_back(vocabulario::Linha(vocabulario::kErroLeitura, l.erro));
      fila.FecharLinha();
      return;
    }
    try {
      linhas.push_back(vocabulario::Linha(vocabulario::kXml, l.documento));
      linhas.push_back(vocabulario::Linha(vocabulario::kBanco, banco));
      for (auto& linha : nfe::BlocoDiagnostico(nfe::FormaDiagnostico::Memoria, l.documento, l.chave, ConsultaEnviados()))
        linhas.push_back(std::move(linha));
      const nfe::Decisao decisao = nfe::DecidirEnvioMemoria(l.documento, l.chave, informix, ConsultaEnviados());
      if (!decisao.linha.empty()) linhas.emplace_back(decisao.linha);
      for (const auto& tipo : decisao.tipos) {
        TEnvioPreparado* pronto = l.Envio(tipo);
        fila.Entregar(pronto ? std::move(*pronto) : PrepararEnvio(l.documento, tipo));
      }
    } catch (const std::exception& e) {
      linhas.push_back(vocabulario::Linha(vocabulario::kErroEnvio, e.what()));
    }
    fila.FecharLinha();
  };

  std::deque<LinhaLida> lidas;
  for (;;) {
    // Decide the rows whose turn it is: a row whose key has a delivery still under way waits for
    // it, and no more rows are opened than the window can use.
    while (!DeveParar() && fila.LinhasAbertas() <= fila.Simultaneas()) {
      if (lidas.empty()) {
        if (cdsNFe.Eof()) break;
        lidas.push_back(ler(false));
      }
      if (lidas.front().lida && fila.ChavePendente(lidas.front().chave)) break;
      decidir(lidas.front());
      lidas.pop_front();
      fila.Avancar(false);  // the new deliveries go out at once
    }
    // Read the next row while the answers are awaited.
    if (!DeveParar() && lidas.empty() && !cdsNFe.Eof() && fila.EmCurso() > 0) lidas.push_back(ler(true));
    if (fila.Ociosa() && (DeveParar() || (lidas.empty() && cdsNFe.Eof()))) break;
    fila.Avancar(true);
  }
  fila.Concluir();
}

}  // namespace kiv::run
