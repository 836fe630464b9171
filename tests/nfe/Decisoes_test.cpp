// The delivery rules of both paths, and the diagnostic blocks, as tables.
#include "nfe/Decisoes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "nfe/Diagnostico.h"

namespace kiv::nfe {

// gtest looks up PrintTo in the type's namespace to print a Decisao in a failure message. A row
// that sends both types with the first line prints as {E C "Entrou teste 1"}: the types separated
// by spaces, then the line in quotes.
void PrintTo(const Decisao& d, std::ostream* os) {
  *os << "{";
  for (const auto& t : d.tipos) *os << t << " ";
  *os << "\"" << d.linha << "\"}";
}

namespace {

using Tipos = std::vector<std::string>;
using Registro = std::set<std::pair<std::string, std::string>>;

const std::string K = "41170706117473000150550010000463201612756527";

// Documents reduced to the markers the rules look at.
const std::string kNota = "<nfeProc><NFe/></nfeProc>";
const std::string kComProtocolo = "<nfeProc><NFe/><protNFe><infProt/></protNFe></nfeProc>";
const std::string kProtocoloEEvento = kComProtocolo + "<procEventoNFe><evento/></procEventoNFe>";
const std::string kEventoSo = "<?xml version=\"1.0\"?><procEventoNFe><evento/></procEventoNFe>";
const std::string kCancelamentoAntigo = "<?xml version=\"1.0\"?><procCancNFe><cancNFe/></procCancNFe>";
const std::string kVeiculoComProtocolo = "<nfeProc><NFe><veicProd/></NFe><infProt/></nfeProc>";
const std::string kVeiculoSemProtocolo = "<nfeProc><NFe><veicProd/></NFe></nfeProc>";
const std::string kVeiculoProtocoloEvento = kVeiculoComProtocolo + "<procEventoNFe/>";

// The predicate captures the register by reference, so the Registro has to outlive the returned
// callable. In the loop below, `registro` is declared before `consulta` for this reason.
ConsultaRegistro Consulta(const Registro& r) {
  return [&r](const std::string& k, const std::string& t) { return r.count({k, t}) > 0; };
}

// Every register holds both types for the unrelated key "outra", and then E and/or C for `chave`.
// A rule that checked only the type and ignored the key would see both types as already sent.
Registro Com(const std::string& chave, bool e, bool c) {
  Registro r{{"outra", "E"}, {"outra", "C"}};
  if (e) r.insert({chave, "E"});
  if (c) r.insert({chave, "C"});
  return r;
}

// One row judged by every rule that reads the register.
TEST(Decisoes, RowsOfBothPathsOnEveryEngineFamily) {
  struct Caso {
    const char* nome;
    std::string documento;
    std::string chave;
    bool rE, rC;
    // The Informix in-memory path delivers in only four rows: old-style cancellation, vehicle with
    // protocol, vehicle with protocol and C registered, and vehicle with protocol and event. In
    // each of them it sends E alone.
    Tipos memoria;          // DecidirEnvio, and the in-memory path off Informix
    Tipos memoriaInformix;  // always with "Entrou teste informix" when not empty
    // A string_view is enough because every value is a literal. Its value follows the types of
    // `memoria`: "Entrou teste 1" for E and C, "Entrou teste 2" for C alone, "Entrou teste 3" for
    // E alone, and "" when nothing goes.
    std::string_view linhaArquivos;  // the file path writes the files of `memoria`
  };
  // An E already registered for the key stops every row without an event. C registered changes the
  // outcome only when the document carries both the protocol and the event. There it leaves E
  // alone, and E registered leaves C alone.
  const std::vector<Caso> casos = {
      {"invoice only", kNota, K, false, false, {"E"}, {}, "Entrou teste 3"},
      {"invoice with protocol", kComProtocolo, K, false, false, {"E"}, {}, "Entrou teste 3"},
      {"protocol and event", kProtocoloEEvento, K, false, false, {"E", "C"}, {}, "Entrou teste 1"},
      {"protocol and event, E registered", kProtocoloEEvento, K, true, false, {"C"}, {}, "Entrou teste 2"},
      {"protocol and event, C registered", kProtocoloEEvento, K, false, true, {"E"}, {}, "Entrou teste 3"},
      {"protocol and event, both registered", kProtocoloEEvento, K, true, true, {}, {}, ""},
      {"event alone", kEventoSo, K, false, false, {"E"}, {}, "Entrou teste 3"},
      {"old-style cancellation", kCancelamentoAntigo, K, false, false, {"E"}, {"E"}, "Entrou teste 3"},
      {"old-style cancellation, E registered", kCancelamentoAntigo, K, true, false, {}, {}, ""},
      {"vehicle with protocol", kVeiculoComProtocolo, K, false, false, {"E"}, {"E"}, "Entrou teste 3"},
      {"vehicle with protocol, C registered", kVeiculoComProtocolo, K, false, true, {"E"}, {"E"}, "Entrou teste 3"},
      {"vehicle with protocol, E registered", kVeiculoComProtocolo, K, true, false, {}, {}, ""},
      {"vehicle without protocol", kVeiculoSemProtocolo, K, false, false, {"E"}, {}, "Entrou teste 3"},
      {"vehicle, protocol and event", kVeiculoProtocoloEvento, K, false, false, {"E", "C"}, {"E"}, "Entrou teste 1"},
      {"invoice only, E registered", kComProtocolo, K, true, false, {}, {}, ""},
      {"invoice only, C registered", kComProtocolo, K, false, true, {"E"}, {}, "Entrou teste 3"},
      {"empty document and key", "", "", false, false, {"E"}, {}, "Entrou teste 3"},
      {"empty key registered as E", "", "", true, false, {}, {}, ""},
      // what counts as carrying an event: the name anywhere from position 2, with the protocol
      {"event only in an end tag", "<a><infProt/></procEventoNFe>", K, false, false, {"E", "C"}, {}, "Entrou teste 1"},
      {"protocol at position 1", "<infProt/><procEventoNFe/>", K, false, false, {"E"}, {}, "Entrou teste 3"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // The register is built first because the lookup returned by Consulta keeps a reference to it.
    const Registro registro = Com(c.chave, c.rE, c.rC);
    const auto consulta = Consulta(registro);
    // The same row goes through all four entry points. DecidirEnvio returns only the types, and
    // the two in-memory forms and the file form wrap the same types with their own line.
    EXPECT_EQ(DecidirEnvio(c.documento, c.chave, consulta), c.memoria);
    EXPECT_EQ(DecidirEnvioMemoria(c.documento, c.chave, false, consulta), (Decisao{c.memoria, ""}));
    EXPECT_EQ(DecidirEnvioMemoria(c.documento, c.chave, true, consulta),
              (Decisao{c.memoriaInformix, c.memoriaInformix.empty() ? "" : "Entrou teste informix"}));
    EXPECT_EQ(DecidirArquivos(c.documento, c.chave, consulta), (Decisao{c.memoria, c.linhaArquivos}));
  }
}

// A loaded file of the file path: its kind comes from its name, the markers decide whether it goes.
TEST(Decisoes, FilesOfTheFilePath) {
  struct Caso {
    const char* nome;
    std::string documento;
    bool entregaOutros, entregaInformix;
  };
  // The file path does not read the register. Off Informix a file goes when the protocol marker is
  // present, and on Informix it goes when the document has an event, or a vehicle together with a
  // protocol. The invoice with protocol is the only row that separates the two paths.
  const std::vector<Caso> casos = {
      {"invoice only", kNota, false, false},
      {"invoice with protocol", kComProtocolo, true, false},
      {"protocol and event", kProtocoloEEvento, true, true},
      {"event alone", kEventoSo, true, true},
      {"old-style cancellation", kCancelamentoAntigo, false, false},
      {"vehicle with protocol", kVeiculoComProtocolo, true, true},
      {"vehicle without protocol", kVeiculoSemProtocolo, false, false},
      {"empty", "", false, false},
  };
  for (const auto& c : casos) {
    // Each document is tried as both kinds. The kind passed in comes back unchanged as the only
    // type of the decision.
    for (const std::string tipo : {"E", "C"}) {
      SCOPED_TRACE(std::string(c.nome) + " as " + tipo);
      const Decisao outros = c.entregaOutros ? Decisao{{tipo}, ""} : Decisao{};
      const Decisao informix = c.entregaInformix ? Decisao{{tipo}, "Entrou teste informix"} : Decisao{};
      EXPECT_EQ(DecidirEnvioArquivo(c.documento, tipo, false), outros);
      EXPECT_EQ(DecidirEnvioArquivo(c.documento, tipo, true), informix);
    }
  }

  struct CasoTipo {
    const char* caminho;
    const char* pasta;
    const char* tipo;
  };
  // A file is C only when its name, right after the folder and "/", starts with "c_". A folder
  // named c_lote, a "c_" further inside the name, or a path outside the folder all give E.
  const CasoTipo tipos[] = {
      {"/saida/e_nfe.xml", "/saida", "E"},
      {"/saida/c_nfe.xml", "/saida", "C"},
      {"/c_lote/e_nfe.xml", "/c_lote", "E"},  // a folder named like a cancellation
      {"/saida/e_c_nfe.xml", "/saida", "E"},  // a mask with c_ in it
      {"c_nfe.xml", "", "E"},                 // not under the folder's "/"
  };
  for (const auto& t : tipos) EXPECT_EQ(TipoDoArquivo(t.caminho, t.pasta), t.tipo) << t.caminho;
}

TEST(Decisoes, DiagnosticBlocksOfEachForm) {
  // The positions are 1-based and count from the 'x'. infProt is at 2. "x<infProt/>" is 11
  // characters, so veicProd is at 12. Adding the 11 of "<veicProd/>" gives procEventoNFe at 23,
  // and adding the 16 of "<procEventoNFe/>" gives procCancNFe at 39.
  const std::string documento = "x<infProt/><veicProd/><procEventoNFe/><procCancNFe/>";
  // Only E is registered for K, so the E line reads True and the C line reads False.
  const Registro registro = Com(K, true, false);
  // The in-memory form lists infProt, veicProd and procCancNFe, then the key, and queries only
  // type E.
  EXPECT_EQ(BlocoDiagnostico(FormaDiagnostico::Memoria, documento, K, Consulta(registro)),
            (Tipos{"---- Dados do xml ----", "      Tag <infProt: 2", "      Tag <veicProd: 12",
                   "      Tag <procCancNFe: 39", "      Chave: " + K, "      NFE tipo E: True", "---- fim dados xml----"}));
  // The file form lists infProt and procEventoNFe instead, then the key, and queries C before E.
  EXPECT_EQ(BlocoDiagnostico(FormaDiagnostico::Arquivo, documento, K, Consulta(registro)),
            (Tipos{"---- Dados do xml ----", "      Tag <infProt: 2", "      Tag <procEventoNFe: 23", "      Chave: " + K,
                   "      NFE tipo C: False", "      NFE tipo E: True", "---- fim dados xml----"}));
  // The Informix file form has its own header and footer and lists veicProd before infProt. It has
  // no key or register lines, so a null lookup is passed.
  EXPECT_EQ(BlocoDiagnostico(FormaDiagnostico::ArquivoInformix, documento, "", nullptr),
            (Tipos{"----- Dados Xml ------", "      Tag <veicProd: 12", "      Tag <infProt: 2",
                   "      Tag <procCancNFe: 39", "Fim dados xml"}));
  // Positions count characters, not bytes.
  EXPECT_EQ(BlocoDiagnostico(FormaDiagnostico::ArquivoInformix, "ção<infProt/>", "", nullptr)[2], "      Tag <infProt: 4");
}

}  // namespace
}  // namespace kiv::nfe
