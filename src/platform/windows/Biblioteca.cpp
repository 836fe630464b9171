/*
 * Wraps a loaded Windows DLL as a movable owner of its module handle. The constructor loads the
 * DLL or throws with the system's message. The destructor and move assignment free the handle, and
 * Simbolo looks up exported names. Also builds the library's file name and finds the running
 * executable's folder.
 */
#include "platform/Biblioteca.h"

#include <windows.h>

#include <stdexcept>
#include <utility>

#include "platform/windows/Largo.h"

namespace kiv::plataforma {

Biblioteca::Biblioteca(const std::string& caminho) {
  // Only the system's own folders and the program's are searched, never the current folder.
  HMODULE h = LoadLibraryExW(Largo(caminho).c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  // If the restricted search flag is refused with ERROR_INVALID_PARAMETER, the load is retried
  // with the default search order; any other failure is reported as it is.
  if (!h && GetLastError() == ERROR_INVALID_PARAMETER) h = LoadLibraryW(Largo(caminho).c_str());
  if (!h) throw std::runtime_error(caminho + ": " + MensagemDoWindows(GetLastError()));
  handle_ = h;
}

Biblioteca::~Biblioteca() {
  if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
}

Biblioteca::Biblioteca(Biblioteca&& outra) noexcept : handle_(std::exchange(outra.handle_, nullptr)) {}

Biblioteca& Biblioteca::operator=(Biblioteca&& outra) noexcept {
  if (this != &outra) {
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
    // The moved-from object is left null, so its destructor frees nothing.
    handle_ = std::exchange(outra.handle_, nullptr);
  }
  return *this;
}

void* Biblioteca::Simbolo(const char* nome) const {
  if (!handle_) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), nome));
}

std::string ArquivoDeBiblioteca(const std::string& nome, int) { return nome + ".dll"; }

std::string PastaDoExecutavel() {
  std::wstring caminho(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, caminho.data(), static_cast<DWORD>(caminho.size()));
  // A count equal to the buffer size means the path was cut short; like a failure, it falls back
  // to ".".
  if (n == 0 || n >= caminho.size()) return ".";
  caminho.resize(n);
  const auto barra = caminho.find_last_of(L"\\/");
  return barra == std::wstring::npos ? "." : Estreito(caminho.substr(0, barra));
}

}  // namespace kiv::plataforma
