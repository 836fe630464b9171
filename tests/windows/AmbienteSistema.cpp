// The Windows side of the tests' shared helpers (support/Ambiente.h): temporary folders, shell
// commands, closed ports, for the test programs that run under Wine.
#include "support/Ambiente.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace kiv::teste {

PastaTemporaria::PastaTemporaria() {
  std::random_device aleatorio;
  for (int tentativa = 0; tentativa < 100 && caminho_.empty(); ++tentativa) {
    // The name comes from std::random_device; a name that is already taken makes create_directory
    // fail, and the loop tries another, up to 100 times.
    const auto pasta = std::filesystem::temp_directory_path() / ("kivteste-" + std::to_string(aleatorio()));
    std::error_code erro;
    if (std::filesystem::create_directory(pasta, erro)) caminho_ = pasta.generic_string();
  }
  if (caminho_.empty()) throw std::runtime_error("cannot create a temporary folder");
}

PastaTemporaria::~PastaTemporaria() {
  std::error_code ec;
  // The error_code form keeps the destructor from throwing; a leftover folder is ignored.
  std::filesystem::remove_all(caminho_, ec);
}

std::string Rodar(const std::string& comando, int& status) {
  std::string saida;
  // Binary read, so CR LF from Windows programs survives into the returned text.
  FILE* p = _popen(comando.c_str(), "rb");
  if (!p) throw std::runtime_error("popen failed: " + comando);
  std::array<char, 65536> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) saida.append(buffer.data(), n);
  // The status is whatever _pclose returns, with no decoding of the exit code.
  status = _pclose(p);
  return saida;
}

int PortaFechada() {
  WSADATA dados;
  // Winsock is started before the socket. Port 0 lets the system assign a free loopback port, read
  // back with getsockname after bind.
  WSAStartup(MAKEWORD(2, 2), &dados);
  const SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  closesocket(s);
  return ntohs(a.sin_port);
}

}  // namespace kiv::teste
