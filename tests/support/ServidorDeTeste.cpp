/*
 * Runs a test database server as a Processo child whose die-with-parent signal is the crash
 * signal. Readiness is checked by a caller-supplied function, and the destructor stops the server
 * with the clean signal.
 */
#include "support/ServidorDeTeste.h"

#include <stdexcept>
#include <thread>

namespace kiv::teste {

ServidorDeTeste::ServidorDeTeste(int parada, std::chrono::milliseconds esperaDeParada, int queda)
    : porta_(PortaFechada()), parada_(parada), queda_(queda), esperaDeParada_(esperaDeParada) {}

ServidorDeTeste::~ServidorDeTeste() {
  if (processo_) processo_->Parar(parada_, esperaDeParada_);
}

void ServidorDeTeste::Iniciar(Programa programa, const std::string& nome,
                              const std::function<bool(Processo&)>& pronto) {
  // A dying test process brings the server down with the same signal that Derrubar uses.
  programa.sinalAoMorrer = queda_;
  processo_ = std::make_unique<Processo>(programa);
  if (!pronto(*processo_))
    throw std::runtime_error("the " + nome + " server did not start: " + LerArquivo(programa.saida));
}

// processo_ is dereferenced without a check, so Iniciar must have run first.
void ServidorDeTeste::Derrubar() { processo_->Parar(queda_, std::chrono::seconds(10)); }

bool EsperarTexto(const std::string& arquivo, const std::string& texto, Processo& processo,
                  std::chrono::milliseconds espera) {
  const auto limite = std::chrono::steady_clock::now() + espera;
  // The file is checked before liveness each round, every 20 ms, so text already written counts
  // even when the process has since ended.
  while (LerArquivo(arquivo).find(texto) == std::string::npos) {
    if (!processo.Vivo() || std::chrono::steady_clock::now() > limite) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace kiv::teste
