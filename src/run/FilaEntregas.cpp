#include "run/FilaEntregas.h"

#include <algorithm>
#include <utility>

namespace kiv::run {

TFilaEntregas::TFilaEntregas(size_t simultaneas, Acoes acoes)
    : simultaneas_(std::max<size_t>(1, simultaneas)), acoes_(std::move(acoes)) {}

TFilaEntregas::~TFilaEntregas() = default;

std::vector<std::string>& TFilaEntregas::NovaLinha() {
  if (!linhas_.empty()) FecharLinha();
  linhas_.emplace_back();
  return linhas_.back().linhas;
}

void TFilaEntregas::Entregar(TEnvioPreparado envio) {
  Linha& linha = linhas_.back();
  ++linha.pendentes;
  fila_.push_back({&linha, std::move(envio)});
}

void TFilaEntregas::FecharLinha() {
  if (linhas_.empty() || linhas_.back().fechada) return;
  linhas_.back().fechada = true;
  Escrever();
}

bool TFilaEntregas::ChaveNoAr(const std::string& chave) const {
  for (const auto& [ticket, e] : voando_)
    if (e.envio.chave == chave) return true;
  return false;
}

bool TFilaEntregas::ChavePendente(const std::string& chave) const {
  for (const auto& e : fila_)
    if (e.envio.chave == chave) return true;
  return ChaveNoAr(chave);
}

TFilaEntregas::Vez TFilaEntregas::VezDaLinha(const std::string* chave, bool lugar) const {
  if (acoes_.parar()) return Vez::Parar;
  const bool aguarda = LinhasAbertas() > simultaneas_ || (lugar && EmCurso() >= simultaneas_) ||
                       (chave != nullptr && ChavePendente(*chave));
  if (!aguarda) return Vez::Decidir;
  return EmCurso() > 0 ? Vez::Adiantar : Vez::Esperar;
}

// Starts, in row order, every queued delivery that has a free place and no exchange of its key
// in flight. With several places, one that must wait does not hold up later ones of other keys;
// with one place, requests leave exactly in the order of their rows and kinds. A delivery left
// queued here always has its key in flight, so a later one of the same key, which meets the
// same exchange, never overtakes it.
void TFilaEntregas::Iniciar() {
  if (acoes_.parar()) {
    // No further delivery starts: the queued ones end without a line.
    for (auto& e : fila_) --e.linha->pendentes;
    fila_.clear();
    Escrever();
    return;
  }
  for (auto it = fila_.begin(); it != fila_.end() && EmCurso() < simultaneas_;) {
    if (ChaveNoAr(it->envio.chave)) {
      if (simultaneas_ == 1) break;
      ++it;
      continue;
    }
    Entrega entrega = std::move(*it);
    it = fila_.erase(it);
    const auto ticket = acoes_.iniciar(entrega.envio, entrega.linha->linhas);
    if (!ticket) {
      --entrega.linha->pendentes;
      continue;
    }
    voando_.emplace_back(*ticket, std::move(entrega));
  }
  Escrever();
}

void TFilaEntregas::Avancar(bool esperar) {
  Iniciar();
  if (voando_.empty()) return;
  // Each ended exchange is read and its acceptance recorded before another request goes out, so
  // the deliveries the service may have answered without the run having recorded them are never
  // more than the window: a run killed at any moment costs at most that many.
  for (auto& fim : acoes_.aguardar(esperar)) {
    const auto it = std::find_if(voando_.begin(), voando_.end(), [&](const auto& v) { return v.first == fim.ticket; });
    if (it == voando_.end()) continue;
    Entrega entrega = std::move(it->second);
    voando_.erase(it);
    acoes_.concluir(entrega.envio, fim, entrega.linha->linhas);
    --entrega.linha->pendentes;
  }
  Iniciar();
}

void TFilaEntregas::Concluir() {
  FecharLinha();
  while (!Ociosa()) Avancar(true);
  Escrever();
}

// Writes the finished rows at the head, in order.
void TFilaEntregas::Escrever() {
  while (!linhas_.empty() && linhas_.front().fechada && linhas_.front().pendentes == 0) {
    acoes_.escrever(std::move(linhas_.front().linhas));
    linhas_.pop_front();
  }
}

}  // namespace kiv::run
