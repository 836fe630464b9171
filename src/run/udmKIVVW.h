#pragma once
// TdmKIVVW: the integration data module that carries one run of the job, from reading the
// configuration to the last delivery. It owns everything of the run and frees it with itself.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/KIVSchema.h"
#include "db/Conjunto.h"
#include "db/KIVConexao.h"
#include "nfe/Decisoes.h"
#include "run/FilaEntregas.h"
#include "run/Interrupcao.h"
#include "run/Mensagens.h"
#include "run/RegistroEnviados.h"
#include "soap/HTTPReqResp.h"
#include "soap/ServicoInacessivel.h"

namespace kiv::run {

class TdmKIVVW {
 public:
  TdmKIVVW();   // creates the components, then the lists, an empty configuration and oBD
  ~TdmKIVVW();  // frees what Liberar() has not freed yet; never throws
  TdmKIVVW(const TdmKIVVW&) = delete;
  TdmKIVVW& operator=(const TdmKIVVW&) = delete;

  // Runs the job of the configuration file; reports through Mensagens(). Failures that no step
  // catches leave it.
  void ExecutaIntegracao(const std::string& pConfiguracao);

  // The run message list: the lines the run wrote.
  std::vector<std::string> Mensagens() const { return FMensagens.Linhas(); }
  // The run writes its lines after those of `log` (the frame's opening lines, which the host's
  // text begins with), so its messages are never copied into the log.
  void AssumirLog(TMensagens&& log) { FMensagens = std::move(log); }
  // Hands the run message list over to the caller (the log is large on a big run).
  TMensagens TomarMensagens() { return std::move(FMensagens); }

  // Frees the run: closes the connection and writes the register. A failed write is raised.
  void Liberar();

  // Document operations of a run.
  std::string MontarXml();
  std::string ObterChave(const std::string& documento) const;
  std::string MontarDocumento(const std::string& documento, const std::string& tipo);

 private:
  // The test support reaches the run's parts (register, HTTP client, selection, connection,
  // configuration) and delivers single documents.
  friend struct AcessoTesteKIVVW;

  // The delivery in three steps.
  TEnvioPreparado PrepararEnvio(const std::string& documento, const std::string& tipo);
  std::optional<soap::THTTPReqResp::Ticket> IniciarEnvio(const TEnvioPreparado& envio, std::vector<std::string>& linhas);
  void ConcluirEnvio(const TEnvioPreparado& envio, const soap::THTTPReqResp::Concluida& fim,
                     std::vector<std::string>& linhas);

  // How many exchanges may be in flight at once (Destino/Soap/Simultaneas; 1 by default).
  void SetSimultaneas(size_t n);

  // The two delivery paths.
  void GerarEmMemoria();
  void GravarArquivos();
  void EnviarArquivos();

  bool LerConfiguracao(const std::string& pConfiguracao);
  bool ConectarBanco();
  bool ObterComando(std::string& comando);
  void PrepararRegistro(const std::string& pConfiguracao);
  bool AbrirSelecao();
  bool TipoInformix() const;
  // Whether the run starts nothing new: a stop signal came, or a write of the register failed
  // (what it would record might not reach the disk).
  bool DeveParar() const { return ParadaPedida() || cdsEnviados.FalhouGravacao(); }
  void Log(std::string_view linha) { FMensagens.Adicionar(linha); }
  void LogTodas(const std::vector<std::string>& linhas) {
    for (const auto& l : linhas) FMensagens.Adicionar(l);
  }
  // The register lookup the decisions take.
  nfe::ConsultaRegistro ConsultaEnviados() const;
  // The delivery queue of a delivery path, over this run's log, register and HTTP client.
  TFilaEntregas NovaFila();
  // The "Localizou" line of a delivery path, with the selection's row count.
  void LogLocalizadas();
  // Appends the lines a read row logs before its deliveries, on both delivery paths: the engine,
  // its diagnostic block (none when `diagnostico` is empty) and the decision's line; returns the
  // decision. Each is built only after the lines before it are appended, so a failure leaves
  // them in the row.
  nfe::Decisao LogarDecisao(std::vector<std::string>& linhas,
                            const std::function<std::vector<std::string>()>& diagnostico,
                            const std::function<nfe::Decisao()>& decidir);

  // The steps of the in-memory path (GerarEmMemoria.cpp).
  struct LinhaLida;
  struct LeituraMemoria;
  LinhaLida LerLinha(LeituraMemoria& leitura, bool adiantar);
  void DecidirNaVez(TFilaEntregas& fila, LeituraMemoria& leitura);
  void DecidirLinha(TFilaEntregas& fila, LinhaLida& linha, bool informix);
  // The steps of the file path (ArquivosDocumento.cpp); its files go to Origem/Result/Destino.
  std::string PastaArquivos() const;
  static bool AguardarVez(TFilaEntregas& fila);
  bool EnviarArquivo(TFilaEntregas& fila, const std::string& caminho, const std::string& pasta);

  // Components.
  db::TConexao* sdsNFe = nullptr;  // the selection command's connection
  std::string cdsNFeCommandText;
  db::Conjunto cdsNFe;             // the selection rows, in memory
  TRegistroEnviados cdsEnviados;
  std::unique_ptr<soap::THTTPReqResp> HTTPReqResp;
  soap::TServicoInacessivel servicoInacessivel;  // deliveries not tried once the service cannot be reached

  // Fields.
  std::shared_ptr<config::IXMLTSelecao> ISChema;
  std::vector<std::string> FArqGerados;
  TMensagens FMensagens;
  std::unique_ptr<db::TBD> oBD;
  std::string sPvWork;
  std::string sPvNfeEnviadas;
  bool liberado_ = false;
};

}  // namespace kiv::run
