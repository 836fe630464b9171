// The optional values of Destino/Soap are checked when the configuration loads.
#include "soap/ConfiguracaoSoap.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "config/KIVSchema.h"
#include "package/Executa.h"
#include "support/Ambiente.h"
#include "support/JobXml.h"

namespace {

std::string Job(const std::string& soap) {
  kiv::teste::JobXml job;
  job.dataBase = "/nonexistent/dms.fdb";
  job.user.reset();
  job.passwd.reset();
  job.url = "http://127.0.0.1:9/ws";
  job.soapExtra = soap;
  return job.Texto();
}

// The job of those Soap children, loaded.
std::shared_ptr<kiv::config::IXMLTSelecao> Carregar(const kiv::teste::PastaTemporaria& pasta, const std::string& soap) {
  kiv::teste::EscreverArquivo(pasta / "job.xml", Job(soap));
  return kiv::config::CarregarSelecao(pasta / "job.xml");
}

// The configuration's failure on loading Destino/Soap, or std::nullopt when it is accepted.
std::optional<std::string> ErroDaValidacao(kiv::config::IXMLTSelecao& selecao) {
  try {
    kiv::soap::ValidarDestinoSoap(selecao);
    return std::nullopt;
  } catch (const kiv::config::ErroConfiguracao& e) {
    return std::string(e.what());
  }
}

TEST(ConfiguracaoSoap, ANamespaceThatIsNotTheServicesStopsTheRunAtTheConfiguration) {
  kiv::teste::PastaTemporaria pasta;
  const std::string esperado = "\" (esperado http://<servidor>/aakonline/aakonline)";
  const struct {
    const char* soap;
    std::string erro;  // "" when the value is accepted
  } casos[] = {
      {"", ""},
      {"<Namespace/>", ""},
      {"<Namespace>  </Namespace>", ""},
      {"<Namespace> http://ws.example.com/aakonline/aakonline </Namespace>", ""},
      {"<Namespace>https://ws.example.com/aakonline/aakonline</Namespace>",
       "Destino/Soap/Namespace inválido: \"https://ws.example.com/aakonline/aakonline" + esperado},
      {"<Namespace>http://ws.example.com/\nservico</Namespace>",
       "Destino/Soap/Namespace inválido: \"http://ws.example.com/ servico" + esperado},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.soap);
    kiv::teste::EscreverArquivo(pasta / "job.xml", Job(c.soap));
    auto selecao = kiv::config::CarregarSelecao(pasta / "job.xml");
    if (c.erro.empty()) {
      EXPECT_NO_THROW(kiv::soap::ValidarDestinoSoap(*selecao));
      continue;
    }
    try {
      kiv::soap::ValidarDestinoSoap(*selecao);
      ADD_FAILURE() << "accepted";
    } catch (const kiv::config::ErroConfiguracao& e) {
      EXPECT_EQ(e.what(), c.erro);
    }
  }

  // The run stops right after loading the file: no connection is tried.
  kiv::teste::EscreverArquivo(pasta / "job.xml", Job("<Namespace>ftp://x/aakonline/aakonline</Namespace>"));
  const std::string log = kiv::package::ExecutaPacote(pasta / "job.xml");
  const std::string linha = "\r\nErro: Ao ler configuração - Destino/Soap/Namespace inválido: \"ftp://x/aakonline/aakonline" +
                            esperado + "\r\nFinalizando transferência de arquivos: ";
  EXPECT_NE(log.find(linha), std::string::npos) << log;
}

