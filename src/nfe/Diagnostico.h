#pragma once
// The diagnostic block a delivery path writes for a document: where its content markers stand,
// its access key and what the day's register holds for it.
#include <string>
#include <string_view>
#include <vector>

#include "nfe/Decisoes.h"

namespace kiv::nfe {

enum class FormaDiagnostico {
  Memoria,          // a row delivered from memory
  Arquivo,          // a row of the file path, before its files are written
  ArquivoInformix,  // a loaded file of the file path, under Informix
};

// The block's lines, in order, to be appended to the run log.
std::vector<std::string> BlocoDiagnostico(FormaDiagnostico forma, std::string_view documento, const std::string& chave,
                                          const ConsultaRegistro& registroContem);

}  // namespace kiv::nfe
