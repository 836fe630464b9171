#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ServicoCompartilhado.h"
#include "config/KIVSchema.h"
#include "run/udmKIVVW.h"
#include "soap/aakonline.h"
#include "support/Ambiente.h"
#include "support/KIVVWTeste.h"

namespace {

using kiv::teste::Comportamento;
using kiv::teste::Servico;
using Linhas = std::vector<std::string>;
using Acesso = kiv::run::AcessoTesteKIVVW;

const std::string kChave310 = "35170358716523000119550010000000301000000300";
const std::string kChaveEvento = "42200310845180000166550010000016291182910233";
const std::string kErro = "Erro ao executar transmissão SOAP: ";

std::string Documento(const std::string& fixture) { return kiv::teste::LerArquivo(kiv::teste::Fixture(fixture)); }
std::string Nfe310() { return Documento("nfeProc-3.10-indented.xml"); }

std::string LinhaEnvio(const std::string& chave, const std::string& codigo, const std::string& descricao) {
  return "Nfe ENVIO: " + chave + " - Transmissão SOAP: Cod.[" + codigo + "] - Desc.[" + descricao + "]";
}

// A run module set up as a run leaves it before its deliveries: a configuration with the
// address, and the day's register open in a Work folder of its own.
class Modulo {
 public:
  explicit Modulo(const std::string& url) {
    Acesso::SetSchema(dm, kiv::config::NovaSelecao());
    Url(url);
    Acesso::Registro(dm).Preparar(pasta / "Work", pasta / "Work/NfeEnvVW_20120315.xml");
  }
  void Url(const std::string& url) { Acesso::Schema(dm)->Destino()->Soap()->Set_Url(url); }
  Linhas Mensagens() const { return dm.Mensagens(); }
  bool Registrado(const std::string& chave, const std::string& tipo) {
    return Acesso::Registro(dm).Localizar(chave, tipo);
  }

