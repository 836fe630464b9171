// Several exchanges in flight (Destino/Soap/Simultaneas) give the result of one after another:
// the same log line for line, the same register, and the same requests at the web service, only
// in another order of arrival.
#include <algorithm>
#include <filesystem>

#include "Ponta.h"
#include "platform/Relogio.h"
#include "run/RegistroEnviados.h"

namespace kiv::e2e {
namespace {

using teste::Comportamento;

// The sample invoice of layout 4.00 under another 44-digit key.
std::string ComChave(const std::string& chave) { return SubstituirTodos(N400(), K400, chave, false); }
std::string Chave(int i) { return K400.substr(0, 30) + std::to_string(10000000000000 + i); }

struct CasoCaminho {
  const char* nome;
  bool arquivos;  // the file path ("FileSystem"), else from memory
  friend void PrintTo(const CasoCaminho& c, std::ostream* os) { *os << c.nome; }
};

class Simultaneas : public PontaFirebird, public ::testing::WithParamInterface<CasoCaminho> {};

TEST_P(Simultaneas, EightExchangesInFlightGiveTheLogAndRegisterOfOneAfterAnother) {
  auto& servico = Servico();
  // Invoices, one row holding an invoice and its cancellation, a row repeated, a key the register
  // already holds, rows the service rejects, one whose connection it drops, an empty document.
  std::vector<Linha> linhas;
  for (int i = 0; i < 24; ++i) {
    linhas.push_back({std::to_string(i), ComChave(Chave(i))});
    // A row repeated right after itself: it is decided while the first may still be in flight.
    if (i == 11) linhas.push_back({"11b", ComChave(Chave(11))});
  }
  linhas.push_back({"24", N400ComEvento()});
  linhas.push_back({"25", ComChave(Chave(3))});
  linhas.push_back({"26", std::nullopt});
  linhas.push_back({"27", N200()});
  linhas.push_back({"28", N310()});
  std::vector<std::pair<std::string, Comportamento>> porChave = {
      {Chave(7), Comportamento::Modo("rejeitar")},
      {Chave(8), Comportamento::Modo("rejeitar")},
      {Chave(9), Comportamento::Modo("fechar")},
  };
  const std::string jaEnviada = Chave(5);
  Banco(linhas);
  Doc("n200", N200(), K200);
  Doc("n310", N310(), K310);
  Doc("n400+evento", N400ComEvento(), K400);
  for (int i = 0; i < 24; ++i) Doc("nota" + std::to_string(i), ComChave(Chave(i)), Chave(i));

  struct Rodada {
    Linhas linhas;
    Pares registro;
    std::vector<Par> entregas;
    std::vector<Par> chegada;  // the deliveries in the order the service received them
  };
  auto rodar = [&](const std::string& simultaneas) {
    const std::string dir = pasta / ("simultaneas-" + simultaneas);
    std::filesystem::create_directories(dir + "/saida");
    {
      // The register of the day already holds one of the invoices.
      run::TRegistroEnviados registro;
      registro.Preparar(dir + "/Work", run::ArquivoRegistro(dir + "/Work", plataforma::Agora()));
      registro.Registrar(jaEnviada, "E", "100", kAceito);
      registro.Fechar();
    }
    servico.Limpar();
    // Answers after a random wait of up to 30 ms, so that they come back in another order.
    Comportamento embaralhar;
    embaralhar.atrasoMaximo = 0.03;
    servico.Comportar(embaralhar);
    servico.PorChave(porChave);
    Job j = NovoJob(servico.Url());
    j.simultaneas = simultaneas;
    if (GetParam().arquivos) {
      j.resultTipo = "FileSystem";
      j.destino = dir + "/saida";
      j.mascara = "@ID@.xml";
    }
    const auto r = Rodar(EscreverJob(j, dir + "/job.xml"));
    Rodada rodada{r.linhas, Registro(dir + "/Work"), Entregas(servico), {}};
    rodada.chegada = rodada.entregas;
    std::sort(rodada.entregas.begin(), rodada.entregas.end());
    return rodada;
  };

  const Rodada um = rodar("1"), oito = rodar("8");
  // The folders differ only in their names.
  Linhas linhasOito = oito.linhas;
  for (auto& l : linhasOito) l = SubstituirTodos(l, pasta / "simultaneas-8", pasta / "simultaneas-1", false);
  EXPECT_EQ(um.linhas, linhasOito);
  EXPECT_EQ(um.registro, oito.registro);
  EXPECT_EQ(um.entregas, oito.entregas);

  // What a sequential run does with this selection: every delivery's lines together, the answer
  // right after its request.
  for (size_t i = 0; i < um.linhas.size(); ++i) {
    if (um.linhas[i].rfind("Enviando Nfe: ", 0) != 0) continue;
    ASSERT_LT(i + 2, um.linhas.size());
    EXPECT_EQ(um.linhas[i + 1].rfind("Url: ", 0), 0u) << i;
    const std::string& desfecho = um.linhas[i + 2];
    EXPECT_TRUE(desfecho.rfind("Nfe ENVIO: " + um.linhas[i].substr(14) + " - ", 0) == 0 ||
                desfecho.rfind("Erro ao executar transmissão SOAP: ", 0) == 0)
        << desfecho;
  }
  EXPECT_EQ(Quantas(um.linhas, "Enviando Nfe: "), um.entregas.size());
  // With one exchange at a time the requests leave exactly in the order the log names them, a
  // cancellation right after its invoice, before the next row's request.
  std::vector<std::string> nomeadas, recebidas;
  for (const auto& l : um.linhas)
    if (l.rfind("Enviando Nfe: ", 0) == 0) nomeadas.push_back(l.substr(14));
  for (const auto& [chave, tipo] : um.chegada) recebidas.push_back(chave);
  EXPECT_EQ(nomeadas, recebidas);
  EXPECT_EQ(Quantas(um.linhas, "Erro ao executar transmissão SOAP: Empty reply from server"), 1u);
  EXPECT_EQ(Quantas(um.linhas, "Nfe ENVIO: " + Chave(7) + " - Transmissão SOAP: Cod.[215]"), 1u);
  EXPECT_TRUE(um.registro.count({K400, "C"}));
  EXPECT_FALSE(um.registro.count({Chave(9), "E"}));
  // From memory the repeated row is judged after the first one's delivery; the file path writes
  // every file before the first delivery, so both of its files go.
  EXPECT_EQ(std::count(um.entregas.begin(), um.entregas.end(), Par{Chave(3), "E"}), GetParam().arquivos ? 2 : 1);
  EXPECT_EQ(std::count(um.entregas.begin(), um.entregas.end(), Par{jaEnviada, "E"}), 0);
  EXPECT_EQ(std::count(um.entregas.begin(), um.entregas.end(), Par{Chave(11), "E"}), GetParam().arquivos ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Caminhos, Simultaneas,
                         ::testing::Values(CasoCaminho{"FromMemory", false}, CasoCaminho{"ThroughFiles", true}),
                         [](const auto& info) { return std::string(info.param.nome); });

}  // namespace
}  // namespace kiv::e2e
