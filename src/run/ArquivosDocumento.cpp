#include <string>
#include <vector>

#include "comum/Texto.h"
#include "db/KIVFuncoes.h"
#include "nfe/Decisoes.h"
#include "nfe/Diagnostico.h"
#include "platform/ArquivosTexto.h"
#include "run/Interrupcao.h"
#include "run/udmKIVVW.h"

namespace kiv::run {
namespace {

// A row's file: the folder and the name joined with "/", the name beginning "e_" or "c_".
std::string CaminhoArquivo(const std::string& pasta, const char* prefixo, const std::string& nome) {
  return pasta + "/" + prefixo + nome;
}

}  // namespace

// Writes every document still to deliver as an e_ (invoice) or c_ (cancellation) file.
void TdmKIVVW::GravarArquivos() {
  Log("Preparando gravação dos arquivos");
  FArqGerados.clear();
  const std::string mascara = ISChema->Origem()->Result()->Mascara();
  const bool comCampo = mascara.find('@') != std::string::npos;
  std::string campo;
  std::string marcador;
  if (comCampo) {
    campo = db::ExtraiToken(2, mascara, "@");
    marcador = "@" + campo + "@";
    Log("Criou máscara [" + marcador + "] [" + campo + "]");
  }
  cdsNFe.Primeiro();
  Log("Localizou " + std::to_string(cdsNFe.ContaRegistros()) + " notas");

  for (; !cdsNFe.Eof() && !ParadaPedida(); cdsNFe.Proximo()) {
    std::string nomeE;
    std::string nomeC;
    std::string documento;
    try {
      const std::string nome = comCampo ? SubstituirTodos(mascara, marcador, cdsNFe.Campo(campo), true) : mascara;
      const std::string pasta = ISChema->Origem()->Result()->Destino();
      nomeE = CaminhoArquivo(pasta, "e_", nome);
      nomeC = CaminhoArquivo(pasta, "c_", nome);
      Log("Montou nome do arquivo[" + nomeE + "] e [" + nomeC + "]");
      documento = MontarXml();
    } catch (const std::exception& e) {
      Log(std::string("Erro ao ler NFe - ") + e.what());
      continue;
    }
    try {
      Log("Montou xml em memória: " + documento);
      const std::string chave = ObterChave(documento);
      LogTodas(nfe::BlocoDiagnostico(nfe::FormaDiagnostico::Arquivo, documento, chave, ConsultaEnviados()));
      const nfe::Decisao decisao = nfe::DecidirArquivos(documento, chave, ConsultaEnviados());
      if (!decisao.linha.empty()) Log(std::string(decisao.linha));
      for (const auto& tipo : decisao.tipos) {
        const std::string& caminho = tipo == "C" ? nomeC : nomeE;
        plataforma::GravarTextoAnsi(caminho, documento);
        FArqGerados.push_back(caminho);
      }
    } catch (const std::exception& e) {
      Log("Erro ao gerar o arquivo <" + nomeE + "> - " + e.what());
    }
  }
}

// Sends the files GravarArquivos wrote, in their order; the kind comes from the file name.
void TdmKIVVW::EnviarArquivos() {
  Log("Preparando para enviar arquivos. " + std::to_string(FArqGerados.size()) + " arquivos a serem enviados");
  const std::string banco = MaiusculasAscii(oBD->Tipo());
  const bool informix = TipoInformix();
  try {
    const std::string pasta = ISChema->Origem()->Result()->Destino();
    for (const auto& caminho : FArqGerados) {
      if (ParadaPedida()) break;
      const std::string documento = plataforma::LerTextoComLinhasCRLF(caminho);
      Log("Arquivo Carregado: " + documento);
      const std::string tipo = nfe::TipoDoArquivo(caminho, pasta);
      Log("Banco: " + banco);
      if (informix) LogTodas(nfe::BlocoDiagnostico(nfe::FormaDiagnostico::ArquivoInformix, documento, "", nullptr));
      const nfe::Decisao decisao = nfe::DecidirEnvioArquivo(documento, tipo, informix);
      if (!decisao.linha.empty()) Log(std::string(decisao.linha));
      for (const auto& t : decisao.tipos)
        if (!ParadaPedida()) TransmitirNFe(documento, t);
    }
  } catch (const std::exception& e) {
    Log(std::string("Erro ao executar transmissão SOAP: ") + e.what());
  }
}

}  // namespace kiv::run
