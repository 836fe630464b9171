#include <functional>
#include <string>
#include <vector>

#include "comum/Texto.h"
#include "comum/Vocabulario.h"
#include "db/KIVFuncoes.h"
#include "nfe/Decisoes.h"
#include "nfe/Diagnostico.h"
#include "platform/ArquivosTexto.h"
#include "platform/Memoria.h"
#include "run/FilaEntregas.h"
#include "run/Interrupcao.h"
#include "run/udmKIVVW.h"

namespace kiv::run {
namespace {

// A row's file: the folder and the name joined with "/", the name beginning "e_" or "c_".
std::string CaminhoArquivo(const std::string& pasta, const char* prefixo, const std::string& nome) {
  return pasta + "/" + prefixo + nome;
}

}  // namespace

std::string TdmKIVVW::PastaArquivos() const { return ISChema->Origem()->Result()->Destino(); }

// Writes every document still to deliver as an e_ (invoice) or c_ (cancellation) file.
void TdmKIVVW::GravarArquivos() {
  Log(vocabulario::kGravacao);
  FArqGerados.clear();
  const std::string mascara = ISChema->Origem()->Result()->Mascara();
  const std::string pasta = PastaArquivos();
  const bool comCampo = mascara.find('@') != std::string::npos;
  std::string campo;
  std::string marcador;
  if (comCampo) {
    campo = db::ExtraiToken(2, mascara, "@");
    marcador = "@" + campo + "@";
    Log("Criou máscara [" + marcador + "] [" + campo + "]");
  }
  cdsNFe.Primeiro();
  LogLocalizadas();

  plataforma::DevolucaoDeMemoria devolucao;
  for (; !cdsNFe.Eof() && !DeveParar(); devolucao.Liberados(cdsNFe.DescartarLinhaAtual()), cdsNFe.Proximo()) {
    std::string nomeE;
    std::string nomeC;
    std::string documento;
    try {
      const std::string nome = comCampo ? SubstituirTodos(mascara, marcador, cdsNFe.Campo(campo), true) : mascara;
      nomeE = CaminhoArquivo(pasta, "e_", nome);
      nomeC = CaminhoArquivo(pasta, "c_", nome);
      Log(vocabulario::Linha(vocabulario::kNomes, nomeE) + "] e [" + nomeC + "]");
      documento = MontarXml();
    } catch (const std::exception& e) {
      Log(vocabulario::Linha(vocabulario::kErroLeitura, e.what()));
      continue;
    }
    try {
      Log(vocabulario::Linha(vocabulario::kXml, documento));
      const std::string chave = ObterChave(documento);
      LogTodas(nfe::BlocoDiagnostico(nfe::FormaDiagnostico::Arquivo, documento, chave, ConsultaEnviados()));
      const nfe::Decisao decisao = nfe::DecidirArquivos(documento, chave, ConsultaEnviados());
      if (!decisao.linha.empty()) Log(std::string(decisao.linha));
      for (const auto& tipo : decisao.tipos) {
        const std::string& caminho = tipo == vocabulario::kTipoCancelamento ? nomeC : nomeE;
        plataforma::GravarTextoAnsi(caminho, documento);
        FArqGerados.push_back(caminho);
      }
    } catch (const std::exception& e) {
      Log(vocabulario::Linha(vocabulario::kErroArquivo, nomeE) + "> - " + e.what());
    }
  }
}

// Sends the files GravarArquivos wrote, in their order; the kind comes from the file name. Each
// file is read when its turn comes; up to the window's size of exchanges are in flight.
void TdmKIVVW::EnviarArquivos() {
  Log(vocabulario::Linha(vocabulario::kEnvioArquivos, std::to_string(FArqGerados.size())) + " arquivos a serem enviados");
  TFilaEntregas fila = NovaFila();
  try {
    const std::string pasta = PastaArquivos();
    for (const auto& caminho : FArqGerados)
      if (!AguardarVez(fila) || !EnviarArquivo(fila, caminho, pasta)) break;
  } catch (const std::exception& e) {
    fila.NovaLinha().push_back(vocabulario::Linha(vocabulario::kErroTransmissao, e.what()));
  }
  fila.Concluir();
}

// Drives the exchanges until the next file may be read: a place for its delivery is free (with
// one place: after the answer to the file before it), and no more rows are open than the window
// can use. False once a stop signal came.
bool TdmKIVVW::AguardarVez(TFilaEntregas& fila) {
  for (;;) {
    switch (fila.VezDaLinha(nullptr, true)) {
      case TFilaEntregas::Vez::Decidir: return true;
      case TFilaEntregas::Vez::Parar: return false;
      case TFilaEntregas::Vez::Adiantar:
      case TFilaEntregas::Vez::Esperar: fila.Avancar(true); break;
    }
  }
}

// Reads a file, logs it, decides it and queues its delivery. False when the file cannot be read,
// which ends the sending of the rest.
bool TdmKIVVW::EnviarArquivo(TFilaEntregas& fila, const std::string& caminho, const std::string& pasta) {
  auto& linhas = fila.NovaLinha();
  std::string documento;
  try {
    documento = plataforma::LerTextoComLinhasCRLF(caminho);
  } catch (const std::exception& e) {
    linhas.push_back(vocabulario::Linha(vocabulario::kErroTransmissao, e.what()));
    return false;
  }
  linhas.push_back(vocabulario::Linha(vocabulario::kArquivoCarregado, documento));
  const std::string tipo = nfe::TipoDoArquivo(caminho, pasta);
  const bool informix = TipoInformix();
  std::function<std::vector<std::string>()> diagnostico;
  if (informix)
    diagnostico = [&] { return nfe::BlocoDiagnostico(nfe::FormaDiagnostico::ArquivoInformix, documento, "", nullptr); };
  const nfe::Decisao decisao =
      LogarDecisao(linhas, diagnostico, [&] { return nfe::DecidirEnvioArquivo(documento, tipo, informix); });
  for (const auto& t : decisao.tipos) fila.Entregar(PrepararEnvio(documento, t));
  fila.FecharLinha();
  fila.Avancar(false);
  return true;
}

}  // namespace kiv::run
