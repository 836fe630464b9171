#include <string>

#include "comum/Texto.h"
#include "nfe/Decisoes.h"
#include "nfe/Diagnostico.h"
#include "run/Interrupcao.h"
#include "run/udmKIVVW.h"

namespace kiv::run {

// Delivers every pending document of the selection straight from memory.
void TdmKIVVW::GerarEmMemoria() {
  FArqGerados.clear();
  Log("preparando para gerar dados em memória");
  cdsNFe.Primeiro();
  Log("Localizou " + std::to_string(cdsNFe.ContaRegistros()) + " notas");
  const std::string banco = MaiusculasAscii(oBD->Tipo());
  const bool informix = TipoInformix();

  for (; !cdsNFe.Eof() && !ParadaPedida(); cdsNFe.Proximo()) {
    std::string documento;
    try {
      documento = MontarXml();
    } catch (const std::exception& e) {
      Log(std::string("Erro ao ler NFe - ") + e.what());
      continue;
    }
    try {
      Log("Montou xml em memória: " + documento);
      const std::string chave = ObterChave(documento);
      Log("Banco: " + banco);
      LogTodas(nfe::BlocoDiagnostico(nfe::FormaDiagnostico::Memoria, documento, chave, ConsultaEnviados()));
      const nfe::Decisao decisao = nfe::DecidirEnvioMemoria(documento, chave, informix, ConsultaEnviados());
      if (!decisao.linha.empty()) Log(std::string(decisao.linha));
      for (const auto& tipo : decisao.tipos)
        if (!ParadaPedida()) TransmitirNFe(documento, tipo);
    } catch (const std::exception& e) {
      Log(std::string("Erro de envio de XML Soap : ") + e.what());
    }
  }
}

}  // namespace kiv::run
