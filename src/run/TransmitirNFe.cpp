#include "comum/Texto.h"
#include "comum/Vocabulario.h"
#include "nfe/Tags.h"
#include "run/udmKIVVW.h"
#include "soap/MotivoRecusa.h"
#include "soap/OcultarSenha.h"
#include "soap/aakonline.h"

namespace kiv::run {

// Delivering a document is three steps, so the delivery runs can prepare the request of the next
// document while an answer is awaited and keep several exchanges in flight: PrepararEnvio builds
// the request, IniciarEnvio logs the delivery and posts it, ConcluirEnvio reads the answer, records
// an acceptance and logs the result. Whatever fails is logged as one line, and the caller goes on
// with its next delivery.

TEnvioPreparado TdmKIVVW::PrepararEnvio(const std::string& documento, const std::string& tipo) {
  TEnvioPreparado envio;
  envio.tipo = tipo;
  try {
    envio.chave = ObterChave(documento);
    const std::string ns = soap::NamespaceServico(ISChema->Destino()->Soap()->Namespace());
    envio.requisicao = soap::MontarRequisicao(MontarDocumento(documento, tipo), ns);
    envio.acao = soap::AcaoEnviaXML(ns);
    envio.url = ISChema->Destino()->Soap()->Url();
    // The document's own ChaveAcesso, when it has one, names the delivery.
    const std::string chaveAcesso = nfe::ValorTag(documento, "ChaveAcesso", false);
    if (!chaveAcesso.empty() && chaveAcesso != envio.chave) envio.chave = chaveAcesso;
  } catch (const std::exception& e) {
    envio.falha = e.what();
  } catch (...) {
    envio.falha = "falha desconhecida";
  }
  return envio;
}

std::optional<soap::THTTPReqResp::Ticket> TdmKIVVW::IniciarEnvio(const TEnvioPreparado& envio,
                                                                 std::vector<std::string>& linhas) {
  try {
    if (!envio.falha.empty()) throw std::runtime_error(envio.falha);
    const std::string& url = envio.url;
    HTTPReqResp->SetURL(Trim(url));
    HTTPReqResp->SetIgnorarErrosCertificado(true);
    // Destino/Soap/Certificado, checked when the configuration loaded; when set it turns the
    // check on whatever the line above says.
    HTTPReqResp->SetCertificado(Trim(ISChema->Destino()->Soap()->Certificado()));
    HTTPReqResp->SetSoapAction(envio.acao);
    linhas.push_back(vocabulario::Linha(vocabulario::kEnviando, envio.chave));
    linhas.push_back(vocabulario::Linha(vocabulario::kUrl, soap::OcultarSenhas(url)));
    if (servicoInacessivel.Inacessivel()) throw std::runtime_error(servicoInacessivel.MotivoNaoTentado());
    return HTTPReqResp->Iniciar(envio.requisicao);
  } catch (const std::exception& e) {
    linhas.push_back(vocabulario::Linha(vocabulario::kErroTransmissao, soap::OcultarSenhas(e.what())));
  } catch (...) {
    linhas.push_back(vocabulario::Linha(vocabulario::kErroTransmissao, "falha desconhecida"));
  }
  return std::nullopt;
}

void TdmKIVVW::ConcluirEnvio(const TEnvioPreparado& envio, const soap::THTTPReqResp::Concluida& fim,
                             std::vector<std::string>& linhas) {
  servicoInacessivel.Registrar(fim.falhou && fim.semConexao, fim.falha);
  try {
    if (fim.falhou) throw std::runtime_error(fim.falha);
    std::string descricao = nfe::ValorTag(fim.resposta, "MsgRetorno", false);
    const std::string codigo = Trim(nfe::ValorTag(fim.resposta, "CodRetorno", false));
    if (codigo == vocabulario::kCodigoAceito)
      cdsEnviados.Registrar(envio.chave, envio.tipo, codigo, descricao);
    else
      descricao = "Nfe não enviada - " + soap::MotivoRecusa(fim.resposta);
    linhas.push_back(vocabulario::Linha(vocabulario::kEnvio, envio.chave) + std::string(vocabulario::kCodigo) + codigo +
                     std::string(vocabulario::kDescricao) + descricao + "]");
  } catch (const std::exception& e) {
    linhas.push_back(vocabulario::Linha(vocabulario::kErroTransmissao, soap::OcultarSenhas(e.what())));
  } catch (...) {
    linhas.push_back(vocabulario::Linha(vocabulario::kErroTransmissao, "falha desconhecida"));
  }
}

}  // namespace kiv::run
