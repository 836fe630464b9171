/*
 * Decides which record types a document still needs sent, asking registroContem whether its key
 * already has each type registered. E holds vocabulario::kTipoNFe and C holds
 * vocabulario::kTipoCancelamento. A document with an event may need both, always listed as E, then
 * C. The Decisao variants also choose a line from the vocabulary, and with informix set they
 * narrow what goes.
 */
#include "nfe/Decisoes.h"

#include "comum/Vocabulario.h"
#include "nfe/Documento.h"

namespace kiv::nfe {
namespace {

const std::string E(vocabulario::kTipoNFe);
const std::string C(vocabulario::kTipoCancelamento);

}  // namespace

std::vector<std::string> DecidirEnvio(std::string_view documento, const std::string& chave,
                                      const ConsultaRegistro& registroContem) {
  const bool evento = vocabulario::ComEvento(documento);
  const bool enviadoE = registroContem(chave, E);
  // Without an event, only E is considered. With one, an E already registered leaves {C}.
  if (!evento) return enviadoE ? std::vector<std::string>{} : std::vector<std::string>{E};
  const bool enviadoC = registroContem(chave, C);
  std::vector<std::string> tipos;
  if (!enviadoE) tipos.emplace_back(E);
  if (!enviadoC) tipos.emplace_back(C);
  return tipos;
}

Decisao DecidirEnvioMemoria(std::string_view documento, const std::string& chave, bool informix,
                            const ConsultaRegistro& registroContem) {
  if (!informix) return {DecidirEnvio(documento, chave, registroContem), ""};
  // Under Informix only E can go, and registroContem is consulted only when VaiNoInformix holds.
  if (vocabulario::VaiNoInformix(documento) && !registroContem(chave, E))
    return {{E}, vocabulario::kTesteInformix};
  return {};
}

Decisao DecidirArquivos(std::string_view documento, const std::string& chave, const ConsultaRegistro& registroContem) {
  std::vector<std::string> tipos = DecidirEnvio(documento, chave, registroContem);
  if (tipos.empty()) return {};
  // Two types give kTeste1, C alone gives kTeste2, and E alone gives kTeste3.
  const std::string_view linha = tipos.size() == 2 ? vocabulario::kTeste1
                                  : tipos[0] == C   ? vocabulario::kTeste2
                                                    : vocabulario::kTeste3;
  return {std::move(tipos), linha};
}

std::string TipoDoArquivo(std::string_view caminho, std::string_view pasta) {
  const bool naPasta = caminho.substr(0, pasta.size()) == pasta;
  // The prefix test comes first, so the second substr never starts past the end of caminho. With
  // pasta "/x", "/x/c_1" gives C and "/x/1" gives E.
  return naPasta && caminho.substr(pasta.size(), 3) == "/c_" ? C : E;
}

Decisao DecidirEnvioArquivo(std::string_view documento, const std::string& tipo, bool informix) {
  const bool protocolo = MarcadorPresente(documento, kMarcadorProtocolo);
  const bool evento = MarcadorPresente(documento, kMarcadorTagEvento);
  if (informix) {
    if ((MarcadorPresente(documento, kMarcadorVeiculo) && protocolo) || evento) return {{tipo}, vocabulario::kTesteInformix};
    return {};
  }
  if (protocolo || evento) return {{tipo}, ""};
  return {};
}

}  // namespace kiv::nfe
