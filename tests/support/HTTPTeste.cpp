#include "support/HTTPTeste.h"

#include <utility>

namespace kiv::teste {

std::string ExecutarHTTP(soap::THTTPReqResp& http, const std::string& requisicao) {
  soap::THTTPReqResp::Concluida fim = http.Esperar(http.Iniciar(requisicao));
  if (fim.falhou) throw soap::ErroHTTP(fim.falha);
  return std::move(fim.resposta);
}

}  // namespace kiv::teste
