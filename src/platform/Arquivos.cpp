// The file code every system shares: paths, the crash-safe replacement of a file and the lock
// waits, over the system calls of posix/ or windows/Arquivos.cpp.
#include "platform/Arquivos.h"

#include <fcntl.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/ArquivosSistema.h"
#include "platform/Descritor.h"

namespace kiv::plataforma {
namespace {

ChamadasArquivo chamadasDoSistema;
ChamadasArquivo* chamadas = &chamadasDoSistema;

// "600 s", or "250 ms" below a second.
std::string DescreverDuracao(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
  return std::to_string(d.count()) + " ms";
}

}  // namespace

void Falha(int erro, const std::string& caminho) { throw std::system_error(erro, std::generic_category(), caminho); }

// A name opened with O_NOFOLLOW that is a symbolic link fails with ELOOP, whose text ("Too many
// levels of symbolic links") would not tell the admin what happened.
void FalhaAoAbrir(int erro, const std::string& caminho) {
  if (erro == ELOOP) Falha(erro, caminho + " é um link simbólico, que não é seguido");
  Falha(erro, caminho);
}

void DefinirChamadasArquivo(ChamadasArquivo* novas) { chamadas = novas ? novas : &chamadasDoSistema; }

std::string_view SeparadoresDePasta() { return kSeparadoresDePasta; }

std::string NomeDe(const std::string& caminho) {
  const auto barra = caminho.find_last_of(kSeparadoresDePasta);
  return barra == std::string::npos ? caminho : caminho.substr(barra + 1);
}

std::string PastaDe(const std::string& caminho) {
  const auto barra = caminho.find_last_of(kSeparadoresDePasta);
  if (barra == std::string::npos) return ".";
  return barra == 0 ? "/" : caminho.substr(0, barra);
}

void CriarPastas(const std::string& pasta) {
  // Each parent in turn, so that the message names the component that could not be made.
  const std::string_view separadores = kSeparadoresDePasta;
  for (size_t barra = pasta.find_first_of(kSeparadoresDePasta, 1); barra != std::string::npos;
       barra = pasta.find_first_of(kSeparadoresDePasta, barra + 1)) {
    // A run of separators makes no folder of its own.
    if (separadores.find(pasta[barra - 1]) == std::string_view::npos) CriarPasta(pasta.substr(0, barra));
  }
  CriarPasta(pasta);
}

void SubstituirArquivo(const std::string& caminho, std::string_view conteudo) {
  ChamadasArquivo& c = *chamadas;
  std::string temporario;
  int fd = -1;
  for (int tentativa = 0; fd < 0 && tentativa < 16; ++tentativa) {
    temporario = NomeTemporario(caminho);
    do fd = c.Abrir(temporario.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) Falha(errno, temporario);

  // Until the rename, the file at `caminho` is untouched; a failure removes the new file.
  const auto desfazer = [&](int erro, const std::string& nome) {
    if (fd >= 0) c.Fechar(fd);
    c.Remover(temporario.c_str());
    Falha(erro, nome);
  };
  for (std::string_view resto = conteudo; !resto.empty();) {
    const ssize_t n = c.Escrever(fd, resto.data(), resto.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) desfazer(errno, temporario);
    resto.remove_prefix(static_cast<size_t>(n));
  }
  if (c.Sincronizar(fd) != 0) desfazer(errno, temporario);
  const int fechado = c.Fechar(std::exchange(fd, -1));
  if (fechado != 0) desfazer(errno, temporario);
  if (c.Renomear(temporario.c_str(), caminho.c_str()) != 0) desfazer(errno, caminho);
  // The rename is durable only once the folder's entry is on disk.
  const std::string pasta = PastaDe(caminho);
  if (const int erro = SincronizarPasta(c, pasta)) Falha(erro, pasta);
}

ArquivoDeAcrescimo::~ArquivoDeAcrescimo() {
  if (fd_ >= 0) FecharDescritor(fd_);
}

ArquivoDeAcrescimo::ArquivoDeAcrescimo(ArquivoDeAcrescimo&& outro) noexcept
    : caminho_(std::move(outro.caminho_)),
      fd_(std::exchange(outro.fd_, -1)),
      tamanho_(outro.tamanho_),
      reservadoAte_(outro.reservadoAte_) {}

ArquivoDeAcrescimo& ArquivoDeAcrescimo::operator=(ArquivoDeAcrescimo&& outro) noexcept {
  if (this != &outro) {
    if (fd_ >= 0) FecharDescritor(fd_);
    caminho_ = std::move(outro.caminho_);
    fd_ = std::exchange(outro.fd_, -1);
    tamanho_ = outro.tamanho_;
    reservadoAte_ = outro.reservadoAte_;
  }
  return *this;
}

void ArquivoDeAcrescimo::Anexar(std::string_view registro) {
  // A short write (a full disk) would leave half a record: it is cut off again, so the file ends
  // with whole records only. Should the cut fail too, a reader ignores a last record without its
  // end.
  if (const int erro = EscreverTudo(fd_, registro)) {
    Truncar(fd_, tamanho_);
    Falha(erro, caminho_);
  }
  tamanho_ += registro.size();
}

void ArquivoDeAcrescimo::Esvaziar() {
  if (const int erro = Truncar(fd_, 0)) Falha(erro, caminho_);
  tamanho_ = reservadoAte_ = 0;
}

TravaExclusiva::TravaExclusiva(const std::string& caminho) {
  Descritor arquivo(AbrirTrava(caminho));
  if (const int erro = Travar(arquivo.fd(), true)) Falha(erro, caminho);
  fd_ = arquivo.Soltar();
}

TravaExclusiva::TravaExclusiva(const std::string& caminho, std::chrono::milliseconds limite,
                               const std::function<void()>& desistir) {
  Descritor arquivo(AbrirTrava(caminho));
  const auto fim = std::chrono::steady_clock::now() + limite;
  // The lock calls have no time-out of their own: try, and wait a little between tries.
  while (const int erro = Travar(arquivo.fd(), false)) {
    if (erro != EWOULDBLOCK) Falha(erro, caminho);
    if (desistir) desistir();
    if (std::chrono::steady_clock::now() >= fim)
      throw TravaOcupada("a trava " + caminho + " está ocupada há mais de " + DescreverDuracao(limite));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  fd_ = arquivo.Soltar();
}

TravaExclusiva::~TravaExclusiva() {
  if (fd_ >= 0) FecharDescritor(fd_);  // closing the lock file releases the lock
}

TravaExclusiva::TravaExclusiva(TravaExclusiva&& outra) noexcept : fd_(std::exchange(outra.fd_, -1)) {}

TravaExclusiva& TravaExclusiva::operator=(TravaExclusiva&& outra) noexcept {
  if (this != &outra) {
    if (fd_ >= 0) FecharDescritor(fd_);
    fd_ = std::exchange(outra.fd_, -1);
  }
  return *this;
}

}  // namespace kiv::plataforma
