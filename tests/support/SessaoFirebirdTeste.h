#pragma once
// What the tests, the demo and the benchmarks do with a Firebird session beyond what the run
// does: create a scratch database, and run statements with bound values (BLOBs of any size).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/SessaoFirebird.h"

namespace kiv::teste {

using ValoresFirebird = std::vector<std::optional<std::string>>;

// Creates a new database file with the given default character set ("NONE", "WIN1252", ...),
// without forced writes (a scratch database), and attaches to it as SessaoFirebird::Abrir does.
std::unique_ptr<db::SessaoFirebird> CriarBancoFirebird(const db::ParametrosFirebird& parametros,
                                                       const std::string& conjuntoPadrao);

// Runs a statement with one value per "?": the bytes as they are (text in the connection
// character set, or a column's own bytes for a column of character set NONE), std::nullopt for
// NULL. A BLOB parameter takes the whole value, however long.
void ExecutarFirebird(db::SessaoFirebird& sessao, const std::string& sql, const ValoresFirebird& parametros);

// Runs the statement once per entry of `linhas`, prepared once, all in one transaction.
void ExecutarLoteFirebird(db::SessaoFirebird& sessao, const std::string& sql,
                          const std::vector<ValoresFirebird>& linhas);

}  // namespace kiv::teste
