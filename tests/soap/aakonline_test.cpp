#include "soap/aakonline.h"

#include <gtest/gtest.h>

namespace {

TEST(aakonline, RequestTextIsTheEnviaXMLEnvelopeOnOneLine) {
  EXPECT_EQ(kiv::soap::MontarRequisicao("<nfeProc>&amp;ç</nfeProc>"),
            "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
            "xmlns:aak=\"http://aakonline.kivxmlvw/aakonline/aakonline\">"
            "   <soap:Header/>"
            "   <soap:Body>"
            "      <aak:EnviaXML>"
            "         <aak:NFe><nfeProc>&amp;ç</nfeProc>         </aak:NFe>"
            "      </aak:EnviaXML>"
            "   </soap:Body>"
            "</soap:Envelope>");
  EXPECT_EQ(kiv::soap::kAcaoEnviaXML, "http://aakonline.kivxmlvw/aakonline/aakonline/EnviaXML");
  EXPECT_EQ(kiv::soap::AcaoEnviaXML(kiv::soap::kNamespaceAAKOnLine), kiv::soap::kAcaoEnviaXML);
}

TEST(aakonline, ANamespaceOfTheSiteReplacesThePackagesInTheEnvelopeAndTheAction) {
  const std::string ns = "http://ws.concessionaria.com.br:8080/aakonline/aakonline";
  const std::string inicio =
      "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
      "xmlns:aak=\"http://ws.concessionaria.com.br:8080/aakonline/aakonline\">   <soap:Header/>";
  EXPECT_EQ(kiv::soap::MontarRequisicao("<x/>", ns).substr(0, inicio.size()), inicio);
  EXPECT_EQ(kiv::soap::AcaoEnviaXML(ns), ns + "/EnviaXML");
  EXPECT_EQ(kiv::soap::NamespaceServico("  " + ns + "\n"), ns);
  EXPECT_EQ(kiv::soap::NamespaceServico(" \t "), kiv::soap::kNamespaceAAKOnLine);
}

TEST(aakonline, ANamespaceIsAnHttpUriWithAHostAndThePathOfTheService) {
  const struct {
    const char* ns;
    bool valido;
  } casos[] = {
      {"http://aakonline.kivxmlvw/aakonline/aakonline", true},
      {"http://ws.example.com/aakonline/aakonline", true},
      {"http://10.0.0.5:8080/aakonline/aakonline", true},
      {" http://ws-1.example.com/aakonline/aakonline\n", true},
      {"https://ws.example.com/aakonline/aakonline", false},
      {"HTTP://ws.example.com/aakonline/aakonline", false},
      {"ftp://ws.example.com/aakonline/aakonline", false},
      {"http:///aakonline/aakonline", false},
      {"http://ws.example.com/aakonline/aakonline/", false},
      {"http://ws.example.com/aakonline", false},
      {"http://ws.example.com/AAKOnLine/aakonline", false},
      {"http://ws.example.com/aakonline/aakonline?x=1", false},
      {"http://user@ws.example.com/aakonline/aakonline", false},
      {"http://ws.example.com:/aakonline/aakonline", false},
      {"http://ws.example.com:80a/aakonline/aakonline", false},
      {"http://ws example.com/aakonline/aakonline", false},
      {"urn:aakonline/aakonline", false},
      {"", false},
  };
  for (const auto& c : casos) EXPECT_EQ(kiv::soap::NamespaceValido(c.ns), c.valido) << c.ns;
}

}  // namespace
