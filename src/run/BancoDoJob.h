#pragma once
// The job's database, Origem/Banco: the one place its settings are read into a connection.
#include "config/KIVSchema.h"
#include "db/KIVConexao.h"

namespace kiv::run {

// Sets the engine kind, host, database, user and password of `bd` from Origem/Banco, read once
// each in that order.
void ConfigurarBanco(db::TBD& bd, config::IXMLTBanco& banco);

}  // namespace kiv::run
