#include "db/ClienteFirebird.h"

#include <mutex>
#include <optional>
#include <stdexcept>

#include "db/ErroBanco.h"
#include "platform/Biblioteca.h"

namespace kiv::db::firebird {
namespace {

// Each function by its exported name; a missing one names itself.
template <typename F>
void Carregar(const plataforma::Biblioteca& biblioteca, const std::string& arquivo, F& funcao, const char* nome) {
  funcao = plataforma::Funcao<F>(biblioteca, nome);
  if (!funcao) throw ErroBanco(arquivo + ": função " + nome + " não encontrada");
}

struct Carregado {
  plataforma::Biblioteca biblioteca;
  ClienteFirebird cliente;

  explicit Carregado(const std::string& arquivo) : biblioteca(arquivo) {
#define KIV_CARREGAR(nome) Carregar(biblioteca, arquivo, cliente.nome, #nome);
    KIV_FUNCOES_FIREBIRD(KIV_CARREGAR)
#undef KIV_CARREGAR
  }
};

std::mutex g_mutex;
// Loaded once and kept for the process's life: the engine it brings in keeps threads and state
// that must not be unloaded under them.
std::optional<Carregado> g_carregado;

}  // namespace

const ClienteFirebird& Cliente() {
  std::lock_guard lock(g_mutex);
  if (!g_carregado) {
    const std::string arquivo = plataforma::ArquivoDeBiblioteca("fbclient", 2);
    try {
      g_carregado.emplace(arquivo);
    } catch (const ErroBanco&) {
      throw;
    } catch (const std::runtime_error& e) {
      throw ErroBanco(e.what());
    }
  }
  return g_carregado->cliente;
}

}  // namespace kiv::db::firebird
