// The Firebird lock folder the host program sets: the engine's own when this user can use it,
// else a private one per user, never a folder someone else planted under that name.
#include "PastaTravas.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/Ambiente.h"

namespace {

using kiv::hospedeiro::PastaDeTravas;
namespace fs = std::filesystem;

TEST(PastaTravas, TheEnginesFolderWhenUsableElseAPrivateOnePerUser) {
  const uid_t eu = geteuid();
  const std::string propria = "firebird-" + std::to_string(eu);
  const struct Caso {
    const char* nome;
    uid_t uid;
    std::function<void(const std::string&)> preparar;
    std::string esperado;  // relative to the base folder; "" for none
  } casos[] = {
      {"nothing there: the engine creates its own", eu, [](const std::string&) {}, "firebird"},
      {"the engine's folder is this user's", eu, [](const std::string& b) { fs::create_directory(b + "/firebird"); },
       "firebird"},
      {"the engine's folder is a file", eu,
       [](const std::string& b) { kiv::teste::EscreverArquivo(b + "/firebird", ""); }, propria},
      {"the private folder is a link someone planted", eu,
       [&](const std::string& b) {
         kiv::teste::EscreverArquivo(b + "/firebird", "");
         fs::create_directory(b + "/outra");
         fs::create_directory_symlink(b + "/outra", b + "/" + propria);
       },
       ""},
      {"the private folder is open to everyone", eu,
       [&](const std::string& b) {
         kiv::teste::EscreverArquivo(b + "/firebird", "");
         fs::create_directory(b + "/" + propria);
         chmod((b + "/" + propria).c_str(), 0777);
       },
       ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    kiv::teste::PastaTemporaria base;
    c.preparar(base.Caminho());
    const std::string pasta = PastaDeTravas(base.Caminho(), c.uid);
    EXPECT_EQ(pasta, c.esperado.empty() ? "" : base / c.esperado);
    EXPECT_EQ(PastaDeTravas(base.Caminho(), c.uid), pasta) << "the same folder every time";
    if (c.esperado == propria) {
      struct stat info {};
      ASSERT_EQ(lstat(pasta.c_str(), &info), 0);
      EXPECT_TRUE(S_ISDIR(info.st_mode));
      EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
  }
}

// The case the host program is for: the engine's folder belongs to the Firebird server's user,
// and this user cannot write there. Needs root to make folders of other users.
TEST(PastaTravas, AFolderOfTheFirebirdServerIsLeftToIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give folders to other users";
  kiv::teste::PastaTemporaria base;
  const uid_t outro = 64123, servidor = 64124;
  fs::create_directory(base / "firebird");
  ASSERT_EQ(chown((base / "firebird").c_str(), servidor, servidor), 0);
  chmod((base / "firebird").c_str(), 0770);
  // The private folder exists once the user made it; the root process of the test makes it here.
  fs::create_directory(base / ("firebird-" + std::to_string(outro)));
  ASSERT_EQ(chown((base / ("firebird-" + std::to_string(outro))).c_str(), outro, outro), 0);
  chmod((base / ("firebird-" + std::to_string(outro))).c_str(), 0700);
  EXPECT_EQ(PastaDeTravas(base.Caminho(), outro), base / ("firebird-" + std::to_string(outro)));
  EXPECT_EQ(PastaDeTravas(base.Caminho(), servidor), base / "firebird");
  // A private folder of that name that another user made is not taken.
  ASSERT_EQ(chown((base / ("firebird-" + std::to_string(outro))).c_str(), servidor, servidor), 0);
  EXPECT_EQ(PastaDeTravas(base.Caminho(), outro), "");
  // Open to everyone, the engine's folder serves everyone.
  chmod((base / "firebird").c_str(), 0777);
  EXPECT_EQ(PastaDeTravas(base.Caminho(), outro), base / "firebird");
}

}  // namespace
