// Time of the per-row document work (document text, key, markers, decision, body) on a real
// invoice and on the same invoice grown to about 2 MB with accented product lines.
#include <chrono>
#include <cstdio>
#include <string>

#include "nfe/Decisoes.h"
#include "nfe/Documento.h"
#include "nfe/Tags.h"
#include "support/Ambiente.h"

namespace {

using Relogio = std::chrono::steady_clock;

// Runs f the given number of times and returns the mean time per call in microseconds, loop
// overhead included; the count must be above zero.
template <typename F>
double Microssegundos(int vezes, F&& f) {
  const auto t0 = Relogio::now();
  for (int i = 0; i < vezes; ++i) f();
  return std::chrono::duration<double, std::micro>(Relogio::now() - t0).count() / vezes;
}

void Medir(const char* nome, const std::string& fonte, int vezes) {
  using namespace kiv::nfe;
  std::string documento;
  std::string chave;
  size_t tamanho = 0;
  // The steps run in order because each one uses an earlier result: key lookup, marker search,
  // decision and body all read the normalized text, and the decision also uses the key.
  const double tNorm = Microssegundos(vezes, [&] { documento = NormalizarDocumento(fonte); });
  const double tChave = Microssegundos(vezes, [&] { chave = ObterChave(documento); });
  // tamanho sums what each step returns, so every timed call has a result that is used afterwards.
  const double tPos = Microssegundos(vezes, [&] { tamanho += PosicaoMarcador(documento, kMarcadorProtocolo); });
  const double tDecide = Microssegundos(vezes, [&] {
    // The decision gets a callback that answers false for any pair of texts.
    tamanho += DecidirEnvio(documento, chave, [](const std::string&, const std::string&) { return false; }).size();
  });
  const double tCorpo = Microssegundos(vezes, [&] { tamanho += MontarDocumento(documento, "E", false).size(); });
  // The same body with the last argument true, printed as the INFORMIX figure.
  const double tCorpoInf = Microssegundos(vezes, [&] { tamanho += MontarDocumento(documento, "E", true).size(); });
  // The normalization time is printed under the label "MontarXml step 2".
  std::printf("%-22s %9zu bytes  MontarXml step 2 %9.1f us  ObterChave %7.1f us  PosicaoMarcador %7.1f us  "
              "DecidirEnvio %7.1f us  MontarDocumento %8.1f us (INFORMIX %8.1f us)\n",
              nome, fonte.size(), tNorm, tChave, tPos, tDecide, tCorpo, tCorpoInf);
  if (tamanho == 0) std::printf("(nothing built)\n");
}

}  // namespace

int main() {
  const std::string fonte = kiv::teste::LerArquivo(kiv::teste::Fixture("nfeProc-4.00-indented.xml"));
  Medir("nfeProc 4.00", fonte, 200);

  // The same invoice with its product lines repeated until it reaches about 2 MB.
  const size_t i = fonte.find("<det ");
  // The 6 is the length of "</det>", so f points just past the end of the first product line; the
  // fixture must contain both tags.
  const size_t f = fonte.find("</det>") + 6;
  std::string det = fonte.substr(i, f - i);
  // The 7 is the length of "<xProd>", so the accented words go at the start of the product name.
  const size_t xProd = det.find("<xProd>") + 7;
  det.insert(xProd, "Peça de reposição ");
  std::string grande = fonte.substr(0, f);
  while (grande.size() < 2 * 1024 * 1024) grande += "\n      " + det;
  grande += fonte.substr(f);
  // Only 10 repetitions, because each call works on about 2 MB.
  Medir("nfeProc 4.00 (2 MB)", grande, 10);
}
