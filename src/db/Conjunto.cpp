/*
 * Reads the in-memory row set: a field name becomes a column index by case-insensitive comparison,
 * Campo reads that column from the row under the cursor, and DescartarLinhaAtual empties that row,
 * after which reads of it give "".
 */
#include "db/Conjunto.h"

#include "comum/Texto.h"
#include "db/ErroBanco.h"

namespace kiv::db {

Conjunto::Conjunto(std::vector<std::string> campos, std::vector<Linha> linhas)
    : campos_(std::move(campos)), linhas_(std::move(linhas)) {}

int Conjunto::IndiceCampo(std::string_view nome) const {
  for (size_t i = 0; i < campos_.size(); ++i)
    if (IgualSemCaso(campos_[i], nome)) return static_cast<int>(i);
  return -1;
}

std::string Conjunto::Campo(std::string_view nome) const {
  const int i = IndiceCampo(nome);
  if (i < 0) throw ErroBanco("Field '" + std::string(nome) + "' not found");
  if (Eof()) return {};
  const Linha& linha = linhas_[atual_];
  if (static_cast<size_t>(i) >= linha.size()) return {};  // a row already done with
  const Valor& v = linha[static_cast<size_t>(i)];
  return v ? *v : std::string();
}

size_t Conjunto::DescartarLinhaAtual() {
  if (Eof()) return 0;
  size_t bytes = 0;
  for (const auto& v : linhas_[atual_])
    if (v) bytes += v->capacity();
  // Swapping with an empty Linha frees the vector's own storage, which clear() would keep.
  Linha().swap(linhas_[atual_]);
  return bytes;
}

}  // namespace kiv::db
