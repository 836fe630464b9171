// A Work folder on a disk that fills up during the run: the first write of the register that
// fails stops the deliveries (the exchange in flight ends, nothing new starts), the run ends with
// the register's line, and once there is room again the next run sends only what was never
// accepted. Kills at random moments with eight exchanges in flight cost at most those exchanges.
#include <sys/mount.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "Cenario.h"
#include "run/RegistroEnviados.h"
#include "support/ServicoSimulado.h"

namespace {

using namespace kiv::falhas;

// A small file system of its own (tmpfs) mounted on a folder, for the length of a test.
class DiscoPequeno {
 public:
  DiscoPequeno(const std::string& pasta, size_t bytes) : pasta_(pasta) {
    std::filesystem::create_directories(pasta);
    montado_ = ::mount("tmpfs", pasta.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) == 0;
  }
  ~DiscoPequeno() {
    if (montado_) ::umount2(pasta_.c_str(), MNT_DETACH);
  }
  bool Montado() const { return montado_; }

 private:
  std::string pasta_;
  bool montado_ = false;
};

// The keys the service answered with acceptance, by the run's own "Nfe ENVIO" lines.
std::set<std::string> Aceitas(const std::vector<std::string>& linhas) {
  std::set<std::string> r;
  for (const auto& l : linhas)
    if (l.rfind("Nfe ENVIO: ", 0) == 0 && l.find("Cod.[100]") != std::string::npos) r.insert(l.substr(11, 44));
  return r;
}

TEST(DiscoCheio, TheFirstFailedWriteStopsTheDeliveriesAndTheNextRunSendsOnlyWhatWasNeverAccepted) {
  constexpr int kNotas = 2000;
  kiv::teste::PastaTemporaria pasta;
  DiscoPequeno disco(pasta / "Work", 4 << 20);
  if (!disco.Montado()) GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root and CAP_SYS_ADMIN)";
  const std::vector<std::string> chaves = Chaves(8, kNotas);
  CriarBanco(pasta / "dms.fdb", chaves);
  // Answers with the longest message a register entry holds, so the register grows fast.
  kiv::teste::ServicoSimulado::Opcoes opcoes;
  opcoes.inicial.mensagem = std::string(100, 'm');
  kiv::teste::ServicoSimulado servico(opcoes);
  kiv::teste::EscreverArquivo(pasta / "job.xml", Job(pasta / "dms.fdb", servico.Url()));
  // The disk is filled up to a little more than the room a run asks for at its start (256 KiB):
  // enough for the register of a few hundred acceptances.
  const auto livre = std::filesystem::space(pasta / "Work").available;
  const std::string enchimento = pasta / "Work/enchimento";
  std::ofstream(enchimento) << std::string(livre - (256 << 10) - (40 << 10), 'x');

  const Resultado r = Hospedeiro(pasta / "job.xml").Esperar();
  EXPECT_EQ(r.status, 1);
  const auto linhas = Linhas(r.log);
  ASSERT_GE(linhas.size(), 3u);
  const std::string& falha = linhas[linhas.size() - 2];
  EXPECT_EQ(falha.rfind("Erro ao executar pacote: Registro de enviados ", 0), 0u) << falha;
  EXPECT_NE(falha.find("não pode ser gravado: "), std::string::npos) << falha;
  // Every request the service received is in the log with its outcome; none started after the
  // write failed (with one exchange at a time, at most the one in flight ended after it).
  const int recebidas = servico.Estado().requisicoes;
  EXPECT_LT(recebidas, kNotas) << "the run went on delivering after the write failed";
  EXPECT_GT(recebidas, 0);
  EXPECT_EQ(ComecandoCom(linhas, "Nfe ENVIO: ") + ComecandoCom(linhas, "Erro ao executar transmissão SOAP: "),
            static_cast<size_t>(recebidas));
  const std::set<std::string> aceitas = Aceitas(linhas);

  // With room again, the next run sends exactly what was never accepted.
  std::filesystem::remove(enchimento);
  servico.Limpar();
  const Resultado segunda = Hospedeiro(pasta / "job.xml", pasta / "segunda").Esperar();
  EXPECT_EQ(segunda.status, 0) << segunda.erro;
  size_t repetidas = 0;
  for (const auto& q : servico.Requisicoes()) repetidas += aceitas.count(kiv::nfe::ObterChave(q.corpo));
  EXPECT_EQ(repetidas, 0u) << "an acceptance of the first run was sent again";
  EXPECT_EQ(aceitas.size() + servico.Requisicoes().size(), static_cast<size_t>(kNotas));
}

