#pragma once
// How long a run waits for anything outside it, in one place, so that tests can shorten the
// waits and nothing waits without a bound.
#include <chrono>

namespace kiv {

struct Limites {
  // Another run of the same Work folder (a slow run of the same job, a job run by hand while the
  // timer fires) holds the folder: wait this long for it, then stop.
  std::chrono::milliseconds esperaExecucao{std::chrono::minutes(10)};
  // The register's save lock, held by a writer of the same folder.
  std::chrono::milliseconds esperaTravaRegistro{std::chrono::seconds(60)};
  // One exchange with the web service: connecting, going without any progress, and in all.
  std::chrono::milliseconds conexao{std::chrono::seconds(30)};
  std::chrono::milliseconds semProgresso{std::chrono::seconds(120)};
  std::chrono::milliseconds totalTroca{std::chrono::minutes(5)};
  // A kept-alive connection idle for longer than this is not reused (whole seconds): a server
  // that closes idle connections (Apache does after 5 s) might close it just as the next request
  // goes out.
  std::chrono::seconds idadeConexao{4};
};

// The limits of the runs of this process.
const Limites& LimitesAtuais();

// Replaces the limits (tests); the defaults come back with Limites{}.
void DefinirLimites(const Limites& limites);

}  // namespace kiv
