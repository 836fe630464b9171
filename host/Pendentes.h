#pragma once
// The day's pending deliveries: every refusal and failed delivery of a day's runs, kept beside
// that day's register (Work/NfePendVW_YYYYMMDD.jsonl, one JSON object a line), and the list of
// those the register does not hold yet.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "LeituraLog.h"

namespace kiv::hospedeiro {

// The pending file beside a register file: .../NfeEnvVW_YYYYMMDD.xml gives .../NfePendVW_YYYYMMDD.jsonl.
std::string ArquivoPendentes(std::string_view registro);

// A moment as local time in ISO 8601 with its offset: 2026-12-13T05:31:02-03:00.
std::string HoraIso(std::chrono::system_clock::time_point instante);

// One line of the pending file (without its line break): {"hora":…,"chave":…,"tipo":…,"motivo":…}.
std::string LinhaPendente(const Pendencia& p, std::string_view hora);

// Appends the lines of `pendencias` to `arquivo` in one write, creating it when missing. Throws
// std::runtime_error naming the file.
void AnotarPendentes(const std::string& arquivo, const std::vector<Pendencia>& pendencias, std::string_view hora);

// One pair (key, kind) that went undelivered that day, with its last attempt.
struct Pendente {
  std::string chave;
  std::string tipo;
  std::string hora;
  std::string motivo;
  bool operator==(const Pendente&) const = default;
};

// The pairs of the pending file that the register file does not hold, in the order they first
// failed, each with its last time and reason. Reads both files and writes nothing; a missing
// file is an empty one. Throws std::runtime_error for a file that cannot be read.
std::vector<Pendente> PendentesDoDia(const std::string& arquivoPendentes, const std::string& arquivoRegistro);

}  // namespace kiv::hospedeiro
