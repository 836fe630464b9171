/*
 * Catches SIGTERM, SIGINT and SIGHUP in two ways. SinaisDeParada keeps the first signal and a
 * count and wakes a waiter through a non-blocking self-pipe, whose read end callers watch and
 * drain with AvisoLido. SinaisRetidos only notes the first signal that arrives while it lives.
 * Each constructor saves the handlers it replaces and its destructor puts them back, so nested
 * objects restore the right handlers only when destroyed in reverse order.
 */
#include "platform/Sinais.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace kiv::plataforma {
namespace {

constexpr int kSinais[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kQuantos = sizeof kSinais / sizeof kSinais[0];

// Holds only the first signal of a run; later ones only raise recebidos.
std::atomic<int> primeiro{0};
std::atomic<int> recebidos{0};
// The self-pipe: the handler writes one byte to wake a wait up.
std::atomic<int> avisoLeitura{-1};
std::atomic<int> avisoEscrita{-1};
struct sigaction anteriores[kQuantos];
bool instalados = false;

static_assert(std::atomic<int>::is_always_lock_free, "the handler touches only lock-free atomics");

void Tratar(int sinal) {
  const int erro = errno;  // a handler must leave errno as it found it
  int esperado = 0;
  // Sets the signal only while the value is still 0.
  primeiro.compare_exchange_strong(esperado, sinal);
  recebidos.fetch_add(1);
  const int fd = avisoEscrita.load();
  if (fd >= 0) {
    const char c = 1;
    // The result is ignored: the pipe is non-blocking, so a full pipe cannot stop the handler, and
    // it already holds an unread byte that wakes the waiter.
    [[maybe_unused]] const ssize_t n = ::write(fd, &c, 1);
  }
  errno = erro;
}

// Installs `tratador` for the signal, keeping the handler it replaces in `anterior`.
void Instalar(int sinal, void (*tratador)(int), struct sigaction* anterior = nullptr) {
  struct sigaction acao {};
  acao.sa_handler = tratador;
  sigemptyset(&acao.sa_mask);
  // Restarted system calls keep the engines' reads going; the run looks at the flag between steps.
  acao.sa_flags = SA_RESTART;
  ::sigaction(sinal, &acao, anterior);
}

std::atomic<int> retido{0};
struct sigaction anterioresRetidos[kQuantos];

void Reter(int sinal) {
  int esperado = 0;
  retido.compare_exchange_strong(esperado, sinal);
}

}  // namespace

SinaisRetidos::SinaisRetidos() {
  // A signal held by an earlier object is forgotten.
  retido = 0;
  for (int i = 0; i < kQuantos; ++i) Instalar(kSinais[i], &Reter, &anterioresRetidos[i]);
}

SinaisRetidos::~SinaisRetidos() {
  for (int i = 0; i < kQuantos; ++i) ::sigaction(kSinais[i], &anterioresRetidos[i], nullptr);
}

int SinaisRetidos::Recebido() { return retido.load(); }

SinaisDeParada::SinaisDeParada() {
  primeiro = 0;
  recebidos = 0;
  int fds[2];
  // When pipe2 fails both ends stay -1: Tratar writes nothing and DescritorDeAvisoDeParada returns
  // -1, but the flag and count still work.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    avisoLeitura = fds[0];
    avisoEscrita = fds[1];
  }
  for (int i = 0; i < kQuantos; ++i) Instalar(kSinais[i], &Tratar, &anteriores[i]);
  instalados = true;
}

SinaisDeParada::~SinaisDeParada() {
  // The handlers are restored before the pipe is closed, so Tratar no longer writes to a closed
  // descriptor.
  for (int i = 0; i < kQuantos; ++i) ::sigaction(kSinais[i], &anteriores[i], nullptr);
  instalados = false;
  // Outside a run nothing is asked to stop.
  primeiro = 0;
  recebidos = 0;
  const int l = avisoLeitura.exchange(-1), e = avisoEscrita.exchange(-1);
  if (e >= 0) ::close(e);
  if (l >= 0) ::close(l);
}

void SinaisDeParada::Reafirmar() {
  // Puts Tratar back where other code replaced it, without saving that handler, so the destructor
  // still restores the ones saved at construction.
  if (!instalados) return;
  for (int sinal : kSinais) {
    struct sigaction atual {};
    if (::sigaction(sinal, nullptr, &atual) == 0 && atual.sa_handler != &Tratar) Instalar(sinal, &Tratar);
  }
}

int SinalDeParada() { return primeiro.load(); }

int SinaisDeParadaRecebidos() { return recebidos.load(); }

int DescritorDeAvisoDeParada() { return avisoLeitura.load(); }

void AvisoLido() {
  const int fd = avisoLeitura.load();
  if (fd < 0) return;
  char buffer[64];
  // Reads until the non-blocking pipe is empty, when read() fails, so one call clears the bytes of
  // many signals.
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
}

std::string NomeDoSinal(int sinal) {
  switch (sinal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    // Other signals are named by number: 10 gives "sinal 10".
    default: return "sinal " + std::to_string(sinal);
  }
}

}  // namespace kiv::plataforma
