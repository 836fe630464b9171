#pragma once
// ServidorDeTeste: what the tests' own database servers share. Each gets a temporary folder and a
// free port on 127.0.0.1, runs as a child process started and awaited within a bound, and is
// stopped (bounded too) with its owner; no system service is used or touched.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "support/Ambiente.h"
#include "support/Processo.h"

namespace kiv::teste {

class ServidorDeTeste {
 public:
  ServidorDeTeste(const ServidorDeTeste&) = delete;
  ServidorDeTeste& operator=(const ServidorDeTeste&) = delete;

  int Porta() const { return porta_; }
  // Kills the server at once, as a crash or a power cut would.
  void Derrubar();

 protected:
  // `parada` is the signal that stops the server cleanly (waited for up to `esperaDeParada`),
  // `queda` the one that brings it down at once.
  ServidorDeTeste(int parada, std::chrono::milliseconds esperaDeParada, int queda);
  ~ServidorDeTeste();

  // Starts the server `programa` (its output going to programa.saida) and waits with `pronto`,
  // which says within its own bound whether the server takes sessions; throws with the server's
  // output when it does not.
  void Iniciar(Programa programa, const std::string& nome, const std::function<bool(Processo&)>& pronto);

  const PastaTemporaria& Pasta() const { return pasta_; }

 private:
  PastaTemporaria pasta_;
  int porta_ = 0;
  int parada_, queda_;
  std::chrono::milliseconds esperaDeParada_;
  std::unique_ptr<Processo> processo_;
};

// Waits until the file `arquivo` holds `texto`, the process ends, or `espera` runs out; true only
// for the first.
bool EsperarTexto(const std::string& arquivo, const std::string& texto, Processo& processo,
                  std::chrono::milliseconds espera);

}  // namespace kiv::teste
