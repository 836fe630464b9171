// The three functions a Windows host calls; nothing else leaves the library (KIVXmlVW.def).
// Texts cross the boundary as OLE automation strings (BSTR, UTF-16): the library releases the
// variable's previous string with SysFreeString and stores a new one from SysAllocStringLen,
// which the host owns and releases the same way. The path is only read.
#include "KIVXmlVW.h"

#include <windows.h>

#include <oleauto.h>

#include <string>

#include "package/Executa.h"
#include "platform/windows/Largo.h"

namespace {

// Replaces the host's string with `valor` in UTF-16 (NULL if memory ran out).
void Entregar(BSTR* destino, const std::string& valor) noexcept {
  if (!destino) return;
  SysFreeString(*destino);
  *destino = nullptr;
  try {
    const std::wstring largo = kiv::plataforma::Largo(valor);
    *destino = SysAllocStringLen(largo.data(), static_cast<UINT>(largo.size()));
  } catch (...) {
    *destino = nullptr;
  }
}

}  // namespace

extern "C" bool Kiv(void) { return true; }

extern "C" void Config(BSTR* texto) { Entregar(texto, kiv::package::kDescritor); }

extern "C" void Executa(BSTR* log, const wchar_t* caminho) {
  if (!log) return;
  // The host's variable is released before the run, and receives the new log after it.
  SysFreeString(*log);
  *log = nullptr;
  std::string arquivo;
  try {
    arquivo = caminho ? kiv::plataforma::Estreito(caminho) : std::string();
  } catch (...) {
    return;
  }
  Entregar(log, kiv::package::ExecutaPacote(arquivo));
}
