// What the admin who schedules a job sees: the host program's exit status, its summary line and
// the service's reason in every refusal line, for each way the web service can answer; and never
// the password of the service's address.
#include <filesystem>

#include "Ponta.h"

namespace kiv::e2e {
namespace {

using teste::Comportamento;

class Administrador : public PontaFirebird {
 protected:
  struct Execucao {
    int status = -1;
    Linhas linhas;       // the log, summarised
    std::string log;     // standard output
    std::string resumo;  // standard error
  };
  Execucao Executar(const std::string& job) {
    Execucao e;
    e.log = teste::Rodar("'" KIV_HOST_PATH "' '" + job + "' 2>'" + (pasta / "resumo.txt") + "'", e.status);
    e.linhas = Resumir(e.log);
    e.resumo = teste::LerArquivo(pasta / "resumo.txt");
    return e;
  }

  // The day's register file, the only file of the Work folder.
  std::string ArquivoDoRegistro() const {
    std::vector<std::string> arquivos;
    for (const auto& f : std::filesystem::directory_iterator(pasta / "Work"))
      if (f.path().extension() == ".xml") arquivos.push_back(f.path().string());
    return arquivos.size() == 1 ? arquivos[0] : "";
  }
};

TEST_F(Administrador, EachAnswerOfTheServiceGivesItsStatusSummaryAndReason) {
  auto& servico = Servico();
  // Three deliveries: an invoice whose text holds lines that begin with "Erro", and an invoice
  // with its cancellation event.
  const std::string comErro = SubstituirTodos(
      N310(), "<protNFe", "<!--\nErro ao executar pacote: uma linha do documento\nErro: outra\n-->\n<protNFe", false);
  Doc("n310", comErro, K310);
  Doc("n400+evento", N400ComEvento(), K400);
  Banco({{"30", comErro}, {"46320", N400ComEvento()}});

  const std::string nao = "Nfe não enviada - ";
  const std::string falhas =
      "2 selected, 0 delivered as invoices, 0 as cancellations, 0 already sent today (skipped), 0 refused, 3 failed; ";
  const std::string recusadas = "2 selected, 0 delivered as invoices, 0 as cancellations, 0 already sent today (skipped), "
                                "3 refused, 0 failed; ";
  const struct Caso {
    const char* nome;
    Comportamento comportamento;
    bool portaFechada;
    int status;
    std::string contagem;
    std::string desfecho;  // the end of each delivery's last line
    std::string motivo;    // how the summary's reason begins ("" for none)
  } casos[] = {
      {"accepted", Comportamento::Modo("aceitar"), false, 0,
       "2 selected, 2 delivered as invoices, 1 as cancellations, 0 already sent today (skipped), 0 refused, 0 failed; ",
       "Cod.[100] - Desc.[Lote recebido com sucesso]", ""},
      {"rejected", Comportamento::Modo("rejeitar"), false, 3, recusadas,
       "Cod.[215] - Desc.[" + nao + "Rejeição: falha no schema XML]", "Nfe ENVIO: " + K310 + " - Transmissão SOAP: Cod.[215]"},
      {"500 with a SOAP 1.2 fault", Comportamento::Modo("falha500"), false, 3, recusadas,
       "Cod.[] - Desc.[" + nao + "Erro interno do servidor]", "Nfe ENVIO: " + K310 + " - Transmissão SOAP: Cod.[]"},
      {"500 with a SOAP 1.1 fault", Comportamento::Modo("falha500soap11"), false, 3, recusadas,
       "Cod.[] - Desc.[" + nao + "Server was unable to process request. ---> Object reference not set.]",
       "Nfe ENVIO: " + K310},
      {"500 with an HTML page", Comportamento::Modo("html500"), false, 3, recusadas,
       "Cod.[] - Desc.[" + nao + "Serviço indisponível]", "Nfe ENVIO: " + K310},
      {"gzip not asked for", Comportamento::Modo("gzip"), false, 3, recusadas, "Cod.[] - Desc.[" + nao + "]",
       "Nfe ENVIO: " + K310},
      // No delivery reached the service: status 4.
      {"connection refused", Comportamento::Modo("aceitar"), true, 4, falhas,
       "Erro ao executar transmissão SOAP: Failed to connect to 127.0.0.1 port ",
       "Erro ao executar transmissão SOAP: Failed to connect to 127.0.0.1 port "},
      {"404 for every document", Comportamento::Modo("404"), false, 4, falhas,
       "Erro ao executar transmissão SOAP: Not Found (404) - '", "Erro ao executar transmissão SOAP: Not Found (404) - '"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    std::filesystem::remove_all(pasta / "Work");
    servico.Comportar(c.comportamento);
    const std::string url = c.portaFechada ? servico.UrlFechada() : servico.Url();
    const size_t jaRecebidas = Entregas(servico).size();
    const auto r = Executar(EscreverJob(NovoJob(url)));
    const auto entregas = Entregas(servico);
    ConferirResumo(r.resumo, std::vector<Par>(entregas.begin() + jaRecebidas, entregas.end()));

    EXPECT_EQ(r.status, c.status) << r.resumo;
    // A status other than 0 goes to the journal as an error ("<3>").
    const std::string prioridade = c.status == 0 ? "" : "<3>";
    EXPECT_EQ(r.resumo.rfind(prioridade + "kivxmlvw: " + c.contagem + "register " + ArquivoDoRegistro() + "; ", 0), 0u)
        << r.resumo;
    const std::string status = " s; exit status " + std::to_string(c.status);
    EXPECT_NE(r.resumo.find(c.motivo.empty() ? status + "\n" : status + " (" + c.motivo), std::string::npos) << r.resumo;
    EXPECT_EQ(r.resumo.find('\n'), r.resumo.size() - 1) << "one line";
    Linhas desfechos;
    for (size_t i = 1; i < r.linhas.size(); ++i)
      if (r.linhas[i - 1].rfind("Url: ", 0) == 0) desfechos.push_back(r.linhas[i]);
    ASSERT_EQ(desfechos.size(), 3u);
    for (const auto& d : desfechos) {
      const bool erro = c.desfecho.rfind("Erro", 0) == 0;
      EXPECT_EQ(erro ? d.substr(0, c.desfecho.size()) : d.substr(d.size() - std::min(d.size(), c.desfecho.size())),
                c.desfecho);
    }
  }

  // Accepted once, the next run of the day skips all three.
  std::filesystem::remove_all(pasta / "Work");
  servico.Limpar();
  const std::string job = EscreverJob(NovoJob(servico.Url()));
  const auto primeira = Executar(job);
  ASSERT_EQ(primeira.status, 0);
  ConferirResumo(primeira.resumo, Entregas(servico));
  const Pares registradas = Registro();
  const size_t jaRecebidas = Entregas(servico).size();
  const auto r = Executar(job);
  const auto entregas = Entregas(servico);
  ConferirResumo(r.resumo, std::vector<Par>(entregas.begin() + jaRecebidas, entregas.end()), registradas);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.resumo.rfind("kivxmlvw: 2 selected, 0 delivered as invoices, 0 as cancellations, 3 already sent today "
                           "(skipped), 0 refused, 0 failed; register " + ArquivoDoRegistro() + "; ", 0), 0u)
      << r.resumo;
  EXPECT_EQ(servico.Estado().requisicoes, 3) << "only the first run delivered";
}

TEST_F(Administrador, ThePasswordOfTheAddressIsUsedAndNeverShown) {
  auto& servico = Servico();
  Banco({{"30", N310()}, {"488", N200()}});
  const std::string url = "http://kiv:secret@127.0.0.1:" + std::to_string(servico.PortaHttp()) + "/aakonline/aakonline.asmx";
  servico.Enfileirar({Comportamento::Modo("aceitar"), Comportamento::Modo("404")});
  const auto r = Executar(EscreverJob(NovoJob(url)));

  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.log.find("secret"), std::string::npos) << r.log;
  EXPECT_EQ(r.resumo.find("secret"), std::string::npos) << r.resumo;
  const std::string mostrada = "http://kiv:***@127.0.0.1:" + std::to_string(servico.PortaHttp()) + "/aakonline/aakonline.asmx";
  EXPECT_EQ(Quantas(r.linhas, "Url: " + mostrada), 2u);
  EXPECT_EQ(Quantas(r.linhas, "Erro ao executar transmissão SOAP: Not Found (404) - '" + mostrada + "'"), 1u);
  const auto recebidas = servico.Requisicoes();
  ASSERT_EQ(recebidas.size(), 2u);
  for (const auto& q : recebidas) EXPECT_EQ(q.Cabecalho("Authorization"), "Basic a2l2OnNlY3JldA==");  // kiv:secret
}

}  // namespace
}  // namespace kiv::e2e
