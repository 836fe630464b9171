#pragma once
// Stop signals during a run. A scheduler stops a job with SIGTERM (systemctl stop), a person with
// SIGINT (Ctrl-C) or SIGHUP (a closed terminal). While a SinaisDeParada object lives, these
// signals are caught and remembered, so the run can end at its next safe point with its register
// written and its log complete; when it ends, the handlers that were there before come back.
#include <memory>
#include <string>

namespace kiv::plataforma {

class SinaisDeParada {
 public:
  SinaisDeParada();   // installs the run's handlers and forgets earlier signals
  ~SinaisDeParada();  // restores the previous handlers
  SinaisDeParada(const SinaisDeParada&) = delete;
  SinaisDeParada& operator=(const SinaisDeParada&) = delete;

  // Installs the run's handlers again wherever another library replaced them since (the
  // Firebird engine installs its own at its first attach, and would swallow the signals).
  static void Reafirmar();
  // Whether the run's handlers are the ones in place for every stop signal.
  static bool Instalados();
};

// While an object lives, stop signals are held back on the calling thread: one that arrives waits
// until the object ends, and threads started meanwhile (a database engine's) never take one. Around
// calls into a library that handles these signals itself (the Firebird engine shuts itself down
// on them, from a thread of its own, while the caller is still inside it).
class AdiamentoDeSinais {
 public:
  AdiamentoDeSinais();
  ~AdiamentoDeSinais();
  AdiamentoDeSinais(const AdiamentoDeSinais&) = delete;
  AdiamentoDeSinais& operator=(const AdiamentoDeSinais&) = delete;

 private:
  struct Mascara;  // the thread's signal mask before
  std::unique_ptr<Mascara> mascara_;
};

// For a program that hosts runs: while an object lives, stop signals that arrive outside a run
// (before it starts, or after it ended while its log is being written out) are held back instead
// of ending the process half-way; a run takes them over while it lasts, and one that arrived just
// before the run starts reaches the run.
class SinaisRetidos {
 public:
  SinaisRetidos();
  ~SinaisRetidos();
  SinaisRetidos(const SinaisRetidos&) = delete;
  SinaisRetidos& operator=(const SinaisRetidos&) = delete;
  // A stop signal held, or 0.
  static int Recebido();

 private:
  struct Mascara;  // the thread's signal mask before
  std::unique_ptr<Mascara> mascara_;
};

// The first stop signal caught during the run, or 0 (always 0 outside a run).
int SinalDeParada();

// How many stop signals were caught during the run: a second one means "stop at once".
int SinaisDeParadaRecebidos();

// A descriptor that becomes readable when a stop signal arrives (-1 outside a run), for waits
// that must wake up at once; AvisoLido() empties it.
int DescritorDeAvisoDeParada();
void AvisoLido();

// "SIGTERM", "SIGINT", "SIGHUP", or "sinal N".
std::string NomeDoSinal(int sinal);

}  // namespace kiv::plataforma
