// The file calls on Windows: wide paths throughout, no reparse point followed at a name the
// package opens (FILE_FLAG_OPEN_REPARSE_POINT and the file's attribute tag), LockFileEx for the
// locks, MoveFileExW with write-through for the replacement of a file.
#include "platform/Arquivos.h"

// windows.h first: the other Windows headers need its types.
#include <windows.h>

#include <bcrypt.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/ArquivosSistema.h"
#include "platform/Descritor.h"
#include "platform/windows/Largo.h"

namespace kiv::plataforma {
namespace {

HANDLE HandleDe(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// Whether the open file is a regular file (not a folder, a pipe or a device).
bool Comum(int fd) {
  HANDLE h = HandleDe(fd);
  if (GetFileType(h) != FILE_TYPE_DISK) return false;
  FILE_ATTRIBUTE_TAG_INFO marca{};
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &marca, sizeof marca)) return false;
  return !(marca.FileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

long long Tamanho(int fd) {
  LARGE_INTEGER t{};
  return GetFileSizeEx(HandleDe(fd), &t) ? t.QuadPart : -1;
}

}  // namespace

const char* const kSeparadoresDePasta = "/\\";

void CriarPasta(const std::string& pasta) {
  const std::wstring nome = Largo(pasta);
  if (CreateDirectoryW(nome.c_str(), nullptr)) return;
  const DWORD erro = GetLastError();
  const DWORD tipo = GetFileAttributesW(nome.c_str());
  if (tipo != INVALID_FILE_ATTRIBUTES) {
    if (tipo & FILE_ATTRIBUTE_DIRECTORY) return;
    Falha(ENOTDIR, pasta);
  }
  Falha(ErrnoDoWindows(erro), pasta);
}

std::string NomeTemporario(const std::string& caminho) {
  unsigned long long aleatorio = 0;
  if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&aleatorio), sizeof aleatorio, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
    aleatorio = GetTickCount64();
  char sufixo[64];
  std::snprintf(sufixo, sizeof sufixo, ".%lu.%016llx.tmp", static_cast<unsigned long>(GetCurrentProcessId()), aleatorio);
  return caminho + sufixo;
}

int AbrirTrava(const std::string& caminho) {
  Descritor arquivo(AbrirArquivo(caminho, O_RDONLY | O_CREAT | O_NOFOLLOW));
  if (!arquivo.Valido()) FalhaAoAbrir(errno, caminho);
  if (!Comum(arquivo.fd())) Falha(EINVAL, caminho + " (não é um arquivo comum)");
  return arquivo.Soltar();
}

int Travar(int fd, bool esperar) {
  // The first byte stands for the whole file; the lock ends with the handle.
  OVERLAPPED onde{};
  const DWORD modo = LOCKFILE_EXCLUSIVE_LOCK | (esperar ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (LockFileEx(HandleDe(fd), modo, 0, 1, 0, &onde)) return 0;
  const DWORD erro = GetLastError();
  return erro == ERROR_LOCK_VIOLATION || erro == ERROR_IO_PENDING ? EWOULDBLOCK : ErrnoDoWindows(erro);
}

void FecharDescritor(int fd) { ::_close(fd); }

int Truncar(int fd, size_t tamanho) {
  FILE_END_OF_FILE_INFO fim{};
  fim.EndOfFile.QuadPart = static_cast<long long>(tamanho);
  return SetFileInformationByHandle(HandleDe(fd), FileEndOfFileInfo, &fim, sizeof fim) ? 0 : ErrnoDoWindows(GetLastError());
}

// MoveFileExW with write-through returns only once the rename is on disk: nothing more to flush.
int SincronizarPasta(ChamadasArquivo&, const std::string&) { return 0; }

int ChamadasArquivo::Abrir(const char* caminho, int flags, mode_t modo) { return AbrirArquivo(caminho, flags, modo); }
ssize_t ChamadasArquivo::Escrever(int fd, const void* dados, size_t n) {
  return ::_write(fd, dados, static_cast<unsigned>(n > 0x40000000 ? 0x40000000 : n));
}
int ChamadasArquivo::Sincronizar(int fd) {
  if (FlushFileBuffers(HandleDe(fd))) return 0;
  errno = ErrnoDoWindows(GetLastError());
  return -1;
}
int ChamadasArquivo::Fechar(int fd) { return ::_close(fd); }
int ChamadasArquivo::Renomear(const char* de, const char* para) {
  if (MoveFileExW(Largo(de).c_str(), Largo(para).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
  errno = ErrnoDoWindows(GetLastError());
  return -1;
}
int ChamadasArquivo::Remover(const char* caminho) {
  if (DeleteFileW(Largo(caminho).c_str())) return 0;
  errno = ErrnoDoWindows(GetLastError());
  return -1;
}

void ProvarEscrita(const std::string& pasta) {
  const std::string prova = NomeTemporario(pasta + "/.kivxmlvw-prova");
  Descritor arquivo(AbrirArquivo(prova, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW));
  if (!arquivo.Valido()) Falha(errno, pasta);
  arquivo.Fechar();
  if (!DeleteFileW(Largo(prova).c_str())) Falha(ErrnoDoWindows(GetLastError()), prova);
}

void RemoverArquivo(const std::string& caminho) {
  if (DeleteFileW(Largo(caminho).c_str())) return;
  const DWORD erro = GetLastError();
  if (erro != ERROR_FILE_NOT_FOUND && erro != ERROR_PATH_NOT_FOUND) Falha(ErrnoDoWindows(erro), caminho);
}

unsigned long long EspacoLivre(const std::string& pasta) {
  ULARGE_INTEGER livre{};
  if (!GetDiskFreeSpaceExW(Largo(pasta).c_str(), &livre, nullptr, nullptr)) Falha(ErrnoDoWindows(GetLastError()), pasta);
  return livre.QuadPart;
}

ArquivoDeAcrescimo::ArquivoDeAcrescimo(const std::string& caminho) : caminho_(caminho) {
  Descritor arquivo(AbrirArquivo(caminho, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0666));
  if (!arquivo.Valido()) FalhaAoAbrir(errno, caminho);
  if (!Comum(arquivo.fd())) Falha(EINVAL, caminho + " (não é um arquivo comum)");
  const long long tamanho = Tamanho(arquivo.fd());
  if (tamanho < 0) Falha(ErrnoDoWindows(GetLastError()), caminho);
  tamanho_ = reservadoAte_ = static_cast<size_t>(tamanho);
  fd_ = arquivo.Soltar();
}

void ArquivoDeAcrescimo::Reservar(size_t bytes) {
  // The allocation size reserves clusters beyond the end without changing the file's size.
  FILE_ALLOCATION_INFO reserva{};
  reserva.AllocationSize.QuadPart = static_cast<long long>(tamanho_ + bytes);
  // Only a full disk is a failure: a file system (or Wine) that cannot reserve is left as it is.
  if (!SetFileInformationByHandle(HandleDe(fd_), FileAllocationInfo, &reserva, sizeof reserva)) {
    const DWORD erro = GetLastError();
    if (erro == ERROR_DISK_FULL || erro == ERROR_HANDLE_DISK_FULL) Falha(ErrnoDoWindows(erro), caminho_);
  }
  reservadoAte_ = tamanho_ + bytes;
}

void ArquivoDeAcrescimo::Sincronizar() {
  if (!FlushFileBuffers(HandleDe(fd_))) Falha(ErrnoDoWindows(GetLastError()), caminho_);
}

bool Existe(const std::string& caminho) { return GetFileAttributesW(Largo(caminho).c_str()) != INVALID_FILE_ATTRIBUTES; }

std::optional<std::string> LerSeExistir(const std::string& caminho) {
  Descritor arquivo(AbrirArquivo(caminho, O_RDONLY | O_NOFOLLOW));
  if (!arquivo.Valido()) {
    if (errno == ENOENT) return std::nullopt;
    FalhaAoAbrir(errno, caminho);
  }
  if (!Comum(arquivo.fd())) Falha(EINVAL, caminho + " (não é um arquivo comum)");
  std::string conteudo;
  const long long tamanho = Tamanho(arquivo.fd());
  conteudo.reserve(tamanho > 0 ? static_cast<size_t>(tamanho) : 0);
  if (const int erro = LerAteOFim(arquivo.fd(), conteudo)) Falha(erro, caminho);
  return conteudo;
}

size_t RemoverTemporariosAbandonados(const std::string& caminho) {
  const std::string prefixo = NomeDe(caminho) + ".";
  const std::string pasta = PastaDe(caminho);
  WIN32_FIND_DATAW achado{};
  HANDLE busca = FindFirstFileW(Largo(pasta + "/" + prefixo + "*.tmp").c_str(), &achado);
  if (busca == INVALID_HANDLE_VALUE) return 0;
  size_t removidos = 0;
  do {
    const std::string nome = Estreito(achado.cFileName);
    // The pattern also matches short 8.3 names: the long name is checked again.
    if (nome.size() > prefixo.size() + 4 && nome.compare(0, prefixo.size(), prefixo) == 0 &&
        nome.compare(nome.size() - 4, 4, ".tmp") == 0 && DeleteFileW(Largo(pasta + "/" + nome).c_str()))
      ++removidos;
  } while (FindNextFileW(busca, &achado));
  FindClose(busca);
  return removidos;
}

}  // namespace kiv::plataforma
