#pragma once
// A run that a stop signal ends: it starts no further delivery, writes its register and ends its
// log with one line that names the signal.
#include <stdexcept>
#include <string>

#include "comum/Vocabulario.h"
#include "platform/Sinais.h"

namespace kiv::run {

// Raised where a run waits (for its Work folder) and a stop signal arrives.
class ExecucaoInterrompida : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether a stop signal asks the run to stop at its next safe point.
inline bool ParadaPedida() { return plataforma::SinalDeParada() != 0; }

// The last line of an interrupted run's messages.
inline std::string LinhaDeInterrupcao(int sinal) {
  return vocabulario::Linha(vocabulario::kErroSinal, plataforma::NomeDoSinal(sinal));
}

}  // namespace kiv::run
