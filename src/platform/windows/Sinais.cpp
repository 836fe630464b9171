// Stop requests on Windows: the console's control events (Ctrl+C, Ctrl+Break, the console window
// closed, the user logging off, the system shutting down) take the place of the stop signals.
// Windows calls the handler on a thread of its own; the run looks at the flags between its steps.
#include "platform/Sinais.h"

#include <windows.h>

#include <atomic>
#include <mutex>

namespace kiv::plataforma {
namespace {

// An event is kept as 1000 + its CTRL_*_EVENT number, so that every one is non-zero.
constexpr int kBase = 1000;

std::atomic<int> primeiro{0};
std::atomic<int> recebidos{0};
std::atomic<int> retido{0};
std::atomic<bool> naExecucao{false};
std::atomic<bool> retendo{false};
// Set while neither a run nor a host holding the events back is at work: the events that end the
// process wait for it, so the register is written and the host's log is out before the end.
HANDLE livre = nullptr;
std::mutex ocupantesMutex;
int ocupantes = 0;

void Ocupar() {
  std::lock_guard lock(ocupantesMutex);
  if (ocupantes++ == 0) ResetEvent(livre);
}

void Liberar() {
  std::lock_guard lock(ocupantesMutex);
  if (--ocupantes == 0) SetEvent(livre);
}

bool Terminal(DWORD evento) {
  return evento == CTRL_CLOSE_EVENT || evento == CTRL_LOGOFF_EVENT || evento == CTRL_SHUTDOWN_EVENT;
}

BOOL WINAPI Tratar(DWORD evento) {
  const int sinal = kBase + static_cast<int>(evento);
  if (naExecucao.load()) {
    int esperado = 0;
    primeiro.compare_exchange_strong(esperado, sinal);
    recebidos.fetch_add(1);
  } else if (retendo.load()) {
    int esperado = 0;
    retido.compare_exchange_strong(esperado, sinal);
  } else {
    return FALSE;  // outside a run and outside a host: the system's own handling ends the process
  }
  // After a close, log-off or shutdown event the system ends the process as soon as the handler
  // returns: it returns once the run has written its register and the host its log, within the
  // system's grace of about five seconds.
  if (Terminal(evento)) WaitForSingleObject(livre, 4500);
  return TRUE;
}

// The handler is installed once and stays; what it does follows the flags above.
void InstalarUmaVez() {
  static std::once_flag feito;
  std::call_once(feito, [] {
    livre = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    SetConsoleCtrlHandler(&Tratar, TRUE);
  });
}

}  // namespace

struct SinaisRetidos::Mascara {};
struct AdiamentoDeSinais::Mascara {};

SinaisRetidos::SinaisRetidos() {
  InstalarUmaVez();
  Ocupar();
  retido = 0;
  retendo = true;
}

SinaisRetidos::~SinaisRetidos() {
  retendo = false;
  retido = 0;
  Liberar();
}

int SinaisRetidos::Recebido() { return retido.load(); }

// No library this package loads on Windows takes the console's events for itself.
AdiamentoDeSinais::AdiamentoDeSinais() = default;
AdiamentoDeSinais::~AdiamentoDeSinais() = default;

SinaisDeParada::SinaisDeParada() {
  InstalarUmaVez();
  // An event the host held back until now is handled here, as the run's first.
  const int antes = retido.exchange(0);
  primeiro = antes;
  recebidos = antes ? 1 : 0;
  Ocupar();
  naExecucao = true;
}

SinaisDeParada::~SinaisDeParada() {
  naExecucao = false;
  // Outside a run nothing is asked to stop.
  primeiro = 0;
  recebidos = 0;
  Liberar();
}

void SinaisDeParada::Reafirmar() {}

bool SinaisDeParada::Instalados() { return naExecucao.load(); }

int SinalDeParada() { return primeiro.load(); }
int SinaisDeParadaRecebidos() { return recebidos.load(); }

// Waits wake up at their own short interval instead.
int DescritorDeAvisoDeParada() { return -1; }
void AvisoLido() {}

std::string NomeDoSinal(int sinal) {
  switch (sinal - kBase) {
    case CTRL_C_EVENT: return "CTRL_C_EVENT";
    case CTRL_BREAK_EVENT: return "CTRL_BREAK_EVENT";
    case CTRL_CLOSE_EVENT: return "CTRL_CLOSE_EVENT";
    case CTRL_LOGOFF_EVENT: return "CTRL_LOGOFF_EVENT";
    case CTRL_SHUTDOWN_EVENT: return "CTRL_SHUTDOWN_EVENT";
    default: return "sinal " + std::to_string(sinal);
  }
}

}  // namespace kiv::plataforma
