// Time the host program takes to read a run's log for its exit status and summary, on logs of
// in-memory runs of N rows (a sample invoice of about 11 KB each, its diagnostics, one delivery).
//
//   bench_leitura_log [N ...]        (default 1000 10000 50000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "LeituraLog.h"
#include "nfe/Documento.h"
#include "support/Ambiente.h"

int main(int argc, char** argv) {
  std::vector<long> tamanhos;
  for (int i = 1; i < argc; ++i) tamanhos.push_back(std::atol(argv[i]));
  if (tamanhos.empty()) tamanhos = {1000, 10000, 50000};
  // The invoice is normalized once and the same text is embedded in every row of the log.
  const std::string doc =
      kiv::nfe::NormalizarDocumento(kiv::teste::LerArquivo(kiv::teste::Fixture("nfeProc-3.10-indented.xml")));
  // Every row uses this same key.
  const std::string chave = "35170358716523000119550010000000301000000300";
  for (const long n : tamanhos) {
    // The header uses CRLF line endings, a 51-dash separator, and states the row count n.
    std::string log = "\r\n" + std::string(51, '-') + "\r\nIniciando transferência de arquivos: 11-12-2026 14:13\r\n"
                      "Comando SELECT: [SELECT XML FROM NFE]\r\npreparando para gerar dados em memória\r\nLocalizou " +
                      std::to_string(n) + " notas\r\n";
    // Each row repeats one block: the assembled document, the database and tag diagnostics, the
    // send lines and a SOAP result with code 100.
    for (long i = 0; i < n; ++i) {
      log += "Montou xml em memória: " + doc + "\r\nBanco: FIREBIRD\r\n---- Dados do xml ----\r\n"
             "      Tag <infProt: 11012\r\n      Tag <veicProd: 0\r\n      Tag <procCancNFe: 0\r\n      Chave: " + chave +
             "\r\n      NFE tipo E: False\r\n---- fim dados xml----\r\nEnviando Nfe: " + chave +
             "\r\nUrl: http://127.0.0.1:8080/aakonline/aakonline.asmx\r\nNfe ENVIO: " + chave +
             " - Transmissão SOAP: Cod.[100] - Desc.[Lote recebido com sucesso]\r\n";
    }
    // The closing line follows the last row.
    log += "Finalizando transferência de arquivos: 11-12-2026 14:20\r\n";
    // Only the call to LerLog is timed; building the log is excluded.
    const auto t0 = std::chrono::steady_clock::now();
    const auto r = kiv::hospedeiro::LerLog(log);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Sizes use decimal megabytes (1e6 bytes), and the status and delivered count come from the
    // parsed result.
    std::printf("N=%-7ld log %7.1f MB  read in %7.3f s  %6.0f MB/s  %5.2f us/row  (status %d, %lld delivered)\n", n,
                log.size() / 1e6, s, log.size() / 1e6 / s, s * 1e6 / n, r.status, r.entreguesNFe);
  }
  return 0;
}
