// The register inside a run: set up after the command is prepared, before the selection opens.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <memory>
#include <string>
#include <vector>

#include "comum/Limites.h"
#include "db/TConexao.h"
#include "platform/Arquivos.h"
#include "package/Executa.h"
#include "support/Ambiente.h"
#include "support/JobXml.h"

namespace {

struct Contagem {
  int consultas = 0;
  bool vazia = false;
};

// Stands in for the database: one invoice to deliver (or none), and a count of the queries.
class SessaoContada : public kiv::db::Sessao {
 public:
  explicit SessaoContada(std::shared_ptr<Contagem> c) : c_(std::move(c)) {}
  void Executar(const std::string&) override {}
  kiv::db::Conjunto Consultar(const std::string&) override {
    ++c_->consultas;
    if (c_->vazia) return kiv::db::Conjunto({"XML"}, {});
    return kiv::db::Conjunto({"XML"}, {{kiv::teste::LerArquivo(kiv::teste::Fixture("nfeProc-4.00-indented.xml"))}});
  }

 private:
  std::shared_ptr<Contagem> c_;
};

class RegistroNaExecucao : public ::testing::Test {
 protected:
  RegistroNaExecucao() {
    // The lambda copies the shared_ptr, so every session the code under test creates counts into
    // this fixture's Contagem. The test can then check queries made through sessions it never
    // holds.
    kiv::db::DefinirFabricaSessao([c = contagem](const kiv::db::TConexao&) { return std::make_unique<SessaoContada>(c); });
    kiv::teste::JobXml job;
    job.declaracao = false;
    job.dataBase = "dealer.fdb";
    job.passwd.reset();
    // The # marks do not survive into the logged command: the empty-selection test expects
    // "XML#X#" to appear as "XMLX".
    job.execute = "SELECT XML#X# FROM NFE";
    job.resultTipo = "Memoria";
    job.dados = "XML";
    job.url = "http://127.0.0.1:9/ws";
    job.Escrever(configuracao);
  }
  // Clearing the factory keeps later tests from getting sessions bound to this fixture's count.
  ~RegistroNaExecucao() override { kiv::db::DefinirFabricaSessao(nullptr); }

  // The run's own lines, between the frame.
  std::vector<std::string> Rodar() {
    // The run's output is framed. The first three lines and the last one are dropped; with six
    // lines, only indices 3 and 4 are kept.
    const auto linhas = kiv::package::LinhasDoPacote(configuracao);
    // With fewer than four lines there is no frame to strip, so the output is returned whole and
    // the mismatch shows in full.
    if (linhas.size() < 4) return linhas;
    return std::vector<std::string>(linhas.begin() + 3, linhas.end() - 1);
  }

  // The tests expect the day's register file to be NfeEnvVW_20120315.xml, a name that rests on
  // this fixed environment.
  kiv::teste::AmbienteFixo ambiente{kiv::teste::Marco2012(), kiv::teste::RegionalBrasil()};
  kiv::teste::PastaTemporaria pasta;
  std::string configuracao = pasta / "vw.xml";
  std::shared_ptr<Contagem> contagem = std::make_shared<Contagem>();
};

TEST_F(RegistroNaExecucao, AWorkFolderThatCannotBeWrittenStopsTheRunBeforeTheSelection) {
  // A plain file where the Work folder should be makes the folder unusable.
  kiv::teste::EscreverArquivo(pasta / "Work", "a file where the folder should be");
  EXPECT_EQ(Rodar(), std::vector<std::string>{"Erro ao executar pacote: Pasta de trabalho " + (pasta / "Work") +
                                              " não pode ser usada: " + (pasta / "Work") + ": Not a directory"});
  EXPECT_EQ(contagem->consultas, 0) << "the selection was opened";
  // The run must not replace or remove the file it could not use.
  EXPECT_EQ(kiv::teste::LerArquivo(pasta / "Work"), "a file where the folder should be");
}

TEST_F(RegistroNaExecucao, AnEmptySelectionStillLeavesTheDaysRegister) {
  // The session answers with the XML column and no rows.
  contagem->vazia = true;
  EXPECT_EQ(Rodar(), (std::vector<std::string>{"Comando SELECT: [SELECT XMLX FROM NFE]",
                                               "Aviso: sem movimento para o periodo."}));
  const std::string arquivo = pasta / "Work/NfeEnvVW_20120315.xml";
  ASSERT_TRUE(kiv::teste::Existe(arquivo));
  // Even with no rows, the day's register file is written, with an empty ROWDATA.
  EXPECT_NE(kiv::teste::LerArquivo(arquivo).find("<ROWDATA/>"), std::string::npos);
}

// Another run holds the Work folder: this one waits for it, at most its limit, before it even
// loads the register; a stop signal ends the wait.
TEST_F(RegistroNaExecucao, ARunWaitsForTheWorkFolderAtMostItsLimit) {
  kiv::Limites limites;
  limites.esperaExecucao = std::chrono::milliseconds(300);
  // Limits are process-wide, so they are reset to defaults at the end of the test.
  kiv::DefinirLimites(limites);
  const std::string work = pasta / "Work";
  std::filesystem::create_directory(work);
  {
    // Holding this lock for the whole block plays the other run that owns the Work folder.
    const kiv::plataforma::TravaExclusiva outra(work + "/NfeEnvVW.execucao.lock");
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_EQ(Rodar(), std::vector<std::string>{"Erro ao executar pacote: Pasta de trabalho " + work +
                                                " em uso por outra execução do pacote: a trava " + work +
                                                "/NfeEnvVW.execucao.lock está ocupada há mais de 300 ms"});
    // The failure comes only after the full wait, not at the first refusal.
    EXPECT_GE(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(300));
    EXPECT_EQ(contagem->consultas, 0) << "the selection was opened";
    EXPECT_FALSE(kiv::teste::Existe(work + "/NfeEnvVW_20120315.xml"));

    // With a ten-minute limit, only the signal can end the second wait within the test.
    limites.esperaExecucao = std::chrono::minutes(10);
    kiv::DefinirLimites(limites);
    std::thread sinal([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      // The signal goes to this very process, 200 ms into the wait.
      kill(getpid(), SIGTERM);
    });
    EXPECT_EQ(Rodar(), std::vector<std::string>{"Erro: Execução interrompida pelo sinal SIGTERM"});
    // Joined before the scope ends, since destroying a joinable std::thread terminates the
    // program.
    sinal.join();
    EXPECT_EQ(contagem->consultas, 0);
  }
  // Once the other run is over, the folder is this run's.
  Rodar();
  // Both earlier runs made no query, so this run's single selection makes the count exactly 1.
  EXPECT_EQ(contagem->consultas, 1);
  kiv::DefinirLimites({});
}

}  // namespace