TEST(ConfiguracaoSoap, SimultaneasIsAWholeNumberFrom1To16OrAbsent) {
  kiv::teste::PastaTemporaria pasta;
  const std::string esperado = "\" (esperado um número inteiro de 1 a 16)";
  const struct {
    const char* soap;
    size_t simultaneas;  // 0 when the value stops the run
    const char* mostrado;
  } casos[] = {
      {"", 1, ""},
      {"<Simultaneas/>", 1, ""},
      {"<Simultaneas> </Simultaneas>", 1, ""},
      {"<Simultaneas>1</Simultaneas>", 1, ""},
      {"<Simultaneas> 8 </Simultaneas>", 8, ""},
      {"<Simultaneas>16</Simultaneas>", 16, ""},
      {"<Simultaneas>0</Simultaneas>", 0, "0"},
      {"<Simultaneas>17</Simultaneas>", 0, "17"},
      {"<Simultaneas>-1</Simultaneas>", 0, "-1"},
      {"<Simultaneas>4.5</Simultaneas>", 0, "4.5"},
      {"<Simultaneas>oito</Simultaneas>", 0, "oito"},
      {"<Simultaneas>008</Simultaneas>", 0, "008"},
      {"<Simultaneas>99999999999999999999</Simultaneas>", 0, "99999999999999999999"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.soap);
    auto selecao = Carregar(pasta, c.soap);
    const auto erro = ErroDaValidacao(*selecao);
    if (c.simultaneas) {
      EXPECT_EQ(erro, std::nullopt);
      EXPECT_EQ(kiv::soap::SimultaneasConfiguradas(*selecao), c.simultaneas);
    } else {
      EXPECT_EQ(erro, "Destino/Soap/Simultaneas inválido: \"" + std::string(c.mostrado) + esperado);
    }
  }

  // The run stops right after loading the file, with that one line.
  kiv::teste::EscreverArquivo(pasta / "job.xml", Job("<Simultaneas>32</Simultaneas>"));
  const auto linhas = kiv::package::LinhasDoPacote(pasta / "job.xml");
  ASSERT_EQ(linhas.size(), 5u);
  EXPECT_EQ(linhas[3], "Erro: Ao ler configuração - Destino/Soap/Simultaneas inválido: \"32" + esperado);
}

}  // namespace

namespace {

TEST(ConfiguracaoSoap, CertificadoIsSistemaOrAReadablePemFile) {
  kiv::teste::PastaTemporaria pasta;
  const std::string pem = pasta / "servico.pem";
  kiv::teste::EscreverArquivo(pem, "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
  kiv::teste::EscreverArquivo(pasta / "chave.txt", "not a certificate\n");
  const std::string esperado = "; esperado sistema ou o caminho de um arquivo PEM)";
  const struct {
    std::string soap;
    std::string certificado;  // what the deliveries use
    std::string erro;         // the configuration's failure, "" when accepted
  } casos[] = {
      {"", "", ""},
      {"<Certificado/>", "", ""},
      {"<Certificado> </Certificado>", "", ""},
      {"<Certificado>sistema</Certificado>", "sistema", ""},
      {"<Certificado> " + pem + "\n</Certificado>", pem, ""},
      {"<Certificado>Sistema</Certificado>", "", "\"Sistema\" (arquivo inexistente" + esperado},
      {"<Certificado>" + pem + ".old</Certificado>", "", "\"" + pem + ".old\" (arquivo inexistente" + esperado},
      {"<Certificado>" + pasta.Caminho() + "</Certificado>", "", "\"" + pasta.Caminho() + "\" (não é um arquivo" + esperado},
      {"<Certificado>" + std::string(pasta / "chave.txt") + "</Certificado>", "",
       "\"" + std::string(pasta / "chave.txt") + "\" (o arquivo não contém um certificado PEM" + esperado},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.soap);
    auto selecao = Carregar(pasta, c.soap);
    const auto erro = ErroDaValidacao(*selecao);
    if (c.erro.empty()) {
      EXPECT_EQ(erro, std::nullopt);
      EXPECT_EQ(kiv::soap::CertificadoConfigurado(*selecao), c.certificado);
    } else {
      EXPECT_EQ(erro, "Destino/Soap/Certificado inválido: " + c.erro);
    }
  }

  // The run stops right after loading the file, with that one line.
  kiv::teste::EscreverArquivo(pasta / "job.xml", Job("<Certificado>/etc/kivxmlvw/nao-existe.pem</Certificado>"));
  const auto linhas = kiv::package::LinhasDoPacote(pasta / "job.xml");
  ASSERT_EQ(linhas.size(), 5u);
  EXPECT_EQ(linhas[3], "Erro: Ao ler configuração - Destino/Soap/Certificado inválido: \"/etc/kivxmlvw/nao-existe.pem\" (arquivo inexistente" + esperado);
}

}  // namespace
