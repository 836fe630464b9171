#include "platform/Arquivos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/Descritor.h"

namespace kiv::plataforma {
namespace {

[[noreturn]] void Falha(int erro, const std::string& caminho) {
  throw std::system_error(erro, std::generic_category(), caminho);
}

// A name opened with O_NOFOLLOW that is a symbolic link fails with ELOOP, whose text ("Too many
// levels of symbolic links") would not tell the admin what happened.
[[noreturn]] void FalhaAoAbrir(int erro, const std::string& caminho) {
  if (erro == ELOOP) Falha(erro, caminho + " é um link simbólico, que não é seguido");
  Falha(erro, caminho);
}

void CriarPasta(const std::string& pasta) {
  if (::mkdir(pasta.c_str(), 0777) == 0) return;
  const int erro = errno;
  struct stat st {};
  if (::stat(pasta.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return;
    Falha(ENOTDIR, pasta);
  }
  Falha(erro, pasta);
}

ChamadasArquivo chamadasDoSistema;
ChamadasArquivo* chamadas = &chamadasDoSistema;

// The final component of a path.
std::string NomeDe(const std::string& caminho) {
  const auto barra = caminho.find_last_of('/');
  return barra == std::string::npos ? caminho : caminho.substr(barra + 1);
}

// A name for a new temporary file beside `caminho`, unlikely to be taken: the process and random
// bits. It is created exclusively, so a taken name only costs another try.
std::string NomeTemporario(const std::string& caminho) {
  unsigned long long aleatorio = 0;
  if (::getrandom(&aleatorio, sizeof aleatorio, GRND_NONBLOCK) != sizeof aleatorio)
    aleatorio = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  char sufixo[64];
  std::snprintf(sufixo, sizeof sufixo, ".%ld.%016llx.tmp", static_cast<long>(::getpid()), aleatorio);
  return caminho + sufixo;
}

// Opens a lock file without following a link at its name, and only when it is a regular file.
int AbrirTrava(const std::string& caminho) {
  // Read access is enough for flock, so a lock file another user created can still be used;
  // non-blocking, so a pipe planted at the name fails below instead of waiting for a writer.
  Descritor arquivo(AbrirArquivo(caminho, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK));
  if (!arquivo.Valido()) FalhaAoAbrir(errno, caminho);
  struct stat st {};
  if (::fstat(arquivo.fd(), &st) != 0) Falha(errno, caminho);
  if (!S_ISREG(st.st_mode)) Falha(EINVAL, caminho + " (não é um arquivo comum)");
  return arquivo.Soltar();
}

// "600 s", or "250 ms" below a second.
std::string DescreverDuracao(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
  return std::to_string(d.count()) + " ms";
}

}  // namespace

int ChamadasArquivo::Abrir(const char* caminho, int flags, mode_t modo) { return ::open(caminho, flags, modo); }
ssize_t ChamadasArquivo::Escrever(int fd, const void* dados, size_t n) { return ::write(fd, dados, n); }
int ChamadasArquivo::Sincronizar(int fd) { return ::fsync(fd); }
int ChamadasArquivo::Fechar(int fd) { return ::close(fd); }
int ChamadasArquivo::Renomear(const char* de, const char* para) { return ::rename(de, para); }
int ChamadasArquivo::Remover(const char* caminho) { return ::unlink(caminho); }

void DefinirChamadasArquivo(ChamadasArquivo* novas) { chamadas = novas ? novas : &chamadasDoSistema; }

std::string PastaDe(const std::string& caminho) {
  const auto barra = caminho.find_last_of('/');
  if (barra == std::string::npos) return ".";
  return barra == 0 ? "/" : caminho.substr(0, barra);
}

void CriarPastas(const std::string& pasta) {
  // Each parent in turn, so that the message names the component that could not be made.
  for (size_t barra = pasta.find('/', 1); barra != std::string::npos; barra = pasta.find('/', barra + 1))
    if (pasta[barra - 1] != '/') CriarPasta(pasta.substr(0, barra));
  CriarPasta(pasta);
}

void ProvarEscrita(const std::string& pasta) {
  std::string modelo = pasta + "/.kivxmlvw-prova-XXXXXX";
  const int fd = ::mkostemp(modelo.data(), O_CLOEXEC);
  if (fd < 0) Falha(errno, pasta);
  ::close(fd);
  if (::unlink(modelo.c_str()) != 0) Falha(errno, modelo);
}

void RemoverArquivo(const std::string& caminho) {
  if (::unlink(caminho.c_str()) != 0 && errno != ENOENT) Falha(errno, caminho);
}

unsigned long long EspacoLivre(const std::string& pasta) {
  struct statvfs st {};
  if (::statvfs(pasta.c_str(), &st) != 0) Falha(errno, pasta);
  return static_cast<unsigned long long>(st.f_bavail) * st.f_frsize;
}

ArquivoDeAcrescimo::ArquivoDeAcrescimo(const std::string& caminho) : caminho_(caminho) {
  Descritor arquivo(AbrirArquivo(caminho, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0666));
  if (!arquivo.Valido()) FalhaAoAbrir(errno, caminho);
  struct stat st {};
  if (::fstat(arquivo.fd(), &st) != 0) Falha(errno, caminho);
  if (!S_ISREG(st.st_mode)) Falha(EINVAL, caminho + " (não é um arquivo comum)");
  tamanho_ = reservadoAte_ = static_cast<size_t>(st.st_size);
  fd_ = arquivo.Soltar();
}

ArquivoDeAcrescimo::~ArquivoDeAcrescimo() {
  if (fd_ >= 0) ::close(fd_);
}

ArquivoDeAcrescimo::ArquivoDeAcrescimo(ArquivoDeAcrescimo&& outro) noexcept
    : caminho_(std::move(outro.caminho_)),
      fd_(std::exchange(outro.fd_, -1)),
      tamanho_(outro.tamanho_),
      reservadoAte_(outro.reservadoAte_) {}

ArquivoDeAcrescimo& ArquivoDeAcrescimo::operator=(ArquivoDeAcrescimo&& outro) noexcept {
  if (this != &outro) {
    if (fd_ >= 0) ::close(fd_);
    caminho_ = std::move(outro.caminho_);
    fd_ = std::exchange(outro.fd_, -1);
    tamanho_ = outro.tamanho_;
    reservadoAte_ = outro.reservadoAte_;
  }
  return *this;
}

void ArquivoDeAcrescimo::Anexar(std::string_view registro) {
  // A short write (a full disk) would leave half a record: it is cut off again, so the file ends
  // with whole records only.
  if (const int erro = EscreverTudo(fd_, registro)) {
    if (::ftruncate(fd_, static_cast<off_t>(tamanho_)) != 0) {
      // The torn record stays; a reader ignores a last record without its end.
    }
    Falha(erro, caminho_);
  }
  tamanho_ += registro.size();
}

void ArquivoDeAcrescimo::Reservar(size_t bytes) {
  const int r = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(tamanho_), static_cast<off_t>(bytes));
  if (r != 0 && errno != EOPNOTSUPP && errno != ENOSYS) Falha(errno, caminho_);
  reservadoAte_ = tamanho_ + bytes;
}

void ArquivoDeAcrescimo::Sincronizar() {
  if (::fsync(fd_) != 0) Falha(errno, caminho_);
}

void ArquivoDeAcrescimo::Esvaziar() {
  if (::ftruncate(fd_, 0) != 0) Falha(errno, caminho_);
  tamanho_ = reservadoAte_ = 0;
}

bool Existe(const std::string& caminho) {
  struct stat st {};
  return ::lstat(caminho.c_str(), &st) == 0;
}

std::optional<std::string> LerSeExistir(const std::string& caminho) {
  Descritor arquivo(AbrirArquivo(caminho, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
  if (!arquivo.Valido()) {
    if (errno == ENOENT) return std::nullopt;
    FalhaAoAbrir(errno, caminho);
  }
  struct stat st {};
  if (::fstat(arquivo.fd(), &st) != 0) Falha(errno, caminho);
  if (S_ISDIR(st.st_mode)) Falha(EISDIR, caminho);
  if (!S_ISREG(st.st_mode)) Falha(EINVAL, caminho + " (não é um arquivo comum)");
  std::string conteudo;
  conteudo.reserve(st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0);
  if (const int erro = LerAteOFim(arquivo.fd(), conteudo)) Falha(erro, caminho);
  return conteudo;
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
  const int dir = c.Abrir(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dir < 0) Falha(errno, pasta);
  const bool sincronizada = c.Sincronizar(dir) == 0 || errno == EINVAL;
  const int erro = errno;
  c.Fechar(dir);
  if (!sincronizada) Falha(erro, pasta);
}

size_t RemoverTemporariosAbandonados(const std::string& caminho) {
  const std::string prefixo = NomeDe(caminho) + ".";
  const std::string pasta = PastaDe(caminho);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(pasta.c_str()), &::closedir);
  if (!dir) return 0;
  size_t removidos = 0;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string_view nome = e->d_name;
    if (nome.size() > prefixo.size() + 4 && nome.substr(0, prefixo.size()) == prefixo &&
        nome.substr(nome.size() - 4) == ".tmp") {
      // unlink removes a link itself, never what it points to.
      if (::unlinkat(::dirfd(dir.get()), e->d_name, 0) == 0) ++removidos;
    }
  }
  return removidos;
}

TravaExclusiva::TravaExclusiva(const std::string& caminho) {
  Descritor arquivo(AbrirTrava(caminho));
  while (::flock(arquivo.fd(), LOCK_EX) != 0)
    if (errno != EINTR) Falha(errno, caminho);
  fd_ = arquivo.Soltar();
}

TravaExclusiva::TravaExclusiva(const std::string& caminho, std::chrono::milliseconds limite,
                               const std::function<void()>& desistir) {
  Descritor arquivo(AbrirTrava(caminho));
  const auto fim = std::chrono::steady_clock::now() + limite;
  // flock has no time-out of its own: try, and wait a little between tries.
  while (::flock(arquivo.fd(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) Falha(errno, caminho);
    if (desistir) desistir();
    if (std::chrono::steady_clock::now() >= fim)
      throw TravaOcupada("a trava " + caminho + " está ocupada há mais de " + DescreverDuracao(limite));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  fd_ = arquivo.Soltar();
}

TravaExclusiva::~TravaExclusiva() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

TravaExclusiva::TravaExclusiva(TravaExclusiva&& outra) noexcept : fd_(std::exchange(outra.fd_, -1)) {}

TravaExclusiva& TravaExclusiva::operator=(TravaExclusiva&& outra) noexcept {
  if (this != &outra) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(outra.fd_, -1);
  }
  return *this;
}

}  // namespace kiv::plataforma
