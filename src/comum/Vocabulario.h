#pragma once
// The words a run and the host program share: the texts of the log lines the run writes and the
// host reads back, the kind codes, the content markers both derive the deliveries from, and the
// names of the Work folder and the day's register. Both sides include this header, so a text
// changed here changes for the writer and the reader at once. No dependency beyond the standard
// library: the host's reader links nothing of the run for it.
#include <string>
#include <string_view>

namespace kiv::vocabulario {

// A log line: one of the prefixes below followed by its value.
inline std::string Linha(std::string_view prefixo, std::string_view valor = {}) {
  std::string linha;
  linha.reserve(prefixo.size() + valor.size());
  return linha.append(prefixo).append(valor);
}

// ---- The frame of a run's log ----
inline constexpr std::string_view kHifens = "---------------------------------------------------";
inline constexpr std::string_view kInicio = "Iniciando transferência de arquivos: ";
inline constexpr std::string_view kFim = "Finalizando transferência de arquivos: ";

// ---- The steps of a run ----
inline constexpr std::string_view kSemNFe = "Não há NFe a ser enviada.";
inline constexpr std::string_view kComando = "Comando SELECT: [";
inline constexpr std::string_view kLocalizou = "Localizou ";
inline constexpr std::string_view kCaminhoMemoria = "preparando para gerar dados em memória";
inline constexpr std::string_view kGravacao = "Preparando gravação dos arquivos";
inline constexpr std::string_view kEnvioArquivos = "Preparando para enviar arquivos. ";
inline constexpr std::string_view kNomes = "Montou nome do arquivo[";

// ---- A row and its documents ----
inline constexpr std::string_view kXml = "Montou xml em memória: ";
inline constexpr std::string_view kArquivoCarregado = "Arquivo Carregado: ";
inline constexpr std::string_view kBanco = "Banco: ";
// The engine name a "Banco: " line carries under Informix.
inline constexpr std::string_view kInformix = "INFORMIX";

// ---- The diagnostic block of a row ----
inline constexpr std::string_view kDadosXml = "---- Dados do xml ----";
inline constexpr std::string_view kFimDados = "---- fim dados xml----";
inline constexpr std::string_view kChave = "      Chave: ";
inline constexpr std::string_view kTipoE = "      NFE tipo E: ";
inline constexpr std::string_view kTipoC = "      NFE tipo C: ";
// How a yes or no is written: the values of the "NFE tipo" lines, among others.
inline constexpr std::string_view kVerdadeiro = "True";
inline constexpr std::string_view kFalso = "False";

// ---- The decision of a row ----
inline constexpr std::string_view kTeste1 = "Entrou teste 1";  // the file path writes both files
inline constexpr std::string_view kTeste2 = "Entrou teste 2";  // the cancellation's file only
inline constexpr std::string_view kTeste3 = "Entrou teste 3";  // the invoice's file only
inline constexpr std::string_view kTesteInformix = "Entrou teste informix";

// ---- A delivery ----
inline constexpr std::string_view kEnviando = "Enviando Nfe: ";
inline constexpr std::string_view kUrl = "Url: ";
inline constexpr std::string_view kEnvio = "Nfe ENVIO: ";
inline constexpr std::string_view kCodigo = " - Transmissão SOAP: Cod.[";
inline constexpr std::string_view kDescricao = "] - Desc.[";
// The code of an accepted delivery.
inline constexpr std::string_view kCodigoAceito = "100";
// Added to the reason of a delivery not tried once the service is taken for unreachable.
inline constexpr std::string_view kNaoTentado = " (não tentado: serviço inacessível)";

// ---- Failures of one row, file or delivery: the run goes on ----
inline constexpr std::string_view kErroTransmissao = "Erro ao executar transmissão SOAP: ";
inline constexpr std::string_view kErroLeitura = "Erro ao ler NFe - ";
inline constexpr std::string_view kErroArquivo = "Erro ao gerar o arquivo <";
inline constexpr std::string_view kErroEnvio = "Erro de envio de XML Soap : ";

// ---- Lines that end a run after any other line ----
inline constexpr std::string_view kErroPacote = "Erro ao executar pacote: ";
inline constexpr std::string_view kErroSinal = "Erro: Execução interrompida pelo sinal ";
// Every line that stops a run begins with it.
inline constexpr std::string_view kErro = "Erro";

// ---- Kinds of delivery ----
inline constexpr std::string_view kTipoNFe = "E";           // the invoice
inline constexpr std::string_view kTipoCancelamento = "C";  // its cancellation

// ---- Content markers, searched case-sensitively ----
inline constexpr std::string_view kMarcadorProtocolo = "<infProt";
inline constexpr std::string_view kMarcadorEvento = "procEventoNFe";
inline constexpr std::string_view kMarcadorTagEvento = "<procEventoNFe";
inline constexpr std::string_view kMarcadorVeiculo = "<veicProd";
inline constexpr std::string_view kMarcadorCancelamentoAntigo = "<procCancNFe";

// A marker counts from the document's second character on: a marker at the very start is not
// one. Every marker begins with an ASCII character, so that is byte offset 1 or later.
constexpr bool MarcadorPresente(std::string_view documento, std::string_view marcador) {
  const size_t p = marcador.empty() ? std::string_view::npos : documento.find(marcador);
  return p != std::string_view::npos && p >= 1;
}

// A document that carries a cancellation event besides its protocol goes as "E" and as "C".
constexpr bool ComEvento(std::string_view documento) {
  return MarcadorPresente(documento, kMarcadorProtocolo) && MarcadorPresente(documento, kMarcadorEvento);
}

// Under Informix a row goes, as "E" only, with vehicle detail and protocol, or as an old-style
// cancellation.
constexpr bool VaiNoInformix(std::string_view documento) {
  return (MarcadorPresente(documento, kMarcadorVeiculo) && MarcadorPresente(documento, kMarcadorProtocolo)) ||
         MarcadorPresente(documento, kMarcadorCancelamentoAntigo);
}

// ---- The Work folder and the day's files ----
// The Work folder sits beside the job file.
inline constexpr std::string_view kPastaWork = "Work";
inline constexpr std::string_view kPrefixoRegistro = "NfeEnvVW_";    // NfeEnvVW_YYYYMMDD.xml
inline constexpr std::string_view kExtensaoRegistro = ".xml";
inline constexpr std::string_view kPrefixoPendentes = "NfePendVW_";  // NfePendVW_YYYYMMDD.jsonl
inline constexpr std::string_view kExtensaoPendentes = ".jsonl";

// The Work folder of a job file: "<folder of the job>/Work", or "Work" for a bare file name.
// `separadores` are the characters that end a folder's name on the system: "/", and on Windows
// "\\" too.
inline std::string PastaWork(std::string_view job, std::string_view separadores) {
  const size_t barra = job.find_last_of(separadores);
  return std::string(barra == std::string_view::npos ? std::string_view() : job.substr(0, barra + 1)) +
         std::string(kPastaWork);
}

// The day's register in a Work folder.
inline std::string ArquivoRegistro(std::string_view pastaWork, std::string_view aaaammdd) {
  return std::string(pastaWork) + "/" + std::string(kPrefixoRegistro) + std::string(aaaammdd) +
         std::string(kExtensaoRegistro);
}

}  // namespace kiv::vocabulario
