#include "platform/Descritor.h"

#include <windows.h>

#include <io.h>

#include <cerrno>
#include <climits>
#include <utility>

#include "platform/windows/Largo.h"

namespace kiv::plataforma {

Descritor::~Descritor() {
  if (fd_ >= 0) ::_close(fd_);
}

int Descritor::Soltar() { return std::exchange(fd_, -1); }

int Descritor::Fechar() {
  const int fd = std::exchange(fd_, -1);
  return fd >= 0 && ::_close(fd) != 0 ? errno : 0;
}

// The open() flags as CreateFileW's arguments; the handle is then given a C runtime descriptor,
// so the callers read, write and close the same way on every system.
int AbrirArquivo(const std::string& caminho, int flags, mode_t) {
  const int acesso = flags & (O_RDONLY | O_WRONLY | O_RDWR);
  DWORD direitos = acesso == O_WRONLY ? GENERIC_WRITE : acesso == O_RDWR ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  DWORD criacao = OPEN_EXISTING;
  if ((flags & O_CREAT) && (flags & O_EXCL)) criacao = CREATE_NEW;
  else if ((flags & O_CREAT) && (flags & O_TRUNC)) criacao = CREATE_ALWAYS;
  else if (flags & O_CREAT) criacao = OPEN_ALWAYS;
  else if (flags & O_TRUNC) criacao = TRUNCATE_EXISTING;
  DWORD atributos = FILE_ATTRIBUTE_NORMAL;
  if (flags & O_NOFOLLOW) atributos |= FILE_FLAG_OPEN_REPARSE_POINT;
  if (flags & O_DIRECTORY) atributos |= FILE_FLAG_BACKUP_SEMANTICS;
  // Shared as a POSIX file is: others may read, write, rename or remove it while it is open.
  const DWORD partilha = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const std::wstring nome = Largo(caminho);
  HANDLE h = CreateFileW(nome.c_str(), direitos, partilha, nullptr, criacao, atributos, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD erro = GetLastError();
    const DWORD tipo = GetFileAttributesW(nome.c_str());
    errno = erro == ERROR_ACCESS_DENIED && tipo != INVALID_FILE_ATTRIBUTES && (tipo & FILE_ATTRIBUTE_DIRECTORY)
                ? EISDIR
                : ErrnoDoWindows(erro);
    return -1;
  }
  if (flags & O_NOFOLLOW) {
    // A reparse point (a symbolic link or a junction) at the name is refused, never followed.
    FILE_ATTRIBUTE_TAG_INFO marca{};
    if (GetFileInformationByHandleEx(h, FileAttributeTagInfo, &marca, sizeof marca) &&
        (marca.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      CloseHandle(h);
      errno = ELOOP;
      return -1;
    }
  }
  int modo = _O_BINARY;
  if (acesso == O_RDONLY) modo |= _O_RDONLY;
  if (flags & O_APPEND) modo |= _O_APPEND;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), modo);
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
  }
  return fd;
}

int EscreverTudo(int fd, std::string_view conteudo) {
  while (!conteudo.empty()) {
    const unsigned parte = conteudo.size() > INT_MAX ? INT_MAX : static_cast<unsigned>(conteudo.size());
    const int n = ::_write(fd, conteudo.data(), parte);
    if (n < 0) return errno;
    conteudo.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

int LerAteOFim(int fd, std::string& destino) {
  char buffer[65536];
  for (;;) {
    const int n = ::_read(fd, buffer, sizeof buffer);
    if (n < 0) return errno;
    if (n == 0) return 0;
    destino.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace kiv::plataforma