// The disk fills up under a run: the register can no longer be written, but every acceptance
// still reaches the journal, in the room the run reserved for it, and the next load has it.
TEST(DiscoCheio, AcceptancesOnAFullDiskStillReachTheJournal) {
  kiv::teste::PastaTemporaria pasta;
  const std::string work = pasta / "Work", arquivo = work + "/NfeEnvVW_20120315.xml";
  DiscoPequeno disco(work, 2 << 20);
  if (!disco.Montado()) GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root and CAP_SYS_ADMIN)";
  const std::vector<std::string> chaves = Chaves(14, 40);
  {
    kiv::run::TRegistroEnviados registro;
    registro.Preparar(work, arquivo, {.reservarPasta = true, .desistir = {}});
    std::ofstream(work + "/enchimento") << std::string(std::filesystem::space(work).available, 'x');
    for (const auto& c : chaves) registro.Registrar(c, "E", "100", std::string(100, 'm'));
    EXPECT_TRUE(registro.FalhouGravacao());
    EXPECT_THROW(registro.Fechar(), std::runtime_error);
  }
  std::filesystem::remove(work + "/enchimento");
  kiv::run::TRegistroEnviados proxima;
  proxima.Preparar(work, arquivo);
  for (const auto& c : chaves) EXPECT_TRUE(proxima.Localizar(c, "E")) << c << " was lost to the full disk";
}

// A Work folder without room for its register at the start stops the run before anything goes.
TEST(DiscoCheio, AWorkFolderWithoutRoomForTheRegisterSendsNothing) {
  kiv::teste::PastaTemporaria pasta;
  DiscoPequeno disco(pasta / "Work", 128 << 10);
  if (!disco.Montado()) GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root and CAP_SYS_ADMIN)";
  CriarBanco(pasta / "dms.fdb", {Chave(9, 0)});
  kiv::teste::ServicoSimulado servico;
  kiv::teste::EscreverArquivo(pasta / "job.xml", Job(pasta / "dms.fdb", servico.Url()));
  const Resultado r = Hospedeiro(pasta / "job.xml").Esperar();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.log.find("Erro ao executar pacote: Pasta de trabalho " + (pasta / "Work") + " não pode ser usada: há "),
            std::string::npos)
      << r.log;
  EXPECT_EQ(servico.Estado().requisicoes, 0);
}

// kill -9 at random moments of a run with eight exchanges in flight: the next run sends again at
// most the exchanges that were in flight at the kill, and every acceptance the service gave before
// them is kept.
TEST(MorteSubita, AKillCostsAtMostTheExchangesInFlight) {
  constexpr int kNotas = 2000, kVezes = 20, kJanela = 8;
  kiv::teste::PastaTemporaria pasta;
  const std::vector<std::string> chaves = Chaves(10, kNotas);
  CriarBanco(pasta / "dms.fdb", chaves);
  kiv::teste::ServicoSimulado::Opcoes opcoes;
    kiv::teste::ServicoSimulado servico(opcoes);
  kiv::teste::EscreverArquivo(pasta / "job.xml", Job(pasta / "dms.fdb", servico.Url(), "", std::to_string(kJanela)));
  std::srand(static_cast<unsigned>(::getpid()));
  size_t pior = 0;
  for (int vez = 0; vez < kVezes; ++vez) {
    SCOPED_TRACE("kill " + std::to_string(vez));
    std::filesystem::remove_all(pasta / "Work");
    servico.Limpar();
    Hospedeiro hospedeiro(pasta / "job.xml");
    const int apos = 50 + std::rand() % 1000;
    ASSERT_TRUE(Aguardar([&] { return servico.Estado().requisicoes >= apos; }, std::chrono::seconds(60)));
    hospedeiro.Matar();
    hospedeiro.Esperar();
    std::set<std::string> primeiras;
    for (const auto& q : servico.Requisicoes()) primeiras.insert(kiv::nfe::ObterChave(q.corpo));

    servico.Limpar();
    const Resultado segunda = Hospedeiro(pasta / "job.xml", pasta / "segunda").Esperar();
    ASSERT_EQ(segunda.status, 0) << segunda.erro;
    size_t repetidas = 0;
    for (const auto& q : servico.Requisicoes()) repetidas += primeiras.count(kiv::nfe::ObterChave(q.corpo));
    EXPECT_LE(repetidas, static_cast<size_t>(kJanela)) << "acceptances older than the exchanges in flight were lost";
    pior = std::max(pior, repetidas);
    EXPECT_EQ(Registros(pasta / "Work").Quantidade(), static_cast<size_t>(kNotas));
  }
  RecordProperty("most_sent_again", static_cast<int>(pior));
  std::printf("%d kills with %d exchanges in flight: at most %zu documents sent again\n", kVezes, kJanela, pior);
}

}  // namespace
