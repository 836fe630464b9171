// A whole job through the host program under the pt_BR.UTF-8 locale, as a Brazilian dealer's
// scheduler runs it: the file names of the mask come from a floating-point column and a NULL.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/Ambiente.h"
#include "support/BancoFirebird.h"
#include "support/JobXml.h"
#include "support/ServicoSimulado.h"

namespace {

using kiv::teste::PastaTemporaria;

TEST(Hospedeiro, UnderPtBrTheMaskShowsAFloatWithItsCommaAndANullAsNothing) {
  PastaTemporaria pasta;
  kiv::teste::ServicoSimulado servico;
  const std::string documento = kiv::teste::LerArquivo(kiv::teste::Fixture("nfeProc-4.00-indented.xml"));
  {
    // The database object is closed at the brace, before the host opens the file.
    kiv::teste::BancoFirebird banco(pasta / "dms.fdb");
    banco.Executar("CREATE TABLE NFE (ID INTEGER, V DOUBLE PRECISION, XML BLOB SUB_TYPE TEXT CHARACTER SET UTF8)");
    // V holds 0.5, -0.25 and NULL, one per row, giving the three file names checked below.
    banco.Inserir("NFE", {"ID", "V", "XML"}, {{"1", "0.5", documento}, {"2", "-0.25", documento}, {"3", std::nullopt, documento}});
  }
  const std::string saida = pasta / "saida";
  std::filesystem::create_directory(saida);
  const std::string job = pasta / "job.xml";
  kiv::teste::JobXml xml;
  xml.dataBase = pasta / "dms.fdb";
  xml.execute = "SELECT ID, V#, XML# FROM NFE ORDER BY ID";
  xml.resultTipo = "FileSystem";
  xml.destino = saida;
  xml.dados = "XML";
  // The mask takes the V column: under pt_BR 0.5 becomes "0,5", and NULL becomes nothing, leaving
  // ".xml".
  xml.mascara = "@V@.xml";
  xml.url = servico.Url();
  xml.Escrever(job);

  int status = -1;
  // LC_ALL applies only to the host's process, through the shell.
  const std::string log = kiv::teste::Rodar("LC_ALL=pt_BR.UTF-8 '" KIV_HOST_PATH "' '" + job + "'", status);
  EXPECT_EQ(status, 0) << log;
  // The log names an e_ and a c_ file per row, but only the e_ files are in the folder afterwards.
  for (const char* nome : {"0,5.xml", "-0,25.xml", ".xml"})
    EXPECT_NE(log.find("Montou nome do arquivo[" + saida + "/e_" + nome + "] e [" + saida + "/c_" + nome + "]"),
              std::string::npos)
        << nome << "\n" << log.substr(0, 2000);
  std::set<std::string> arquivos;
  for (const auto& e : std::filesystem::directory_iterator(saida)) arquivos.insert(e.path().filename().string());
  EXPECT_EQ(arquivos, (std::set<std::string>{"e_0,5.xml", "e_-0,25.xml", "e_.xml"}));
  EXPECT_EQ(servico.Requisicoes().size(), 3u);
}

}  // namespace
