#include "support/Processo.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kiv::teste {
namespace {

using Relogio = std::chrono::steady_clock;

int Abrir(const std::string& caminho, int modo) {
  const int fd = open(caminho.empty() ? "/dev/null" : caminho.c_str(), modo | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot open " + caminho + ": " + std::strerror(errno));
  return fd;
}

}  // namespace

void UsuarioDoSistema(const std::string& nome, uid_t& uid, gid_t& gid) {
  const passwd* p = getpwnam(nome.c_str());
  if (!p) throw std::runtime_error("no user " + nome);
  uid = p->pw_uid;
  gid = p->pw_gid;
}

Processo::Processo(const Programa& programa) {
  // Everything the child needs is made before the fork: between fork and exec a threaded
  // process may only make async-signal-safe calls.
  std::vector<std::string> ambiente;
  for (char** e = environ; *e; ++e) ambiente.emplace_back(*e);
  for (const auto& extra : programa.ambiente) {
    const std::string chave = extra.substr(0, extra.find('=') + 1);
    std::erase_if(ambiente, [&](const std::string& e) { return e.compare(0, chave.size(), chave) == 0; });
    ambiente.push_back(extra);
  }
  std::vector<char*> argv, envp;
  for (const auto& a : programa.argumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : ambiente) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  uid_t uid = 0;
  gid_t gid = 0;
  const bool trocar = !programa.usuario.empty();
  if (trocar) UsuarioDoSistema(programa.usuario, uid, gid);
  const int entrada = Abrir(programa.entrada, O_RDONLY);
  const int saida = Abrir(programa.saida, O_WRONLY | O_CREAT | O_APPEND);
  int aviso[2];  // the child writes errno here when exec fails; exec closes it otherwise
  if (pipe2(aviso, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t pai = getpid();

  pid_ = fork();
  if (pid_ == 0) {
    setpgid(0, 0);
    int erro = 0;
    if (trocar && (setgroups(1, &gid) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) erro = errno;
    // Set after the change of user, which clears it.
    if (!erro && prctl(PR_SET_PDEATHSIG, programa.sinalAoMorrer) != 0) erro = errno;
    if (!erro && getppid() != pai) _exit(127);
    if (!erro && !programa.pasta.empty() && chdir(programa.pasta.c_str()) != 0) erro = errno;
    if (!erro && (dup2(entrada, 0) < 0 || dup2(saida, 1) < 0 || dup2(saida, 2) < 0)) erro = errno;
    if (!erro) {
      execve(argv[0], argv.data(), envp.data());
      erro = errno;
    }
    [[maybe_unused]] const ssize_t n = write(aviso[1], &erro, sizeof erro);
    _exit(127);
  }
  const int erroFork = errno;
  close(aviso[1]);
  close(entrada);
  close(saida);
  if (pid_ < 0) {
    close(aviso[0]);
    throw std::runtime_error(std::string("fork failed: ") + std::strerror(erroFork));
  }
  int erro = 0;
  ssize_t n;
  while ((n = read(aviso[0], &erro, sizeof erro)) < 0 && errno == EINTR) {
  }
  close(aviso[0]);
  if (n > 0) {
    Esperar(std::chrono::seconds(5));
    pid_ = -1;
    throw std::runtime_error("cannot start " + programa.argumentos.at(0) + ": " + std::strerror(erro));
  }
}

Processo::~Processo() { Parar(SIGTERM, std::chrono::seconds(10)); }

bool Processo::Vivo() {
  if (pid_ <= 0 || status_ >= 0) return false;
  int s = 0;
  const pid_t r = waitpid(pid_, &s, WNOHANG);
  if (r == pid_) {
    status_ = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
    return false;
  }
  return r == 0;
}

int Processo::Esperar(std::chrono::milliseconds espera) {
  const auto limite = Relogio::now() + espera;
  while (Vivo()) {
    if (Relogio::now() >= limite) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

int Processo::Parar(int sinal, std::chrono::milliseconds espera) {
  if (!Vivo()) return status_;
  kill(pid_, sinal);
  if (Esperar(espera) < 0) {
    kill(-pid_, SIGKILL);  // its whole process group
    kill(pid_, SIGKILL);
    Esperar(std::chrono::seconds(10));
  }
  return status_;
}

int RodarAteOFim(const Programa& programa, std::chrono::milliseconds espera) {
  Processo p(programa);
  const int status = p.Esperar(espera);
  if (status < 0) p.Parar(SIGKILL, std::chrono::seconds(5));
  return status;
}

bool EsperarPorta(int porta, Processo& processo, std::chrono::milliseconds espera) {
  const auto limite = Relogio::now() + espera;
  while (processo.Vivo() && Relogio::now() < limite) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(porta));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ligou = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    if (ligou) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace kiv::teste
