#pragma once
// The register in memory: a hash of the pairs (CHAVE_NFE, TIPO), compared byte for byte, for
// constant-time lookups; the IDX_CHAVE order (CHAVE_NFE, then TIPO) is made when the file is
// written.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kiv::run::registro {

struct Par {
  std::string chave, tipo;
};

using ParVisto = std::pair<std::string_view, std::string_view>;

inline ParVisto Visto(const Par& p) { return {p.chave, p.tipo}; }
inline ParVisto Visto(const ParVisto& p) { return p; }

struct HashPar {
  using is_transparent = void;
  template <class P>
  size_t operator()(const P& p) const {
    const auto [chave, tipo] = Visto(p);
    const size_t h = std::hash<std::string_view>{}(chave);
    return h ^ (std::hash<std::string_view>{}(tipo) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};

struct IgualPar {
  using is_transparent = void;
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    return Visto(a) == Visto(b);
  }
};

struct Resposta {
  std::string status, descricao;
};

using Tabela = std::unordered_map<Par, Resposta, HashPar, IgualPar>;

using Ordem = std::vector<const Tabela::value_type*>;

inline bool AntesNaOrdem(const Tabela::value_type* a, const Tabela::value_type* b) { return Visto(a->first) < Visto(b->first); }

// The IDX_CHAVE order of a table, kept from one write to the next: a write sorts only the entries
// added since the last one and merges them in, instead of sorting the whole table every second.
// Entries are never removed, and an entry's address in the table never changes.
class OrdemDaTabela {
 public:
  // An entry just added to the table.
  void Acrescentada(const Tabela::value_type* entrada) {
    if (valida_) novas_.push_back(entrada);
  }
  // Entries came in some other way (a load, a merge with the file): sort again at the next write.
  void Invalidar() {
    valida_ = false;
    novas_.clear();
  }
  const Ordem& Atual(const Tabela& tabela) {
    if (!valida_) {
      ordem_.clear();
      ordem_.reserve(tabela.size());
      for (const auto& entrada : tabela) ordem_.push_back(&entrada);
      std::sort(ordem_.begin(), ordem_.end(), AntesNaOrdem);
      valida_ = true;
    } else if (!novas_.empty()) {
      std::sort(novas_.begin(), novas_.end(), AntesNaOrdem);
      const auto meio = static_cast<Ordem::difference_type>(ordem_.size());
      ordem_.insert(ordem_.end(), novas_.begin(), novas_.end());
      std::inplace_merge(ordem_.begin(), ordem_.begin() + meio, ordem_.end(), AntesNaOrdem);
      novas_.clear();
    }
    return ordem_;
  }

 private:
  Ordem ordem_;
  Ordem novas_;
  bool valida_ = false;
};

// The entry of the pair, or nullptr. The pair is compared as the columns would hold it, but
// whole: a key longer than its column matches nothing.
const Tabela::value_type* Achar(const Tabela& tabela, const std::string& chave, const std::string& tipo);

}  // namespace kiv::run::registro
