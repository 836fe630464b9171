// The names of the register's files: the Work folder, the day's register and its journal.
#include <cstdio>
#include <string>
#include <string_view>

#include "comum/Vocabulario.h"
#include "platform/Arquivos.h"
#include "run/RegistroEnviados.h"

namespace kiv::run {

std::string PastaWork(const std::string& caminhoConfiguracao) {
  return vocabulario::PastaWork(caminhoConfiguracao, plataforma::SeparadoresDePasta());
}

std::string DiarioDoRegistro(const std::string& arquivoRegistro) {
  const std::string_view xml = ".xml";
  // The suffix match is case-sensitive, and a name shorter than ".xml" cannot end in it.
  const bool comXml = arquivoRegistro.size() >= xml.size() &&
                      std::string_view(arquivoRegistro).substr(arquivoRegistro.size() - xml.size()) == xml;
  // "reg.xml" becomes "reg.jrn", and "reg" becomes "reg.jrn" as well.
  return (comXml ? arquivoRegistro.substr(0, arquivoRegistro.size() - xml.size()) : arquivoRegistro) + ".jrn";
}

std::string ArquivoRegistro(const std::string& pastaWork, const plataforma::DataHora& d) {
  char data[32];
  // The date is written as a zero-padded four-digit year followed by a two-digit month and a
  // two-digit day.
  std::snprintf(data, sizeof data, "%04d%02d%02d", d.ano, d.mes, d.dia);
  return vocabulario::ArquivoRegistro(pastaWork, data);
}

}  // namespace kiv::run
