#include "support/JobXml.h"

#include "support/Ambiente.h"

namespace kiv::teste {
namespace {

std::string Elemento(const char* nome, const std::optional<std::string>& valor) {
  if (!valor) return {};
  return std::string("<") + nome + ">" + *valor + "</" + nome + ">";
}

}  // namespace

std::string JobXml::Texto() const {
  std::string xml = declaracao ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" : "";
  xml += "<Selecao xmlns=\"urn:kivxmlvw:selecao\">\n  <Origem>\n";
  xml += "    <Banco>" + Elemento("Tipo", banco) + Elemento("Host", host) + Elemento("DataBase", dataBase) +
         Elemento("User", user) + Elemento("Passwd", passwd) + "</Banco>\n";
  if (execute) xml += "    <Execute><![CDATA[" + *execute + "]]></Execute>\n";
  if (resultTipo || dados || destino || mascara)
    xml += "    <Result>" + Elemento("Tipo", resultTipo) + Elemento("Dados", dados) + Elemento("Destino", destino) +
           Elemento("Mascara", mascara) + "</Result>\n";
  xml += "  </Origem>\n";
  if (url)
    xml += "  <Destino><Soap>" + Elemento("Url", url) + (simultaneas.empty() ? "" : Elemento("Simultaneas", simultaneas)) + soapExtra +
           "</Soap></Destino>\n";
  return xml + "</Selecao>\n";
}

std::string JobXml::Escrever(const std::string& caminho) const {
  EscreverArquivo(caminho, Texto());
  return caminho;
}

}  // namespace kiv::teste
