#pragma once
// JobXml: the job file a test hands the program (the XML configuration a run reads), built from
// the values the test cares about. An element left unset is not written at all; one set to ""
// is written empty, which the run reads differently from a missing one for some elements.
#include <optional>
#include <string>

namespace kiv::teste {

struct JobXml {
  bool declaracao = true;  // the <?xml ...?> line
  // Origem/Banco
  std::string banco = "FIREBIRD";  // Banco/Tipo, the engine
  std::optional<std::string> host;
  std::string dataBase;
  std::optional<std::string> user = "SYSDBA";
  std::optional<std::string> passwd = "masterkey";  // written as given: escape it beforehand
  // Origem/Execute, in a CDATA section
  std::optional<std::string> execute;
  // Origem/Result; the element is left out when all four are unset
  std::optional<std::string> resultTipo;
  std::optional<std::string> dados;
  std::optional<std::string> destino;
  std::optional<std::string> mascara;
  // Destino/Soap; the element is left out when the address is unset
  std::optional<std::string> url;
  std::string simultaneas;  // Soap/Simultaneas, left out when ""
  std::string soapExtra;  // more children of Soap, as XML text

  std::string Texto() const;
  // Writes the file at `caminho` and returns the path.
  std::string Escrever(const std::string& caminho) const;
};

}  // namespace kiv::teste
