#pragma once
// The one-line summary the host program writes on standard error after a run.
#include <chrono>
#include <string>
#include <string_view>

#include "LeituraLog.h"

namespace kiv::hospedeiro {

// The register file of a day for a job, named as the package names it: the folder "Work" beside
// the job file, then NfeEnvVW_YYYYMMDD.xml.
std::string ArquivoRegistro(std::string_view job, std::string_view aaaammdd);

// The day after a YYYYMMDD date; "" for a text that is not one.
std::string DiaSeguinte(std::string_view aaaammdd);

// The summary: the counts, the register file ("" when the run never opened it), the duration and
// the exit status, with the reason of a status other than 0: the line that stopped the run, or
// the first refusal or failed delivery.
std::string LinhaResumo(const ResumoExecucao& r, std::string_view registro, std::chrono::milliseconds duracao);

}  // namespace kiv::hospedeiro
