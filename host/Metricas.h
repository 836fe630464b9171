#pragma once
// The metrics file of a job for a monitoring system: the last run's counts, duration and status
// in the Prometheus text format, as node_exporter's textfile collector reads it.
#include <chrono>
#include <string>
#include <string_view>

#include "LeituraLog.h"

namespace kiv::hospedeiro {

// The job's name in the metrics: the job file's name without ".xml", or its folder's name when
// the file is job.xml (one folder per job).
std::string NomeDoJob(const std::string& job);

// The file's text after a run. `ultimoSucesso` is the Unix time of the last run that ended with
// status 0 (0 when none did).
std::string TextoMetricas(const ResumoExecucao& r, std::string_view nomeJob, std::chrono::milliseconds duracao,
                          long long agora, long long ultimoSucesso);

// The last success's time a metrics file holds for that job (0 when it holds none).
long long UltimoSucesso(std::string_view texto, std::string_view nomeJob);

// Writes the metrics of a run to `arquivo`, replacing it at once (a temporary file beside it,
// then a rename), so a collector never reads half a file. The last success is carried over from
// the file it replaces when this run was not one. Throws std::runtime_error naming the file.
void GravarMetricas(const std::string& arquivo, const ResumoExecucao& r, const std::string& job,
                    std::chrono::milliseconds duracao);

}  // namespace kiv::hospedeiro
