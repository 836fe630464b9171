#pragma once
// A program the tests start and own: a database server or a tool run to its end. The child gets
// a signal of the test's choice when the test process dies, so a crashed test leaves no server
// behind; the owner stops it, with a bounded wait, also when a test fails.
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

namespace kiv::teste {

struct Programa {
  std::vector<std::string> argumentos;  // the program's path first
  std::vector<std::string> ambiente;    // "NAME=value" lines added to the test's own environment
  std::string pasta;                    // working folder ("" leaves the test's)
  std::string usuario;                  // runs as this user and its group ("" leaves root)
  std::string saida;                    // file for standard output and error ("" for /dev/null)
  std::string entrada;                  // file for standard input ("" for /dev/null)
  int sinalAoMorrer = SIGKILL;          // signal the child gets when the test process dies
};

class Processo {
 public:
  // Starts the program; throws std::runtime_error when it cannot be started.
  explicit Processo(const Programa& programa);
  ~Processo();
  Processo(const Processo&) = delete;
  Processo& operator=(const Processo&) = delete;

  pid_t Pid() const { return pid_; }
  bool Vivo();
  // Sends `sinal` and waits up to `espera` for the end, then SIGKILL. Returns the exit status
  // (128 + signal for a signal). Does nothing when the process already ended.
  int Parar(int sinal, std::chrono::milliseconds espera);
  // Waits up to `espera` for the end; its exit status, or -1 when it did not end in time.
  int Esperar(std::chrono::milliseconds espera);

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// Runs the program to its end within `espera`; its exit status (-1 when killed at the limit).
int RodarAteOFim(const Programa& programa, std::chrono::milliseconds espera);

// Waits until a TCP connection to 127.0.0.1:`porta` succeeds, the process ends, or `espera` runs
// out; true only for the first.
bool EsperarPorta(int porta, Processo& processo, std::chrono::milliseconds espera);

// The numeric user and group of a user name; throws when the user does not exist.
void UsuarioDoSistema(const std::string& nome, uid_t& uid, gid_t& gid);

}  // namespace kiv::teste
