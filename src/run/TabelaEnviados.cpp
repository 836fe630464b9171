/*
 * Finds a pair's register entry, normalising the pair as a column stores it, but never truncating
 * it.
 */
#include "run/TabelaEnviados.h"

#include "run/ValoresColuna.h"

namespace kiv::run::registro {

const Tabela::value_type* Achar(const Tabela& tabela, const std::string& chave, const std::string& tipo) {
  Tabela::const_iterator achado;
  // Printable ASCII is stored unchanged, so it is looked up without copies.
  if (Simples(chave) && Simples(tipo)) {
    achado = tabela.find(ParVisto(chave, tipo));
  } else {
    const std::string k = ValorDeColuna(chave, std::string::npos), t = ValorDeColuna(tipo, std::string::npos);
    achado = tabela.find(ParVisto(k, t));
  }
  return achado == tabela.end() ? nullptr : &*achado;
}

}  // namespace kiv::run::registro
