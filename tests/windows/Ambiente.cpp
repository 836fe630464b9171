// The Windows side of the tests' shared helpers (support/Ambiente.h), for the test programs that
// run under Wine.
#include "support/Ambiente.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace kiv::teste {

PastaTemporaria::PastaTemporaria() {
  std::random_device aleatorio;
  // Up to 100 random names are tried; create_directory returns false for a name that already
  // exists, so that case simply tries again.
  for (int tentativa = 0; tentativa < 100 && caminho_.empty(); ++tentativa) {
    const auto pasta = std::filesystem::temp_directory_path() / ("kivteste-" + std::to_string(aleatorio()));
    std::error_code erro;
    // generic_string gives forward slashes, matching the paths the tests build with "/".
    if (std::filesystem::create_directory(pasta, erro)) caminho_ = pasta.generic_string();
  }
  if (caminho_.empty()) throw std::runtime_error("cannot create a temporary folder");
}

// Errors are swallowed, so leaving a scope never throws even if the folder is still in use.
PastaTemporaria::~PastaTemporaria() {
  std::error_code ec;
  std::filesystem::remove_all(caminho_, ec);
}

std::string LerArquivo(const std::string& caminho) {
  // u8path decodes the UTF-8 path, so accented folder names reach the wide Windows API intact.
  std::ifstream f(std::filesystem::u8path(caminho), std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + caminho);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void EscreverArquivo(const std::string& caminho, const std::string& conteudo) {
  // Binary mode plus trunc writes the bytes exactly, with no CR added before LF, and replaces any
  // earlier content.
  std::ofstream f(std::filesystem::u8path(caminho), std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + caminho);
  f << conteudo;
}

bool Existe(const std::string& caminho) { return std::filesystem::exists(std::filesystem::u8path(caminho)); }

// KIV_FIXTURES_DIR is a macro; the name is joined to it with "/".
std::string Fixture(const std::string& nome) { return std::string(KIV_FIXTURES_DIR) + "/" + nome; }

std::string Rodar(const std::string& comando, int& status) {
  std::string saida;
  // "rb" keeps the command's CR LF line ends as they are.
  FILE* p = _popen(comando.c_str(), "rb");
  if (!p) throw std::runtime_error("popen failed: " + comando);
  std::array<char, 65536> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) saida.append(buffer.data(), n);
  // Unlike the POSIX side, the value _pclose returns is stored without decoding.
  status = _pclose(p);
  return saida;
}

int PortaFechada() {
  WSADATA dados;
  // Winsock must be started before socket() is called. Binding port 0 below lets the system choose
  // a free loopback port, which is closed again before it is returned.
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

// Pins the clock and the regional settings for the object's lifetime.
AmbienteFixo::AmbienteFixo(plataforma::DataHora agora, plataforma::ConfiguracaoRegional regional) {
  plataforma::FixarRelogio(agora);
  plataforma::FixarRegional(std::move(regional));
}

AmbienteFixo::~AmbienteFixo() {
  // nullopt undoes both fixes when the object leaves scope.
  plataforma::FixarRelogio(std::nullopt);
  plataforma::FixarRegional(std::nullopt);
}

plataforma::DataHora Marco2012() { return {2012, 3, 15, 14, 30, 0, 0}; }

plataforma::ConfiguracaoRegional RegionalBrasil() { return {",", "/", "dd/MM/yyyy", ":"}; }

}  // namespace kiv::teste
