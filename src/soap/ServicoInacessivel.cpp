/*
 * Counts exchanges in a row that failed to reach the service, and keeps the latest such failure's
 * reason for deliveries that are skipped.
 */
#include "soap/ServicoInacessivel.h"

#include "comum/Vocabulario.h"

namespace kiv::soap {

void TServicoInacessivel::Registrar(bool semConexao, const std::string& motivo) {
  if (!semConexao) {
    seguidas_ = 0;
    return;
  }
  ++seguidas_;
  motivo_ = motivo;
}

std::string TServicoInacessivel::MotivoNaoTentado() const { return motivo_ + std::string(vocabulario::kNaoTentado); }

}  // namespace kiv::soap
