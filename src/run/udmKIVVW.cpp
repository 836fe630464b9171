#include "run/udmKIVVW.h"

#include <algorithm>

#include "comum/Texto.h"
#include "comum/Vocabulario.h"
#include "db/KIVFuncoes.h"
#include "nfe/Documento.h"
#include "nfe/Tags.h"
#include "platform/Relogio.h"
#include "run/BancoDoJob.h"
#include "run/Interrupcao.h"
#include "soap/ConfiguracaoSoap.h"

namespace kiv::run {

TdmKIVVW::TdmKIVVW()
    : HTTPReqResp(std::make_unique<soap::THTTPReqResp>()),
      ISChema(config::NovaSelecao()),
      oBD(std::make_unique<db::TBD>()) {
  // While an answer is awaited, acceptances already received still reach the file within about
  // a second.
  HTTPReqResp->SetAoEsperar([this] { cdsEnviados.Manter(); });
}

TdmKIVVW::~TdmKIVVW() {
  if (liberado_) return;
  try {
    Liberar();
  } catch (...) {
    // The owner that wants the failure calls Liberar() itself.
  }
}

void TdmKIVVW::Liberar() {
  if (liberado_) return;
  liberado_ = true;
  sdsNFe = nullptr;
  ISChema.reset();
  FArqGerados.clear();
  cdsNFe = db::Conjunto();
  HTTPReqResp.reset();
  // The register is written before the database is let go, so it never waits on the engine.
  std::exception_ptr falha;
  try {
    cdsEnviados.Fechar();  // writes the day's register
  } catch (...) {
    falha = std::current_exception();
  }
  oBD.reset();
  if (falha) std::rethrow_exception(falha);
}

bool TdmKIVVW::TipoInformix() const { return oBD->TipoMaiusculo() == "INFORMIX"; }

void TdmKIVVW::ExecutaIntegracao(const std::string& pConfiguracao) {
  // A stop signal ends the run between its steps; the signal's line is written by the caller.
  if (!LerConfiguracao(pConfiguracao) || DeveParar()) return;
  if (!ConectarBanco() || DeveParar()) return;
  sdsNFe = &oBD->Conexao();
  std::string comando;
  if (!ObterComando(comando) || DeveParar()) return;
  PrepararRegistro(pConfiguracao);
  cdsNFeCommandText = comando;
  const bool selecionado = AbrirSelecao();
  // The selection is in memory: the database is let go before the first delivery, so a stop
  // signal during the deliveries never meets the engine inside a detach, and another run of the
  // job can open an embedded database meanwhile.
  oBD->Fechar();
  if (!selecionado || DeveParar()) return;

  if (ISChema->Origem()->Result()->Tipo() == "FileSystem") {
    GravarArquivos();
    if (DeveParar()) return;
    if (!FArqGerados.empty())
      EnviarArquivos();
    else
      Log(vocabulario::kSemNFe);
  } else {
    GerarEmMemoria();
  }
}

bool TdmKIVVW::LerConfiguracao(const std::string& pConfiguracao) {
  try {
    ISChema = config::CarregarSelecao(pConfiguracao);
    SetSimultaneas(soap::ValidarDestinoSoap(*ISChema).simultaneas);
    return true;
  } catch (const std::exception& e) {
    Log(std::string("Erro: Ao ler configuração - ") + e.what());
    return false;
  }
}

bool TdmKIVVW::ConectarBanco() {
  ConfigurarBanco(*oBD, *ISChema->Origem()->Banco());
  if (oBD->Abrir()) return true;
  Log("Erro: Ao abrir conexão com o banco - " + oBD->MensagemErro());
  return false;
}

bool TdmKIVVW::ObterComando(std::string& comando) {
  comando.clear();
  auto origem = ISChema->Origem();
  // Read in a fixed order, so a failing read is always reported the same way.
  const std::string execute = origem->Execute();
  comando = db::PreparaComando(execute, oBD->Tipo(), "X", "");
  if (comando.compare(0, 4, "ERRO") != 0) return true;
  Log("Erro: Ao abrir conexão com o banco - " + Copia(comando, 7, 1000));
  return false;
}

void TdmKIVVW::PrepararRegistro(const std::string& pConfiguracao) {
  sPvWork = PastaWork(pConfiguracao);
  sPvNfeEnviadas = ArquivoRegistro(sPvWork, plataforma::Agora());
  // The Work folder is this run's until its register is written: a second run of the folder
  // waits here, before it loads the register, so it never delivers what this one delivers.
  run::OpcoesPreparo opcoes;
  opcoes.reservarPasta = true;
  opcoes.desistir = [] {
    if (ParadaPedida()) throw ExecucaoInterrompida("aguardando a pasta de trabalho");
  };
  cdsEnviados.Preparar(sPvWork, sPvNfeEnviadas, opcoes);
}

bool TdmKIVVW::AbrirSelecao() {
  cdsNFe = db::Conjunto();
  // Informix reads uncommitted rows, so a long-running dealer transaction does not block the job.
  if (TipoInformix()) sdsNFe->SessaoAberta().Executar("Set ISOLATION TO DIRTY READ");
  try {
    Log(vocabulario::Linha(vocabulario::kComando, cdsNFeCommandText) + "]");
    cdsNFe = sdsNFe->SessaoAberta().Consultar(cdsNFeCommandText);
    cdsNFe.Primeiro();
    if (cdsNFe.Vazio()) {
      Log("Aviso: sem movimento para o periodo.");
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    Log(std::string("Erro: Ao executar comando de leitura das NFe - ") + e.what());
    return false;
  }
}

std::string TdmKIVVW::MontarXml() {
  std::string texto = cdsNFe.Campo(ISChema->Origem()->Result()->Dados());
  if (TipoInformix()) texto += cdsNFe.Campo("NFE_PROT");
  return nfe::NormalizarDocumento(texto);
}

std::string TdmKIVVW::ObterChave(const std::string& documento) const { return nfe::ObterChave(documento); }

nfe::ConsultaRegistro TdmKIVVW::ConsultaEnviados() const {
  return [this](const std::string& k, const std::string& t) { return cdsEnviados.Localizar(k, t); };
}

void TdmKIVVW::SetSimultaneas(size_t n) { HTTPReqResp->SetSimultaneas(n); }

TFilaEntregas TdmKIVVW::NovaFila() {
  TFilaEntregas::Acoes acoes;
  acoes.iniciar = [this](const TEnvioPreparado& e, std::vector<std::string>& l) { return IniciarEnvio(e, l); };
  acoes.concluir = [this](const TEnvioPreparado& e, const soap::THTTPReqResp::Concluida& c, std::vector<std::string>& l) {
    ConcluirEnvio(e, c, l);
  };
  acoes.aguardar = [this](bool bloquear) { return HTTPReqResp->Aguardar(bloquear); };
  acoes.escrever = [this](std::vector<std::string>&& linhas) { LogTodas(linhas); };
  acoes.parar = [this] { return DeveParar(); };
  return TFilaEntregas(HTTPReqResp->Simultaneas(), std::move(acoes));
}

void TdmKIVVW::LogLocalizadas() {
  Log(vocabulario::Linha(vocabulario::kLocalizou, std::to_string(cdsNFe.ContaRegistros())) + " notas");
}

nfe::Decisao TdmKIVVW::LogarDecisao(std::vector<std::string>& linhas,
                                    const std::function<std::vector<std::string>()>& diagnostico,
                                    const std::function<nfe::Decisao()>& decidir) {
  linhas.push_back(vocabulario::Linha(vocabulario::kBanco, oBD->TipoMaiusculo()));
  if (diagnostico)
    for (auto& linha : diagnostico()) linhas.push_back(std::move(linha));
  nfe::Decisao decisao = decidir();
  if (!decisao.linha.empty()) linhas.emplace_back(decisao.linha);
  return decisao;
}

std::string TdmKIVVW::MontarDocumento(const std::string& documento, const std::string& tipo) {
  return nfe::MontarDocumento(documento, tipo, TipoInformix());
}

}  // namespace kiv::run
