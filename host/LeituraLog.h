#pragma once
// What the host program reads from a run's log: its exit status and the counts of its summary.
// The log is the package's text, every entry followed by CR LF; two entries carry a whole
// document text ("Montou xml em memória: " and "Arquivo Carregado: "), which is skipped, so no
// line inside a document counts.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::hospedeiro {

// The host program's exit statuses.
inline constexpr int kStatusConcluida = 0;    // every delivery attempted was accepted, or none was due
inline constexpr int kStatusInterrompida = 1; // the run stopped at an "Erro" line of its own
inline constexpr int kStatusUso = 2;          // usage error, or the package cannot be loaded
inline constexpr int kStatusComFalhas = 3;    // completed, but a delivery was refused or failed
inline constexpr int kStatusSemServico = 4;   // completed, deliveries attempted, none reached the service

// A delivery that did not go: refused by the service or failed on the way.
struct Pendencia {
  std::string chave;   // the access key of its "Enviando Nfe: " line ("" when it failed before that line)
  char tipo = 'E';     // the kind it went as: 'E' invoice, 'C' cancellation
  bool recusada = false;  // the service answered with a code other than "100"
  std::string motivo;  // the answer from "Cod.[" on, or the failure's message, on one line
};

struct ResumoExecucao {
  int status = kStatusConcluida;
  bool emoldurado = false;         // the log has its start line and its end line
  std::string dataInicio;          // the start line's date as YYYYMMDD ("" when it has none)
  std::string parada;              // the first line that stopped the run ("" when none did)
  bool registroAberto = false;     // the run set up the day's register (it reached the selection)
  long long selecionadas = 0;           // rows the selection returned
  long long entreguesNFe = 0;           // deliveries accepted as invoices (kind "E")
  long long entreguesCancelamento = 0;  // deliveries accepted as cancellations (kind "C")
  long long jaEnviadas = 0;             // deliveries a row would make that the register already held
  long long recusadas = 0;              // answers with a code other than "100"
  long long falhas = 0;                 // rows, files and deliveries that failed with their error line
  long long falhasTransmissao = 0;      // deliveries that failed with no answer ("Erro ao executar transmissão SOAP: ")
  std::string primeiraFalha;       // the first refusal or failure line ("" when none)
  std::string primeiraFalhaTransmissao;  // the first delivery failure line with no answer
  std::vector<Pendencia> pendencias;     // every refusal and failed delivery, in order
};

// The reason the summary names: the line that stopped the run (status 1), the first delivery
// failure (status 4) or the first refusal or failure (status 3); "" otherwise.
const std::string& Motivo(const ResumoExecucao& r);

// The first `caracteres` characters of a text, every run of line breaks, blanks and control
// characters one blank, none at either end.
std::string TextoCurto(std::string_view texto, size_t caracteres);

// Reads a run's log. Pure: the same text always gives the same summary.
ResumoExecucao LerLog(std::string_view log);

// The log with the text of every document entry cut to its first `caracteres` characters, line
// breaks and indentation read as one blank, and "…": one line per entry, a run as a person
// reads it on a screen.
std::string LogResumido(std::string_view log, size_t caracteres);

}  // namespace kiv::hospedeiro
