// A run as a user other than root opens an embedded database file, whoever owns the engine's
// default lock folder /tmp/firebird (the Firebird server's user, once its package is installed).
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "Ponta.h"
#include "support/Processo.h"

namespace kiv::e2e {
namespace {

class UsuarioComum : public PontaFirebird {};

TEST_F(UsuarioComum, AnEmbeddedDatabaseOpensWithoutALockFolderInTheEnvironment) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  uid_t uid = 0;
  gid_t gid = 0;
  teste::UsuarioDoSistema("nobody", uid, gid);
  auto& servico = Servico();
  Banco({{"30", N310()}});
  const std::string job = EscreverJob(NovoJob(servico.Url()));
  // The job's folder and database belong to the user, as a dealer's would.
  for (const std::string& caminho : {pasta.Caminho(), pasta / "dms.fdb", job})
    ASSERT_EQ(chown(caminho.c_str(), uid, gid), 0) << caminho;

  // The program and the package as installed, in a folder the user can reach (the build tree
  // may lie in a folder only root can enter).
  std::filesystem::create_directories(pasta / "bin");
  std::filesystem::create_directories(pasta / "lib");
  std::filesystem::copy_file(KIV_HOST_PATH, pasta / "bin/kivxmlvw");
  std::filesystem::copy_file(KIV_LIBRARY_PATH, pasta / "lib/libKIVXmlVW.so");

  teste::Programa programa;
  // (under the sanitizers the leak check could not read its list of known leaks as this user)
  programa.argumentos = {"/usr/bin/env", "-u", "FIREBIRD_LOCK", "ASAN_OPTIONS=detect_leaks=0", pasta / "bin/kivxmlvw", job};
  programa.usuario = "nobody";
  programa.saida = pasta / "saida.txt";
  const int status = teste::RodarAteOFim(programa, std::chrono::seconds(60));
  const std::string saida = teste::LerArquivo(pasta / "saida.txt");
  EXPECT_EQ(status, 0) << saida;
  EXPECT_NE(saida.find("Nfe ENVIO: " + K310 + " - Transmissão SOAP: Cod.[100]"), std::string::npos) << saida;
  EXPECT_EQ(Registro(), (Pares{{K310, "E"}}));
}

}  // namespace
}  // namespace kiv::e2e
