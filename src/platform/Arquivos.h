#pragma once
// File-system calls the register needs: folders, whole-file reads, crash-safe replacement of a
// file and exclusive locks shared with other processes. None of them follows a symbolic link at
// the name it works on (a link planted in the Work folder must not make the job write or read
// another file), while the folders on the way may be links. Failures are std::system_error whose
// message names the path and the system's reason.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kiv::plataforma {

// The characters that end a folder's name in a path: "/", and on Windows "\\" too.
std::string_view SeparadoresDePasta();

// The folder part of a path: up to its last separator ("/" for a file at the root, "." without
// one).
std::string PastaDe(const std::string& caminho);

// Creates the folder together with any missing parent folders; an existing folder is fine.
void CriarPastas(const std::string& pasta);

// Proves that files can be created in the folder: creates a probe file and removes it.
void ProvarEscrita(const std::string& pasta);

// Removes the file at the path (a link itself, never its target); nothing there is fine.
void RemoverArquivo(const std::string& caminho);

// Bytes an unprivileged writer can still put in the folder's file system.
unsigned long long EspacoLivre(const std::string& pasta);

// A file opened for appending records, never through a link and only when it is a regular file
// (created when missing). Each Anexar is one write() of the whole record, so a process killed
// afterwards leaves it in the file system's cache; Sincronizar puts it on disk.
class ArquivoDeAcrescimo {
 public:
  explicit ArquivoDeAcrescimo(const std::string& caminho);
  ~ArquivoDeAcrescimo();
  ArquivoDeAcrescimo(ArquivoDeAcrescimo&& outro) noexcept;
  ArquivoDeAcrescimo& operator=(ArquivoDeAcrescimo&& outro) noexcept;
  ArquivoDeAcrescimo(const ArquivoDeAcrescimo&) = delete;
  ArquivoDeAcrescimo& operator=(const ArquivoDeAcrescimo&) = delete;
  // Each throws std::system_error naming the file.
  void Anexar(std::string_view registro);
  void Sincronizar();
  void Esvaziar();  // back to an empty file, its reserved room given back
  // Reserves room on the disk for `bytes` more beyond the end of the file, so that records
  // appended within it never meet a full disk. A file system that cannot reserve is left as it is.
  void Reservar(size_t bytes);
  // Bytes still reserved beyond the end.
  size_t Reservado() const { return reservadoAte_ > tamanho_ ? reservadoAte_ - tamanho_ : 0; }

 private:
  std::string caminho_;
  int fd_ = -1;
  size_t tamanho_ = 0;
  size_t reservadoAte_ = 0;
};

// Whether something exists at the path; a symbolic link counts, even a broken one.
bool Existe(const std::string& caminho);

// The whole content of the regular file at the path, or std::nullopt when there is nothing there.
// A symbolic link, a folder, a pipe or a device at the path fails.
std::optional<std::string> LerSeExistir(const std::string& caminho);

// Replaces the file with `conteudo` so that a crash or a full disk leaves either the old file or
// the whole new one: writes a new temporary file of a unique name beside it (created exclusively,
// never through a link), flushes it to disk, renames it over the file and flushes the folder.
// Whatever is at the path, a link included, is replaced, never written through.
void SubstituirArquivo(const std::string& caminho, std::string_view conteudo);

// Removes the temporary files SubstituirArquivo left beside `caminho` when a writer was killed
// half-way (names beginning with the file's name and a dot, ending in ".tmp"). Only the caller
// that holds the file's writers' lock may call it. Returns how many it removed.
size_t RemoverTemporariosAbandonados(const std::string& caminho);

// The system calls of SubstituirArquivo, behind an interface a test can replace to see their
// order and to make any one of them fail. Each returns what the system call returns, with errno.
class ChamadasArquivo {
 public:
  virtual ~ChamadasArquivo() = default;
  virtual int Abrir(const char* caminho, int flags, mode_t modo);
  virtual ssize_t Escrever(int fd, const void* dados, size_t n);
  virtual int Sincronizar(int fd);
  virtual int Fechar(int fd);
  virtual int Renomear(const char* de, const char* para);
  virtual int Remover(const char* caminho);
};

// The calls SubstituirArquivo makes from now on; nullptr restores the system's.
void DefinirChamadasArquivo(ChamadasArquivo* chamadas);

// A lock that another holder kept for longer than the caller would wait.
class TravaOcupada : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An exclusive flock on a lock file (created when missing), held for the object's life. It
// excludes other processes and other holders in this process alike.
class TravaExclusiva {
 public:
  // Waits as long as it takes.
  explicit TravaExclusiva(const std::string& caminho);
  // Waits at most `limite`, then throws TravaOcupada; `desistir`, asked while waiting, may end
  // the wait early by throwing.
  TravaExclusiva(const std::string& caminho, std::chrono::milliseconds limite,
                 const std::function<void()>& desistir = {});
  ~TravaExclusiva();
  TravaExclusiva(TravaExclusiva&& outra) noexcept;
  TravaExclusiva& operator=(TravaExclusiva&& outra) noexcept;
  TravaExclusiva(const TravaExclusiva&) = delete;
  TravaExclusiva& operator=(const TravaExclusiva&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace kiv::plataforma
