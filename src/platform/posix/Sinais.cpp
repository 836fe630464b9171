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
  primeiro.compare_exchange_strong(esperado, sinal);
  recebidos.fetch_add(1);
  const int fd = avisoEscrita.load();
  if (fd >= 0) {
    const char c = 1;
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

sigset_t SinaisParaParar() {
  sigset_t conjunto;
  sigemptyset(&conjunto);
  for (int sinal : kSinais) sigaddset(&conjunto, sinal);
  return conjunto;
}

// The run's mask of the thread it runs on, given back when it ends.
sigset_t mascaraAntesDaExecucao;

}  // namespace

struct SinaisRetidos::Mascara {
  sigset_t antes;
};

struct AdiamentoDeSinais::Mascara {
  sigset_t antes;
};

// Blocked, a signal waits as pending: nothing handles it, so nothing of it is lost either, and the
// run's handlers take it as soon as the run unblocks the signals.
SinaisRetidos::SinaisRetidos() : mascara_(std::make_unique<Mascara>()) {
  const sigset_t parar = SinaisParaParar();
  ::pthread_sigmask(SIG_BLOCK, &parar, &mascara_->antes);
}

SinaisRetidos::~SinaisRetidos() {
  // Signals still held are dropped, so that giving the mask back does not end the program.
  sigset_t pendentes;
  timespec ja{};
  while (Recebido() != 0) {
    sigemptyset(&pendentes);
    sigaddset(&pendentes, Recebido());
    ::sigtimedwait(&pendentes, nullptr, &ja);
  }
  ::pthread_sigmask(SIG_SETMASK, &mascara_->antes, nullptr);
}

int SinaisRetidos::Recebido() {
  sigset_t pendentes;
  if (::sigpending(&pendentes) != 0) return 0;
  for (int sinal : kSinais)
    if (sigismember(&pendentes, sinal) == 1) return sinal;
  return 0;
}

AdiamentoDeSinais::AdiamentoDeSinais() : mascara_(std::make_unique<Mascara>()) {
  const sigset_t parar = SinaisParaParar();
  ::pthread_sigmask(SIG_BLOCK, &parar, &mascara_->antes);
}

AdiamentoDeSinais::~AdiamentoDeSinais() { ::pthread_sigmask(SIG_SETMASK, &mascara_->antes, nullptr); }

SinaisDeParada::SinaisDeParada() {
  primeiro = 0;
  recebidos = 0;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    avisoLeitura = fds[0];
    avisoEscrita = fds[1];
  }
  for (int i = 0; i < kQuantos; ++i) Instalar(kSinais[i], &Tratar, &anteriores[i]);
  instalados = true;
  // A signal the host held back until now is handled here, as the run's first.
  const sigset_t parar = SinaisParaParar();
  ::pthread_sigmask(SIG_UNBLOCK, &parar, &mascaraAntesDaExecucao);
}

SinaisDeParada::~SinaisDeParada() {
  // Blocked again before the previous handlers come back: a signal arriving now waits for the
  // host instead of meeting a handler that ends the program.
  ::pthread_sigmask(SIG_SETMASK, &mascaraAntesDaExecucao, nullptr);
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
  if (!instalados) return;
  for (int sinal : kSinais) {
    struct sigaction atual {};
    if (::sigaction(sinal, nullptr, &atual) == 0 && atual.sa_handler != &Tratar) Instalar(sinal, &Tratar);
  }
}

bool SinaisDeParada::Instalados() {
  if (!instalados) return false;
  for (int sinal : kSinais) {
    struct sigaction atual {};
    if (::sigaction(sinal, nullptr, &atual) != 0 || atual.sa_handler != &Tratar) return false;
  }
  return true;
}

int SinalDeParada() { return primeiro.load(); }

int SinaisDeParadaRecebidos() { return recebidos.load(); }

int DescritorDeAvisoDeParada() { return avisoLeitura.load(); }

void AvisoLido() {
  const int fd = avisoLeitura.load();
  if (fd < 0) return;
  char buffer[64];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
}

std::string NomeDoSinal(int sinal) {
  switch (sinal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "sinal " + std::to_string(sinal);
  }
}

}  // namespace kiv::plataforma
