#include "soap/HTTPReqResp.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "ServicoCompartilhado.h"
#include "soap/RespostaHTTP.h"
#include "comum/Limites.h"
#include "platform/Sinais.h"
#include "soap/aakonline.h"
#include "support/HTTPTeste.h"

namespace {

using kiv::soap::ErroHTTP;
using kiv::soap::THTTPReqResp;
using kiv::teste::Comportamento;
using kiv::teste::Servico;

std::string Falha(THTTPReqResp& http, const std::string& requisicao = "<x/>") {
  try {
    kiv::teste::ExecutarHTTP(http, requisicao);
  } catch (const ErroHTTP& e) {
    return e.what();
  }
  return "(no failure)";
}


TEST(HTTPReqResp, PostsTheBodyAndTheSoapHeadersAsTheServerReceivesThem) {
  auto& servico = Servico();
  THTTPReqResp http;
  http.SetURL(servico.Url());
  http.SetSoapAction(std::string(kiv::soap::kAcaoEnviaXML));
  // Large enough that libcurl would otherwise ask "Expect: 100-continue".
  const std::string requisicao = kiv::soap::MontarRequisicao("<NFe>" + std::string(2 << 20, 'x') + "não</NFe>");
  const std::string resposta = kiv::teste::ExecutarHTTP(http, requisicao);
  EXPECT_NE(resposta.find("<CodRetorno>100</CodRetorno>"), std::string::npos);

  const auto recebidas = servico.Requisicoes();
  ASSERT_EQ(recebidas.size(), 1u);
  const auto& r = recebidas[0];
  EXPECT_EQ(r.metodo, "POST");
  EXPECT_EQ(r.caminho, kiv::teste::ServicoSimulado::kCaminho);
  EXPECT_EQ(r.versao, "HTTP/1.1");
  EXPECT_EQ(r.corpo, requisicao);
  EXPECT_EQ(r.Cabecalho("Content-Type"), "text/xml; charset=\"utf-8\"");
  EXPECT_EQ(r.Cabecalho("SOAPAction"), "\"http://aakonline.kivxmlvw/aakonline/aakonline/EnviaXML\"");
  EXPECT_EQ(r.Cabecalho("Content-Length"), std::to_string(requisicao.size()));
  EXPECT_EQ(r.QuantosCabecalhos("Content-Type"), 1u);
  EXPECT_EQ(r.QuantosCabecalhos("SOAPAction"), 1u);
  EXPECT_EQ(r.QuantosCabecalhos("Expect"), 0u);
  EXPECT_EQ(r.QuantosCabecalhos("Transfer-Encoding"), 0u);
}

TEST(HTTPReqResp, RefusesSchemesOtherThanHttpAndHttpsWhenTheAddressIsSet) {
  THTTPReqResp http;
  for (const char* url : {"ftp://127.0.0.1/x", "127.0.0.1:80/x", "file:///etc/passwd", " http://127.0.0.1/x"}) {
    try {
      http.SetURL(url);
      ADD_FAILURE() << url;
    } catch (const ErroHTTP& e) {
      EXPECT_EQ(e.what(), "Invalid url '" + std::string(url) + "' - only supports 'http' and 'https' schemes");
    }
  }
  EXPECT_NO_THROW(http.SetURL("HTTP://127.0.0.1/x"));
  EXPECT_NO_THROW(http.SetURL("Https://127.0.0.1/x"));
  // An empty address passes here and fails at the post.
  EXPECT_NO_THROW(http.SetURL(""));
  EXPECT_NE(Falha(http), "(no failure)");
  EXPECT_FALSE(Falha(http).empty());
}

TEST(HTTPReqResp, ReplyStatusAndContentTypeDecideFailure) {
  auto& servico = Servico();
  const std::string url = servico.Url();
  const std::string tipoInvalido = "Received content of invalid Content-Type setting: ";
  struct Caso {
    const char* nome;
    Comportamento comportamento;
    std::string falha;           // "" when the reply is returned
    std::string trechoResposta;  // found in the returned reply
  };
  auto com = [](const char* modo, auto ajuste) {
    auto c = Comportamento::Modo(modo);
    ajuste(c);
    return c;
  };
  auto nada = [](Comportamento&) {};
  const Caso casos[] = {
      {"404", Comportamento::Modo("404"), "Not Found (404) - '" + url + "'", ""},
      {"302", com("aceitar", [](auto& c) { c.status = 302; }), "Found (302) - '" + url + "'", ""},
      {"503", com("aceitar", [](auto& c) { c.status = 503; }), "Service Unavailable (503) - '" + url + "'", ""},
      {"500 fault is a reply", Comportamento::Modo("falha500"), "", "<soap:Fault>"},
      {"299 is a reply", com("aceitar", [](auto& c) { c.status = 299; }), "", "<CodRetorno>100</CodRetorno>"},
      {"text/html", Comportamento::Modo("html"), tipoInvalido + "text/html - SOAP expects \"text/xml\"", ""},
      {"TEXT/PLAIN", com("aceitar", [](auto& c) { c.tipoConteudo = "TEXT/PLAIN"; }),
       tipoInvalido + "TEXT/PLAIN - SOAP expects \"text/xml\"", ""},
      {"html with parameters is a reply", com("html", [](auto& c) { c.tipoConteudo = "text/html; charset=utf-8"; }), "",
       "<html>"},
      {"no content type", com("aceitar", [](auto& c) { c.tipoConteudo = ""; c.declarar = "nenhum"; }), "",
       "<CodRetorno>100</CodRetorno>"},
      {"closed mid-exchange", com("fechar", nada), "Empty reply from server", ""},
  };
  THTTPReqResp http;
  http.SetURL(url);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    servico.Comportar(c.comportamento);
    if (c.falha.empty()) {
      std::string resposta;
      ASSERT_NO_THROW(resposta = kiv::teste::ExecutarHTTP(http, "<x/>"));
      EXPECT_NE(resposta.find(c.trechoResposta), std::string::npos) << resposta;
    } else {
      EXPECT_EQ(Falha(http), c.falha);
    }
  }
}

