// Whoever can write into the Work folder must not make the job (root under cron) write or read
// another file: a link planted at any name the register uses leaves its target untouched, and the
// run either works or stops with one line.
#include <sys/stat.h>

#include <filesystem>

#include "Cenario.h"
#include "platform/Relogio.h"
#include "support/ServicoSimulado.h"

namespace {

using namespace kiv::falhas;
namespace fs = std::filesystem;

struct CasoLink {
  const char* nome;
  std::string link;  // the name in the Work folder ({dia}: the day's register)
  bool alvoExiste;
  bool funciona;  // the run delivers; otherwise it stops with one line before any delivery
  friend void PrintTo(const CasoLink& c, std::ostream* os) { *os << c.nome; }
};

class Links : public ::testing::TestWithParam<CasoLink> {};

TEST_P(Links, APlantedLinkLeavesItsTargetUntouched) {
  const CasoLink& c = GetParam();
  const Cenario cenario(Chaves(50, 2));
  const auto& pasta = cenario.pasta;
  const auto& servico = cenario.servico;

  const std::string work = pasta / "Work";
  fs::create_directory(work);
  const std::string registro = kiv::run::ArquivoRegistro(work, kiv::plataforma::Agora());
  std::string link = c.link;
  if (const size_t p = link.find("{dia}"); p != std::string::npos)
    link.replace(p, 5, fs::path(registro).filename().string());
  const std::string alvo = pasta / "alvo-passwd";
  const std::string conteudo = "root:x:0:0:root:/root:/bin/bash\n";
  if (c.alvoExiste) kiv::teste::EscreverArquivo(alvo, conteudo);
  fs::create_symlink(alvo, work + "/" + link);

  const Resultado r = Hospedeiro(pasta / "job.xml").Esperar();
  const auto linhas = Linhas(r.log);
  if (c.alvoExiste) {
    EXPECT_EQ(kiv::teste::LerArquivo(alvo), conteudo) << "the link was written through";
  } else {
    EXPECT_FALSE(fs::exists(fs::symlink_status(alvo))) << "the link's target was created";
  }
  if (c.funciona) {
    EXPECT_EQ(r.status, 0) << r.log.substr(0, 2000);
    EXPECT_EQ(servico.Estado().requisicoes, 2);
    EXPECT_TRUE(Registros(work).Contem(Chave(50, 1)));
  } else {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ComecandoCom(linhas, "Erro"), 1u) << r.log.substr(0, 2000);
    EXPECT_EQ(servico.Estado().requisicoes, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    NaPastaWork, Links,
    ::testing::Values(
        // The temporary name earlier versions wrote: no longer used, and removed as a leftover.
        CasoLink{"OldTemporaryName", "{dia}.tmp", true, true},
        CasoLink{"OldTemporaryNameDangling", "{dia}.tmp", false, true},
        CasoLink{"SaveLock", "NfeEnvVW.lock", true, false},
        CasoLink{"SaveLockDangling", "NfeEnvVW.lock", false, false},
        CasoLink{"RunLock", "NfeEnvVW.execucao.lock", true, false},
        CasoLink{"RunLockDangling", "NfeEnvVW.execucao.lock", false, false},
        CasoLink{"Register", "{dia}", true, false},
        CasoLink{"RegisterDangling", "{dia}", false, false}),
    [](const auto& info) { return std::string(info.param.nome); });

// A site may put the Work folder elsewhere on purpose, with a link in its place.
TEST(Links, AWorkFolderThatIsItselfALinkStillWorks) {
  const Cenario cenario(Chaves(51, 1));
  const auto& pasta = cenario.pasta;
  fs::create_directory(pasta / "dados");
  fs::create_directory_symlink(pasta / "dados", pasta / "Work");
  const Resultado r = Hospedeiro(pasta / "job.xml").Esperar();
  EXPECT_EQ(r.status, 0) << r.log.substr(0, 2000);
  EXPECT_TRUE(Registros(pasta / "dados").Contem(Chave(51, 0)));
}

}  // namespace
