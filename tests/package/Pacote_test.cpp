// The Debian package as a site installs it: built from this tree with CPack, unpacked with
// dpkg-deb into a temporary folder, and its program run from there on a job of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/Ambiente.h"
#include "support/BancoFirebird.h"
#include "support/ServicoSimulado.h"

namespace {

using kiv::teste::LerArquivo;
using kiv::teste::Rodar;

std::string Linha(const std::string& texto, const std::string& inicio) {
  const size_t p = texto.find("\n" + inicio);
  return p == std::string::npos ? "" : texto.substr(p + 1, texto.find('\n', p + 1) - p - 1);
}

TEST(Pacote, TheUnpackedProgramFindsItsLibraryAndRunsAJob) {
  kiv::teste::PastaTemporaria pasta;
  int status = -1;
  const std::string construcao = Rodar("'" KIV_CPACK_COMMAND "' -G DEB --config '" KIV_BUILD_DIR
                                       "/CPackConfig.cmake' -B '" + (pasta / "pacote") + "' 2>&1", status);
  ASSERT_EQ(status, 0) << construcao;
  std::string deb;
  for (const auto& f : std::filesystem::directory_iterator(pasta / "pacote"))
    if (f.path().extension() == ".deb") deb = f.path().string();
  ASSERT_FALSE(deb.empty()) << construcao;

  // The runtime packages of the linked libraries, and the embedded engine as a recommendation.
  const std::string info = "\n" + Rodar("dpkg-deb -I '" + deb + "'", status);
  ASSERT_EQ(status, 0);
  const std::string depende = Linha(info, " Depends: ");
  for (const char* p : {"libcurl4", "libxml2", "libodbc2", "libfbclient2", "libstdc++6"})
    EXPECT_NE(depende.find(p), std::string::npos) << p << " in" << depende;
  EXPECT_EQ(Linha(info, " Recommends: "), " Recommends: firebird3.0-server-core");
  const std::string versao = Rodar("dpkg-deb -f '" + deb + "' Version", status);

  const std::string raiz = pasta / "raiz";
  Rodar("dpkg-deb -x '" + deb + "' '" + raiz + "'", status);
  ASSERT_EQ(status, 0);
  for (const char* f : {"/usr/bin/kivxmlvw", "/usr/lib/libKIVXmlVW.so", "/usr/include/KIVXmlVW.h",
                        "/usr/share/doc/kivxmlvw/job-exemplo.xml", "/usr/share/man/man1/kivxmlvw.1.gz",
                        "/usr/lib/systemd/system/kivxmlvw@.service", "/usr/lib/systemd/system/kivxmlvw@.timer"})
    EXPECT_TRUE(kiv::teste::Existe(raiz + f)) << f;
  // The service runs the installed program on /var/lib/kivxmlvw/<instance>.xml.
  const std::string servico = "\n" + LerArquivo(raiz + "/usr/lib/systemd/system/kivxmlvw@.service");
  EXPECT_NE(Linha(servico, "ExecStart=").find("\"/var/lib/kivxmlvw/$$1.xml\"") , std::string::npos) << servico;
  EXPECT_EQ(Linha(servico, "ExecStart=").substr(Linha(servico, "ExecStart=").rfind("' ")), "' /usr/bin/kivxmlvw %i");

  const std::string programa = raiz + "/usr/bin/kivxmlvw";
  EXPECT_EQ(Rodar("'" + programa + "' --version", status), "kivxmlvw " + versao);
  EXPECT_EQ(status, 0);

  // One job from the unpacked folder: an embedded Firebird database and the stand-in.
  kiv::teste::ServicoSimulado simulado;
  kiv::teste::BancoFirebird banco(pasta / "dms.fdb", "UTF8");
  banco.Executar("CREATE TABLE NFE (ID INTEGER NOT NULL PRIMARY KEY, XML BLOB SUB_TYPE TEXT CHARACTER SET UTF8)");
  banco.Inserir("NFE", {"ID", "XML"}, {{"1", LerArquivo(kiv::teste::Fixture("nfeProc-3.10-indented.xml"))}});
  banco.Desligar();
  kiv::teste::EscreverArquivo(pasta / "job.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<Selecao xmlns=\"urn:kivxmlvw:selecao\"><Origem><Banco><Tipo>FIREBIRD</Tipo><DataBase>" +
                              (pasta / "dms.fdb") + "</DataBase><User>SYSDBA</User><Passwd>masterkey</Passwd></Banco>"
                              "<Execute><![CDATA[SELECT XML AS XML#NFE# FROM NFE]]></Execute><Result><Dados>XMLNFE</Dados>"
                              "</Result></Origem><Destino><Soap><Url>" + simulado.Url() + "</Url></Soap></Destino></Selecao>\n");
  const std::string log = Rodar("'" + programa + "' --quiet '" + (pasta / "job.xml") + "' 2>'" + (pasta / "resumo") + "'", status);
  const std::string resumo = LerArquivo(pasta / "resumo");
  EXPECT_EQ(status, 0) << resumo;
  EXPECT_EQ(log, "");
  EXPECT_EQ(resumo.rfind("kivxmlvw: 1 selected, 1 delivered as invoices, 0 as cancellations, ", 0), 0u) << resumo;
  EXPECT_EQ(simulado.Estado().requisicoes, 1);

  // The units as systemd reads them, where systemd's own checker is at hand.
  if (Rodar("command -v systemd-analyze", status), status == 0) {
    std::filesystem::copy(raiz + "/usr/lib/systemd/system/kivxmlvw@.service", pasta / "kivxmlvw@loja1.service");
    std::filesystem::copy(raiz + "/usr/lib/systemd/system/kivxmlvw@.timer", pasta / "kivxmlvw@loja1.timer");
    const std::string verificacao = Rodar("cd '" + pasta.Caminho() + "' && systemd-analyze verify --man=no "
                                          "./kivxmlvw@loja1.service ./kivxmlvw@loja1.timer 2>&1", status);
    EXPECT_EQ(status, 0) << verificacao;
    EXPECT_EQ(verificacao, "");
  }
}

}  // namespace