TEST(HTTPReqResp, ConnectionFailuresCarryLibcurlsMessage) {
  auto& servico = Servico();
  THTTPReqResp http;
  http.SetURL(servico.UrlFechada());
  const std::string falha = Falha(http);
  EXPECT_NE(falha.find("Failed to connect to 127.0.0.1 port " + std::to_string(servico.PortaFechada())), std::string::npos)
      << falha;
  http.SetURL("http://nonexistent.invalid/x");
  EXPECT_NE(Falha(http).find("nonexistent.invalid"), std::string::npos);
}

TEST(HTTPReqResp, HttpsAcceptsASelfSignedCertificateOnlyWhenToldToIgnoreIt) {
  auto& servico = Servico();
  THTTPReqResp http;
  http.SetURL(servico.UrlHttps());
  EXPECT_NE(Falha(http).find("certificate"), std::string::npos);
  http.SetIgnorarErrosCertificado(true);
  EXPECT_NE(kiv::teste::ExecutarHTTP(http, "<x/>").find("<CodRetorno>100</CodRetorno>"), std::string::npos);
  const auto recebidas = servico.Requisicoes();
  ASSERT_EQ(recebidas.size(), 1u);
  EXPECT_EQ(recebidas[0].esquema, "https");
  EXPECT_EQ(recebidas[0].corpo, "<x/>");
}

TEST(HTTPReqResp, AStalledServerEndsTheExchangeAfterTheLimitAndTheNextOneWorks) {
  auto& servico = Servico();
  THTTPReqResp http;
  http.SetURL(servico.Url());
  http.SetLimites(std::chrono::milliseconds(2000), std::chrono::milliseconds(1000), std::chrono::seconds(60));
  auto parar = Comportamento::Modo("parar");
  parar.atraso = 8;
  servico.Enfileirar({parar});
  EXPECT_NE(Falha(http).find("Operation too slow"), std::string::npos);
  EXPECT_NE(kiv::teste::ExecutarHTTP(http, "<x/>").find("<CodRetorno>100</CodRetorno>"), std::string::npos);
}

TEST(HTTPReqResp, ATricklingReplyIsCutAtTheTotalLimitWhileTheRunKeepsItsTurns) {
  auto& servico = Servico();
  THTTPReqResp http;
  http.SetURL(servico.Url());
  // 4 bytes a second is progress, so only the limit on the whole exchange ends it.
  http.SetLimites(std::chrono::milliseconds(2000), std::chrono::milliseconds(1000), std::chrono::milliseconds(2500));
  int vezes = 0;
  http.SetAoEsperar([&] { ++vezes; });
  servico.Enfileirar({Comportamento::Modo("gotejar")});
  const auto inicio = std::chrono::steady_clock::now();
  EXPECT_NE(Falha(http).find("Operation timed out after 25"), std::string::npos);
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(10));
  EXPECT_GE(vezes, 4) << "the wait did not give the run its turns";
  EXPECT_NE(kiv::teste::ExecutarHTTP(http, "<x/>").find("<CodRetorno>100</CodRetorno>"), std::string::npos);
}