  kiv::teste::PastaTemporaria pasta;
  kiv::run::TdmKIVVW dm;
};

TEST(TransmitirNFe, PostsTheAssembledBodyInsideTheEnvelopeAndRecordsTheAcceptedKind) {
  auto& servico = Servico();
  Modulo m(servico.Url());
  const std::string nfe = Nfe310();
  const std::string evento = Documento("procEventoNFe-110111-cancel.xml");
  Acesso::TransmitirNFe(m.dm, nfe, "E");
  Acesso::TransmitirNFe(m.dm, evento, "C");
  Acesso::TransmitirNFe(m.dm, evento, "E");  // no NFe element: the body is empty and still sent

  const auto recebidas = servico.Requisicoes();
  ASSERT_EQ(recebidas.size(), 3u);
  EXPECT_EQ(recebidas[0].corpo, kiv::soap::MontarRequisicao(m.dm.MontarDocumento(nfe, "E")));
  EXPECT_NE(recebidas[0].corpo.find("<aak:NFe><nfeProc versao=\"3.10\""), std::string::npos);
  EXPECT_EQ(recebidas[1].corpo, kiv::soap::MontarRequisicao(m.dm.MontarDocumento(evento, "C")));
  EXPECT_NE(recebidas[1].corpo.find("<aak:NFe><procEventoNFe versao=\"1.00\""), std::string::npos);
  EXPECT_EQ(recebidas[2].corpo, kiv::soap::MontarRequisicao(""));
  for (const auto& r : recebidas) {
    EXPECT_EQ(r.metodo, "POST");
    EXPECT_EQ(r.caminho, kiv::teste::ServicoSimulado::kCaminho);
    EXPECT_EQ(r.Cabecalho("Content-Type"), "text/xml; charset=\"utf-8\"");
    EXPECT_EQ(r.Cabecalho("SOAPAction"), "\"" + std::string(kiv::soap::kAcaoEnviaXML) + "\"");
  }

  const std::string ok = "Lote recebido com sucesso";
  EXPECT_EQ(m.Mensagens(), (Linhas{"Enviando Nfe: " + kChave310, "Url: " + servico.Url(), LinhaEnvio(kChave310, "100", ok),
                                   "Enviando Nfe: " + kChaveEvento, "Url: " + servico.Url(), LinhaEnvio(kChaveEvento, "100", ok),
                                   "Enviando Nfe: " + kChaveEvento, "Url: " + servico.Url(), LinhaEnvio(kChaveEvento, "100", ok)}));
  EXPECT_TRUE(m.Registrado(kChave310, "E"));
  EXPECT_TRUE(m.Registrado(kChaveEvento, "C"));
  EXPECT_FALSE(m.Registrado(kChave310, "C"));
}

TEST(TransmitirNFe, TheTrimmedCodeOneHundredAloneMeansAccepted) {
  auto& servico = Servico();
  struct Caso {
    const char* nome;
    Comportamento comportamento;
    std::string codigo, descricao;  // as logged
    bool registrado;
  };
  auto aceitar = [](std::string codigo, std::string mensagem) {
    auto c = Comportamento::Modo("aceitar");
    c.codigo = std::move(codigo);
    c.mensagem = std::move(mensagem);
    return c;
  };
  const std::string nao = "Nfe não enviada - ";
  const Caso casos[] = {
      {"blanks around 100", aceitar("  100 ", "ok"), "100", "ok", true},
      {"tab and line break around 100", aceitar("\t100\r\n", "ok"), "100", "ok", true},
      {"message untrimmed", aceitar("100", "  ok  "), "100", "  ok  ", true},
      {"100 only in the message", aceitar("215", "esperado 100"), "215", nao + "esperado 100", false},
      {"1000", aceitar("1000", "x"), "1000", nao + "x", false},
      {"rejected", Comportamento::Modo("rejeitar"), "215", nao + "Rejeição: falha no schema XML", false},
      {"ns2 prefix", Comportamento::Modo("ns2"), "100", "Lote recebido com sucesso", true},
      // without MsgRetorno the reply's own reason stands in the line
      {"500 with a SOAP 1.2 fault", Comportamento::Modo("falha500"), "", nao + "Erro interno do servidor", false},
      {"500 with a SOAP 1.1 fault", Comportamento::Modo("falha500soap11"), "",
       nao + "Server was unable to process request. ---> Object reference not set.", false},
      {"500 with an HTML page", Comportamento::Modo("html500"), "", nao + "Serviço indisponível", false},
      {"gzip not asked for", Comportamento::Modo("gzip"), "", nao, false},
      {"ISO-8859-1 reply", Comportamento::Modo("latin1"), "100", "Recepção concluída, não há pendências", true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    servico.Comportar(c.comportamento);
    Modulo m(servico.Url());
    Acesso::TransmitirNFe(m.dm, Nfe310(), "E");
    EXPECT_EQ(m.Mensagens(), (Linhas{"Enviando Nfe: " + kChave310, "Url: " + servico.Url(),
                                     LinhaEnvio(kChave310, c.codigo, c.descricao)}));
    EXPECT_EQ(Acesso::Registro(m.dm).Quantidade(), c.registrado ? 1u : 0u);
    if (c.registrado) {
      EXPECT_EQ(Acesso::Registro(m.dm).Entrada(kChave310, "E"),
                (kiv::run::TEntradaEnviada{kChave310, "E", "100", c.descricao}));
    }
  }
}

TEST(TransmitirNFe, AFailedExchangeEndsTheDeliveryWithTheErrorLine) {
  auto& servico = Servico();
  auto parar = Comportamento::Modo("parar");
  parar.atraso = 8;
  struct Caso {
    const char* nome;
    Comportamento comportamento;
    std::string url;
    std::string erro;  // the start of the error line's message
  } casos[] = {
      {"404", Comportamento::Modo("404"), servico.Url(), "Not Found (404) - '" + servico.Url() + "'"},
      {"text/html", Comportamento::Modo("html"), servico.Url(),
       "Received content of invalid Content-Type setting: text/html - SOAP expects \"text/xml\""},
      {"closed port", Comportamento::Modo("aceitar"), servico.UrlFechada(), "Failed to connect to 127.0.0.1"},
      {"stall", parar, servico.Url(), "Operation too slow"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    servico.Comportar(c.comportamento);
    Modulo m(c.url);
    Acesso::Http(m.dm).SetLimites(std::chrono::milliseconds(2000), std::chrono::milliseconds(1000), std::chrono::seconds(60));
    Acesso::TransmitirNFe(m.dm, Nfe310(), "E");
    const auto l = m.Mensagens();
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0], "Enviando Nfe: " + kChave310);
    EXPECT_EQ(l[1], "Url: " + c.url);
    EXPECT_EQ(l[2].substr(0, kErro.size() + c.erro.size()), kErro + c.erro) << l[2];
    EXPECT_EQ(Acesso::Registro(m.dm).Quantidade(), 0u);
  }
}

TEST(TransmitirNFe, AddressIsTrimmedForThePostAndCheckedForItsScheme) {
  auto& servico = Servico();
  const std::string nfe = Nfe310();

  Modulo comBrancos(" \t" + servico.Url() + "  ");
  Acesso::TransmitirNFe(comBrancos.dm, nfe, "E");
  EXPECT_EQ(comBrancos.Mensagens().at(1), "Url:  \t" + servico.Url() + "  ");
  EXPECT_EQ(comBrancos.Mensagens().at(2), LinhaEnvio(kChave310, "100", "Lote recebido com sucesso"));
  EXPECT_EQ(servico.Estado().requisicoes, 1);

  // A scheme other than http or https fails when the address is set: the error line alone.
  Modulo ftp(" ftp://127.0.0.1/x ");
  Acesso::TransmitirNFe(ftp.dm, nfe, "E");
  EXPECT_EQ(ftp.Mensagens(),
            Linhas{kErro + "Invalid url 'ftp://127.0.0.1/x' - only supports 'http' and 'https' schemes"});

  // An empty address fails at the exchange, for every delivery.
  Modulo vazio("");
  Acesso::TransmitirNFe(vazio.dm, nfe, "E");
  Acesso::TransmitirNFe(vazio.dm, nfe, "E");
  const auto l = vazio.Mensagens();
  ASSERT_EQ(l.size(), 6u);
  for (size_t i : {0u, 3u}) {
    EXPECT_EQ(l[i], "Enviando Nfe: " + kChave310);
    EXPECT_EQ(l[i + 1], "Url: ");
    EXPECT_EQ(l[i + 2].rfind(kErro, 0), 0u);
    EXPECT_GT(l[i + 2].size(), kErro.size());
  }
  EXPECT_EQ(servico.Estado().requisicoes, 1);
}

TEST(TransmitirNFe, TheDocumentsOwnChaveAcessoNamesTheDelivery) {
  auto& servico = Servico();
  const std::string outra = "99999999999999999999999999999999999999999999";
  std::string nfe = Nfe310();
  nfe.insert(nfe.find("<protNFe"), "<ChaveAcesso>" + outra + "</ChaveAcesso>\r\n");

  Modulo m(servico.Url());
  Acesso::TransmitirNFe(m.dm, nfe, "E");
  EXPECT_EQ(m.Mensagens().front(), "Enviando Nfe: " + outra);
  EXPECT_EQ(m.Mensagens().back(), LinhaEnvio(outra, "100", "Lote recebido com sucesso"));
  EXPECT_TRUE(m.Registrado(outra, "E"));
  EXPECT_FALSE(m.Registrado(kChave310, "E"));

  // A ChaveAcesso in the reply plays no part.
  auto resposta = Comportamento::Modo("aceitar");
  resposta.corpo = "<r><ChaveAcesso>" + outra + "</ChaveAcesso><CodRetorno>100</CodRetorno><MsgRetorno>ok</MsgRetorno></r>";
  servico.Comportar(resposta);
  Modulo n(servico.Url());
  Acesso::TransmitirNFe(n.dm, Nfe310(), "E");
  EXPECT_EQ(n.Mensagens().back(), LinhaEnvio(kChave310, "100", "ok"));
  EXPECT_TRUE(n.Registrado(kChave310, "E"));
}

TEST(TransmitirNFe, ThePairAcceptedTwiceKeepsOneEntryWithTheSecondMessage) {
  auto& servico = Servico();
  auto aceitar = [](const char* mensagem) {
    auto c = Comportamento::Modo("aceitar");
    c.mensagem = mensagem;
    return c;
  };
  servico.Enfileirar({aceitar("primeira"), aceitar("segunda")});
  Modulo m(servico.Url());
  Acesso::TransmitirNFe(m.dm, Nfe310(), "E");
  Acesso::TransmitirNFe(m.dm, Nfe310(), "E");
  EXPECT_EQ(Acesso::Registro(m.dm).Quantidade(), 1u);
  EXPECT_EQ(Acesso::Registro(m.dm).Entrada(kChave310, "E"),
            (kiv::run::TEntradaEnviada{kChave310, "E", "100", "segunda"}));
}

TEST(TransmitirNFe, OneRunKeepsOneConnectionAndIgnoresCertificateErrors) {
  auto& servico = Servico();
  for (const bool https : {false, true}) {
    SCOPED_TRACE(https ? "https" : "http");
    servico.Limpar();
    Modulo m(https ? servico.UrlHttps() : servico.Url());
    const std::string nfe = Nfe310();
    for (int i = 0; i < 30; ++i) Acesso::TransmitirNFe(m.dm, nfe, "E");
    EXPECT_EQ(m.Mensagens().back(), LinhaEnvio(kChave310, "100", "Lote recebido com sucesso"));
    const auto n = servico.Estado();
    EXPECT_EQ(n.requisicoes, 30);
    EXPECT_EQ(n.conexoes, 1);
  }
}

TEST(TransmitirNFe, ThePasswordOfTheAddressGoesWithThePostAndNeverToTheLog) {
  auto& servico = Servico();
  const std::string porta = std::to_string(servico.PortaHttp());
  const std::string url = "http://kiv:s3cr3t@127.0.0.1:" + porta + kiv::teste::ServicoSimulado::kCaminho;
  const std::string mostrada = "http://kiv:***@127.0.0.1:" + porta + kiv::teste::ServicoSimulado::kCaminho;
  Modulo m(url);
  Acesso::TransmitirNFe(m.dm, Nfe310(), "E");
  servico.Comportar(Comportamento::Modo("404"));
  Acesso::TransmitirNFe(m.dm, Nfe310(), "E");
  m.Url("ftp://kiv:s3cr3t@127.0.0.1/x");
  Acesso::TransmitirNFe(m.dm, Nfe310(), "E");

  EXPECT_EQ(m.Mensagens(), (Linhas{"Enviando Nfe: " + kChave310, "Url: " + mostrada,
                                   LinhaEnvio(kChave310, "100", "Lote recebido com sucesso"),
                                   "Enviando Nfe: " + kChave310, "Url: " + mostrada,
                                   kErro + "Not Found (404) - '" + mostrada + "'",
                                   kErro + "Invalid url 'ftp://kiv:***@127.0.0.1/x' - only supports 'http' and 'https' schemes"}));
  const auto recebidas = servico.Requisicoes();
  ASSERT_EQ(recebidas.size(), 2u);
  EXPECT_EQ(recebidas[0].Cabecalho("Authorization"), "Basic a2l2OnMzY3IzdA==");  // kiv:s3cr3t
}

TEST(TransmitirNFe, AConfiguredNamespaceNamesTheEnvelopeAndTheAction) {
  auto& servico = Servico();
  const std::string ns = "http://ws.concessionaria.com.br/aakonline/aakonline";
  Modulo m(servico.Url());
  Acesso::Schema(m.dm)->Destino()->Soap()->Set_Namespace(" " + ns + " ");
  Acesso::TransmitirNFe(m.dm, Nfe310(), "E");
  const auto recebidas = servico.Requisicoes();
  ASSERT_EQ(recebidas.size(), 1u);
  EXPECT_EQ(recebidas[0].corpo, kiv::soap::MontarRequisicao(m.dm.MontarDocumento(Nfe310(), "E"), ns));
  EXPECT_EQ(recebidas[0].Cabecalho("SOAPAction"), "\"" + ns + "/EnviaXML\"");
}

}  // namespace

