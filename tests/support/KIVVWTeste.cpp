#include "support/KIVVWTeste.h"

#include <vector>

namespace kiv::run {

void AcessoTesteKIVVW::TransmitirNFe(TdmKIVVW& dm, const std::string& documento, const std::string& tipo) {
  const TEnvioPreparado envio = dm.PrepararEnvio(documento, tipo);
  std::vector<std::string> linhas;
  if (const auto ticket = dm.IniciarEnvio(envio, linhas)) dm.ConcluirEnvio(envio, dm.HTTPReqResp->Esperar(*ticket), linhas);
  dm.LogTodas(linhas);
}

}  // namespace kiv::run