// A kept-alive connection that the server closes after reading a request: libcurl would post the
// same request again on a new connection; the exchange fails instead, and the next one works.
TEST(HTTPReqResp, AConnectionThatDiesAfterTheRequestIsNeverPostedAgain) {
  auto& servico = Servico();
  THTTPReqResp http;
  http.SetURL(servico.Url());
  servico.Enfileirar({Comportamento::Modo("aceitar"), Comportamento::Modo("fechar")});
  kiv::teste::ExecutarHTTP(http, "<x n=\"1\"/>");
  EXPECT_EQ(Falha(http, "<x n=\"2\"/>"), "Empty reply from server");
  EXPECT_NE(kiv::teste::ExecutarHTTP(http, "<x n=\"3\"/>").find("<CodRetorno>100</CodRetorno>"), std::string::npos);
  std::vector<std::string> corpos;
  for (const auto& r : servico.Requisicoes()) corpos.push_back(r.corpo);
  EXPECT_EQ(corpos, (std::vector<std::string>{"<x n=\"1\"/>", "<x n=\"2\"/>", "<x n=\"3\"/>"}));
  EXPECT_EQ(servico.Estado().conexoes, 2);
}

// A server whose queue of new connections is full never completes another one: connecting ends
// at its own limit, long before the limit of the whole exchange.
TEST(HTTPReqResp, ConnectingEndsAtItsLimit) {
  const int escuta = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(escuta, 0);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t tamanho = sizeof endereco;
  ASSERT_EQ(bind(escuta, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
  ASSERT_EQ(listen(escuta, 0), 0);
  ASSERT_EQ(getsockname(escuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho), 0);
  std::vector<int> cheios;  // connections that fill the queue; the server never accepts them
  for (int i = 0; i < 4; ++i) {
    cheios.push_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    connect(cheios.back(), reinterpret_cast<sockaddr*>(&endereco), sizeof endereco);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  THTTPReqResp http;
  http.SetURL("http://127.0.0.1:" + std::to_string(ntohs(endereco.sin_port)) + "/aakonline");
  http.SetLimites(std::chrono::milliseconds(500), std::chrono::seconds(60), std::chrono::seconds(20));
  const auto inicio = std::chrono::steady_clock::now();
  const std::string falha = Falha(http);
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(5)) << falha;
  EXPECT_NE(falha.find("onnect"), std::string::npos) << falha;
  for (int c : cheios) close(c);
  close(escuta);
}

// A kept-alive connection is reused only while it has been idle for less than its limit.
TEST(HTTPReqResp, AConnectionIdleForLongerThanItsLimitIsNotReused) {
  auto& servico = Servico();
  kiv::Limites limites;
  limites.idadeConexao = std::chrono::seconds(1);
  kiv::DefinirLimites(limites);
  THTTPReqResp http;
  kiv::DefinirLimites({});
  http.SetURL(servico.Url());
  kiv::teste::ExecutarHTTP(http, "<x/>");
  kiv::teste::ExecutarHTTP(http, "<x/>");
  EXPECT_EQ(servico.Estado().conexoes, 1) << "a fresh connection was not reused";
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  kiv::teste::ExecutarHTTP(http, "<x/>");
  EXPECT_EQ(servico.Estado().conexoes, 2) << "a connection idle past its limit was reused";
}

// During a run, one stop signal lets the exchange in flight finish; a second one ends it at once.
TEST(HTTPReqResp, ASecondStopSignalAbortsTheExchangeInFlight) {
  auto& servico = Servico();
  for (const int sinais : {1, 2}) {
    SCOPED_TRACE(std::to_string(sinais) + " signal(s)");
    const kiv::plataforma::SinaisDeParada parada;
    THTTPReqResp http;
    http.SetURL(servico.Url());
    auto parar = Comportamento::Modo("parar");
    parar.atraso = 2;
    servico.Enfileirar({parar});
    std::thread sinalizar([sinais] {
      for (int i = 0; i < sinais; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(getpid(), SIGTERM);
      }
    });
    const auto inicio = std::chrono::steady_clock::now();
    const std::string falha = Falha(http);
    const auto duracao = std::chrono::steady_clock::now() - inicio;
    sinalizar.join();
    EXPECT_EQ(kiv::plataforma::SinalDeParada(), SIGTERM);
    if (sinais == 1) {
      EXPECT_EQ(falha, "(no failure)");
      EXPECT_GE(duracao, std::chrono::seconds(2));
    } else {
      EXPECT_EQ(falha, "Transmissão interrompida pelo sinal SIGTERM");
      EXPECT_LT(duracao, std::chrono::milliseconds(1500));
    }
  }
}

TEST(HTTPReqResp, KeepsOneConnectionAliveAcrossPosts) {
  auto& servico = Servico();
  for (const bool https : {false, true}) {
    SCOPED_TRACE(https ? "https" : "http");
    servico.Limpar();
    THTTPReqResp http;
    http.SetIgnorarErrosCertificado(true);
    for (int i = 0; i < 25; ++i) {
      http.SetURL(https ? servico.UrlHttps() : servico.Url());  // set before every post, as a run does
      kiv::teste::ExecutarHTTP(http, "<x n=\"" + std::to_string(i) + "\"/>");
    }
    const auto n = servico.Estado();
    EXPECT_EQ(n.requisicoes, 25);
    EXPECT_EQ(n.conexoes, 1);
  }
}

TEST(HTTPReqResp, ReplyIsDecodedByItsDeclaredCharset) {
  auto& servico = Servico();
  const std::string mensagem = "Recepção concluída, não há pendências";
  auto latin1 = [](const char* declarar) {
    auto c = Comportamento::Modo("latin1");
    c.declarar = declarar;
    return c;
  };
  auto utf16 = Comportamento::Modo("aceitar");
  utf16.charset = "utf-16";
  utf16.declarar = "cabecalho";
  utf16.mensagem = mensagem;
  THTTPReqResp http;
  http.SetURL(servico.Url());
  for (const auto& c : {latin1("ambos"), latin1("cabecalho"), latin1("xml"), latin1("nenhum"), utf16}) {
    SCOPED_TRACE(c.Formulario());
    servico.Comportar(c);
    const std::string resposta = kiv::teste::ExecutarHTTP(http, "<x/>");
    EXPECT_NE(resposta.find("<MsgRetorno>" + mensagem + "</MsgRetorno>"), std::string::npos) << resposta;
  }
}

TEST(DecodificarResposta, DeclaredCharsetThenUtf8ThenTheAnsiCodePage) {
  using kiv::soap::DecodificarResposta;
  struct Caso {
    const char* nome;
    std::string bytes;
    std::string tipo;
    std::string esperado;
  } casos[] = {
      {"undeclared UTF-8 stays", "n\xC3\xA3o", "text/xml", "n\xC3\xA3o"},
      {"undeclared other bytes are ANSI", "n\xE3o \x80", "text/xml", "n\xC3\xA3o \xE2\x82\xAC"},
      {"quoted header charset", "n\xE3o", "text/xml; charset=\"ISO-8859-1\"", "n\xC3\xA3o"},
      {"charset among other parameters", "n\xE3o", "application/soap+xml; action=x ; Charset = latin1", "n\xC3\xA3o"},
      {"header wins over the declaration", "<?xml version=\"1.0\" encoding=\"utf-8\"?>n\xE3o",
       "text/xml; charset=iso-8859-1", "<?xml version=\"1.0\" encoding=\"utf-8\"?>n\xC3\xA3o"},
      {"declaration in single quotes", "<?xml version='1.0' encoding='ISO-8859-1'?>n\xE3o", "text/xml",
       "<?xml version='1.0' encoding='ISO-8859-1'?>n\xC3\xA3o"},
      {"declared UTF-8 that is not", "n\xE3o", "text/xml; charset=utf-8", "n\xC3\xA3o"},
      {"unknown charset name", "n\xC3\xA3o", "text/xml; charset=x-nothing", "n\xC3\xA3o"},
      {"US-ASCII with a stray byte", "a\xE3z", "text/xml; charset=us-ascii", "a?z"},
  };
  for (const auto& c : casos) EXPECT_EQ(DecodificarResposta(c.bytes, c.tipo), c.esperado) << c.nome;
}

}  // namespace
