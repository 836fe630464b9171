#pragma once
// The check mode (--verificar, --check): tests a job file, its database, its command and its web
// service the way a run would reach them, and delivers nothing.
#include <cstdio>
#include <string>

namespace kiv::hospedeiro {

// Checks the job and writes one line per finding to `saida`. Returns 0 when all is well, 1 when
// the job file, the database or the command fails, 4 when only the service cannot be reached.
// Writes no file: no Work folder, no register, no pending list.
int VerificarJob(const std::string& job, std::FILE* saida);

}  // namespace kiv::hospedeiro
