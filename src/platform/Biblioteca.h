#pragma once
// A shared library loaded at run time (dlopen, LoadLibraryW), closed with its owner.
#include <string>

namespace kiv::plataforma {

class Biblioteca {
 public:
  // Loads the library at `caminho` (a path, or a file name the system's loader searches for);
  // throws std::runtime_error with the loader's message, which names the library.
  explicit Biblioteca(const std::string& caminho);
  ~Biblioteca();
  Biblioteca(Biblioteca&& outra) noexcept;
  Biblioteca& operator=(Biblioteca&& outra) noexcept;
  Biblioteca(const Biblioteca&) = delete;
  Biblioteca& operator=(const Biblioteca&) = delete;

  // The address of an exported symbol, or nullptr.
  void* Simbolo(const char* nome) const;

 private:
  void* handle_ = nullptr;
};

// An exported function as a pointer of its own type, or nullptr.
template <typename F>
F Funcao(const Biblioteca& biblioteca, const char* nome) {
  // Through a generic function pointer: a data pointer does not convert to a function pointer
  // directly, and one function pointer type to another is what the loaders' documentation allows.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(biblioteca.Simbolo(nome)));
}

// The file name the system's loader finds a library by: "libfbclient.so.2" for ("fbclient", 2)
// on Linux, "fbclient.dll" on Windows.
std::string ArquivoDeBiblioteca(const std::string& nome, int versaoPrincipal);

// The folder of the running program's own binary.
std::string PastaDoExecutavel();

}  // namespace kiv::plataforma
