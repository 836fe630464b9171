// The POSIX side of the tests' shared helpers: temporary folders, shell commands, closed ports.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "support/Ambiente.h"

namespace kiv::teste {

PastaTemporaria::PastaTemporaria() {
  // mkdtemp replaces the trailing XXXXXX in the writable buffer and creates the folder under that
  // unique name.
  std::string modelo = (std::filesystem::temp_directory_path() / "kivteste-XXXXXX").string();
  if (!mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp failed");
  caminho_ = modelo;
}

PastaTemporaria::~PastaTemporaria() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing; a folder that cannot be removed is
  // left behind.
  std::filesystem::remove_all(caminho_, ec);
}

std::string Rodar(const std::string& comando, int& status) {
  std::string saida;
  FILE* p = popen(comando.c_str(), "r");
  if (!p) throw std::runtime_error("popen failed: " + comando);
  std::array<char, 65536> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) saida.append(buffer.data(), n);
  const int r = pclose(p);
  // Gives the exit code on a normal exit, 128 plus the signal when killed (e.g. 137 for signal 9),
  // and 128 otherwise.
  status = WIFEXITED(r) ? WEXITSTATUS(r) : 128 + (WIFSIGNALED(r) ? WTERMSIG(r) : 0);
  return saida;
}

int PortaFechada() {
  // Binding to port 0 lets the system pick a free loopback port. getsockname reads it back, and
  // the socket is closed, so nothing listens there.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

}  // namespace kiv::teste
