/*
 * Carries out the portable file operations on POSIX: folders, temporary names, lock files, append
 * files, reads and cleanup of leftover temporaries, reporting failures through Falha or
 * FalhaAoAbrir. Files are opened with O_NOFOLLOW and O_NONBLOCK and then checked with fstat, so a
 * link, pipe or device at the name fails instead of being followed or waited on.
 * ArquivoDeAcrescimo keeps the file's size and how far space was reserved past it.
 * SincronizarPasta makes its calls through a ChamadasArquivo object, whose methods are the bare
 * system calls.
 */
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
#include <memory>
#include <utility>

#include "platform/ArquivosSistema.h"
#include "platform/Descritor.h"

namespace kiv::plataforma {

const char* const kSeparadoresDePasta = "/";

void CriarPasta(const std::string& pasta) {
  // mkdir's errno is kept before stat can overwrite it. A folder already at the name, even a link
  // to one, since stat follows links, counts as success; any other entry there is ENOTDIR.
  if (::mkdir(pasta.c_str(), 0777) == 0) return;
  const int erro = errno;
  struct stat st {};
  if (::stat(pasta.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return;
    Falha(ENOTDIR, pasta);
  }
  Falha(erro, pasta);
}

std::string NomeTemporario(const std::string& caminho) {
  unsigned long long aleatorio = 0;
  // If getrandom cannot fill all 8 bytes, for example before the system's random pool is ready,
  // the steady clock stands in. With pid 1234, "a.xml" becomes "a.xml.1234.<16 hex digits>.tmp",
  // the shape RemoverTemporariosAbandonados looks for.
  if (::getrandom(&aleatorio, sizeof aleatorio, GRND_NONBLOCK) != sizeof aleatorio)
    aleatorio = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  char sufixo[64];
  std::snprintf(sufixo, sizeof sufixo, ".%ld.%016llx.tmp", static_cast<long>(::getpid()), aleatorio);
  return caminho + sufixo;
}

int AbrirTrava(const std::string& caminho) {
  // Read access is enough for flock, so a lock file another user created can still be used;
  // non-blocking, so a pipe planted at the name fails below instead of waiting for a writer.
  Descritor arquivo(AbrirArquivo(caminho, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK));
  if (!arquivo.Valido()) FalhaAoAbrir(errno, caminho);
  struct stat st {};
  if (::fstat(arquivo.fd(), &st) != 0) Falha(errno, caminho);
  if (!S_ISREG(st.st_mode)) Falha(EINVAL, caminho + " (não é um arquivo comum)");
  // The caller now owns the descriptor and must close it.
  return arquivo.Soltar();
}

int ChamadasArquivo::Abrir(const char* caminho, int flags, mode_t modo) { return ::open(caminho, flags, modo); }
ssize_t ChamadasArquivo::Escrever(int fd, const void* dados, size_t n) { return ::write(fd, dados, n); }
int ChamadasArquivo::Sincronizar(int fd) { return ::fsync(fd); }
int ChamadasArquivo::Fechar(int fd) { return ::close(fd); }
int ChamadasArquivo::Renomear(const char* de, const char* para) { return ::rename(de, para); }
int ChamadasArquivo::Remover(const char* caminho) { return ::unlink(caminho); }

void ProvarEscrita(const std::string& pasta) {
  std::string modelo = pasta + "/.kivxmlvw-prova-XXXXXX";
  // mkostemp creates a new file under a unique name, which proves the folder accepts new files; it
  // is removed at once.
  const int fd = ::mkostemp(modelo.data(), O_CLOEXEC);
  if (fd < 0) Falha(errno, pasta);
  ::close(fd);
  if (::unlink(modelo.c_str()) != 0) Falha(errno, modelo);
}

void RemoverArquivo(const std::string& caminho) {
  // A file that is already gone is not an error.
  if (::unlink(caminho.c_str()) != 0 && errno != ENOENT) Falha(errno, caminho);
}

unsigned long long EspacoLivre(const std::string& pasta) {
  struct statvfs st {};
  if (::statvfs(pasta.c_str(), &st) != 0) Falha(errno, pasta);
  // f_bavail counts the blocks open to unprivileged users; 1000 blocks of 4096 bytes give 4096000.
  return static_cast<unsigned long long>(st.f_bavail) * st.f_frsize;
}

ArquivoDeAcrescimo::ArquivoDeAcrescimo(const std::string& caminho) : caminho_(caminho) {
  Descritor arquivo(AbrirArquivo(caminho, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0666));
  if (!arquivo.Valido()) FalhaAoAbrir(errno, caminho);
  struct stat st {};
  if (::fstat(arquivo.fd(), &st) != 0) Falha(errno, caminho);
  if (!S_ISREG(st.st_mode)) Falha(EINVAL, caminho + " (não é um arquivo comum)");
  // Both start at the current size, so the first reservation begins at the end of the file.
  tamanho_ = reservadoAte_ = static_cast<size_t>(st.st_size);
  fd_ = arquivo.Soltar();
}

void ArquivoDeAcrescimo::Reservar(size_t bytes) {
  // FALLOC_FL_KEEP_SIZE reserves blocks without changing the visible size. A file system without
  // fallocate is ignored, and reservadoAte_ still moves forward.
  const int r = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(tamanho_), static_cast<off_t>(bytes));
  if (r != 0 && errno != EOPNOTSUPP && errno != ENOSYS) Falha(errno, caminho_);
  reservadoAte_ = tamanho_ + bytes;
}

void ArquivoDeAcrescimo::Sincronizar() {
  if (::fsync(fd_) != 0) Falha(errno, caminho_);
}

bool Existe(const std::string& caminho) {
  struct stat st {};
  // lstat, so a dangling link still counts as existing.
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
  // Reserving the size lets LerAteOFim read straight into the text.
  conteudo.reserve(st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0);
  if (const int erro = LerAteOFim(arquivo.fd(), conteudo)) Falha(erro, caminho);
  return conteudo;
}

size_t RemoverTemporariosAbandonados(const std::string& caminho) {
  const std::string prefixo = NomeDe(caminho) + ".";
  const std::string pasta = PastaDe(caminho);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(pasta.c_str()), &::closedir);
  if (!dir) return 0;
  size_t removidos = 0;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string_view nome = e->d_name;
    // For "a.xml", "a.xml.1234.ff.tmp" matches, while "a.xml.tmp" is too short to. Removals that
    // fail are not counted.
    if (nome.size() > prefixo.size() + 4 && nome.substr(0, prefixo.size()) == prefixo &&
        nome.substr(nome.size() - 4) == ".tmp") {
      // unlink removes a link itself, never what it points to.
      if (::unlinkat(::dirfd(dir.get()), e->d_name, 0) == 0) ++removidos;
    }
  }
  return removidos;
}

int SincronizarPasta(ChamadasArquivo& c, const std::string& pasta) {
  const int dir = c.Abrir(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dir < 0) return errno;
  // EINVAL means the file system cannot sync a folder, which is taken as success; errno is read
  // before close can change it.
  const bool sincronizada = c.Sincronizar(dir) == 0 || errno == EINVAL;
  const int erro = errno;
  c.Fechar(dir);
  return sincronizada ? 0 : erro;
}

int Travar(int fd, bool esperar) {
  // Retries when a signal interrupts; without waiting, a lock held elsewhere returns EWOULDBLOCK.
  while (::flock(fd, esperar ? LOCK_EX : LOCK_EX | LOCK_NB) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

void FecharDescritor(int fd) { ::close(fd); }

int Truncar(int fd, size_t tamanho) { return ::ftruncate(fd, static_cast<off_t>(tamanho)) == 0 ? 0 : errno; }

}  // namespace kiv::plataforma