TEST(TransmitirNFe, DestinoSoapCertificadoDecidesWhetherTheServicesCertificateIsChecked) {
  auto& servico = Servico();
  kiv::teste::PastaTemporaria pasta;
  // A certificate of another server, made the way the stand-in makes its own.
  const std::string outro = pasta / "outro.pem";
  int status = -1;
  kiv::teste::Rodar("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout '" +
                        std::string(pasta / "outro.key") + "' -out '" + outro +
                        "' -days 7 -subj /CN=outro -addext subjectAltName=IP:127.0.0.1 2>&1",
                    status);
  ASSERT_EQ(status, 0);
  const std::string aceita = LinhaEnvio(kChave310, "100", "Lote recebido com sucesso");
  const std::string recusa = kErro + "SSL certificate problem: self-signed certificate";
  const struct {
    std::string certificado;
    std::string fim;  // the delivery's last line
    int requisicoes;
  } casos[] = {
      {"", aceita, 1},                                  // as ever: certificate errors ignored
      {"sistema", recusa, 0},                           // a self-signed certificate is no authority's
      {" " + servico.CertificadoHttps() + " ", aceita, 1},  // pinned: the service's own certificate
      {outro, recusa, 0},                               // pinned to another server
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.certificado);
    servico.Limpar();
    Modulo m(servico.UrlHttps());
    Acesso::Schema(m.dm)->Destino()->Soap()->Set_Certificado(c.certificado);
    Acesso::TransmitirNFe(m.dm, Nfe310(), "E");
    const auto linhas = m.Mensagens();
    ASSERT_EQ(linhas.size(), 3u);
    EXPECT_EQ(linhas[2].substr(0, c.fim.size()), c.fim);
    EXPECT_EQ(servico.Estado().requisicoes, c.requisicoes);
    EXPECT_EQ(m.Registrado(kChave310, "E"), c.requisicoes == 1);
  }

  // One run that switches from a pinned file back to the system's authorities checks against
  // them again, not against the file its connection was made with.
  servico.Limpar();
  Modulo m(servico.UrlHttps());
  auto soap = Acesso::Schema(m.dm)->Destino()->Soap();
  soap->Set_Certificado(servico.CertificadoHttps());
  Acesso::TransmitirNFe(m.dm, Nfe310(), "E");
  soap->Set_Certificado("sistema");
  Acesso::TransmitirNFe(m.dm, Nfe310(), "C");
  const auto linhas = m.Mensagens();
  ASSERT_EQ(linhas.size(), 6u);
  EXPECT_EQ(linhas[2], aceita);
  EXPECT_EQ(linhas[5].substr(0, recusa.size()), recusa);
}
