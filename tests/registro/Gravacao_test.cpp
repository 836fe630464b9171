// The durable save of the register, seen through its system calls: the new file reaches the disk
// before it replaces the old one, the folder after, and a failure at any step is a clear message
// that leaves the previous file.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "comum/Limites.h"
#include "platform/Arquivos.h"
#include "run/RegistroEnviados.h"
#include "support/Ambiente.h"

namespace {

using kiv::run::TRegistroEnviados;

const std::string K1 = "35120312345678000190550010000012341000012345";
const std::string K2 = "35120312345678000190550010000012351000012340";

// The system's calls, each one written down by what it works on, one of them made to fail.
class ChamadasGravadas : public kiv::plataforma::ChamadasArquivo {
 public:
  std::vector<std::string> passos;
  std::string falhar;  // the step that fails with EIO

  int Abrir(const char* caminho, int flags, mode_t modo) override {
    const std::string alvo = (flags & O_DIRECTORY) ? "pasta" : "temporario";
    if (Falha("abrir " + alvo)) return -1;
    const int fd = ChamadasArquivo::Abrir(caminho, flags, modo);
    if (fd >= 0) nomes_[fd] = alvo;
    return fd;
  }
  ssize_t Escrever(int fd, const void* dados, size_t n) override {
    if (passos.empty() || passos.back() != "escrever " + nomes_[fd])
      if (Falha("escrever " + nomes_[fd])) return -1;
    return ChamadasArquivo::Escrever(fd, dados, n);
  }
  int Sincronizar(int fd) override { return Falha("sincronizar " + nomes_[fd]) ? -1 : ChamadasArquivo::Sincronizar(fd); }
  int Fechar(int fd) override {
    const bool falha = Falha("fechar " + nomes_[fd]);
    ChamadasArquivo::Fechar(fd);
    return falha ? -1 : 0;
  }
  int Renomear(const char* de, const char* para) override {
    return Falha("renomear") ? -1 : ChamadasArquivo::Renomear(de, para);
  }
  int Remover(const char* caminho) override {
    passos.push_back("remover");
    return ChamadasArquivo::Remover(caminho);
  }

 private:
  // Writes the step down; true (errno EIO) when it is the one to fail.
  bool Falha(const std::string& passo) {
    passos.push_back(passo);
    if (passo != falhar) return false;
    errno = EIO;
    return true;
  }
  std::map<int, std::string> nomes_;
};

class RegistroGravacao : public ::testing::Test {
 protected:
  RegistroGravacao() { kiv::plataforma::DefinirChamadasArquivo(&chamadas); }
  ~RegistroGravacao() override { kiv::plataforma::DefinirChamadasArquivo(nullptr); }

  // A run's first acceptance (K1) is saved at once; the next one (K2) waits for the end, where
  // `passo` fails. The failure's message, or "" when the save worked.
  std::string Salvar(const std::string& passo) {
    std::filesystem::remove_all(work);
    chamadas.falhar.clear();
    TRegistroEnviados registro;
    registro.Preparar(work, arquivo);
    registro.Registrar(K1, "E", "100", "Autorizado");
    anterior = kiv::teste::LerArquivo(arquivo);
    chamadas.falhar = passo;
    chamadas.passos.clear();
    registro.Registrar(K2, "E", "100", "Autorizado");
    try {
      registro.Fechar();
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "";
  }

  std::vector<std::string> Temporarios() const {
    if (!std::filesystem::exists(work)) return {};
    std::vector<std::string> r;
    for (const auto& e : std::filesystem::directory_iterator(work))
      if (e.path().extension() == ".tmp") r.push_back(e.path().filename().string());
    return r;
  }

  kiv::teste::PastaTemporaria pasta;
  std::string work = pasta / "Work";
  std::string arquivo = work + "/NfeEnvVW_20120315.xml";
  std::string anterior;
  ChamadasGravadas chamadas;
};

TEST_F(RegistroGravacao, TheNewFileIsOnDiskBeforeItReplacesTheOldOneAndTheFolderAfter) {
  EXPECT_EQ(Salvar(""), "");
  EXPECT_EQ(chamadas.passos,
            (std::vector<std::string>{"abrir temporario", "escrever temporario", "sincronizar temporario",
                                      "fechar temporario", "renomear", "abrir pasta", "sincronizar pasta",
                                      "fechar pasta"}));
  EXPECT_NE(kiv::teste::LerArquivo(arquivo).find(K2), std::string::npos);
}

TEST_F(RegistroGravacao, AFailureAtAnyStepIsAClearMessageAndBeforeTheRenameLeavesThePreviousFile) {
  const char* antesDaTroca[] = {"abrir temporario", "escrever temporario", "sincronizar temporario",
                                "fechar temporario", "renomear"};
  for (const char* passo : antesDaTroca) {
    SCOPED_TRACE(passo);
    const std::string falha = Salvar(passo);
    EXPECT_EQ(falha.rfind("Registro de enviados " + arquivo + " não pode ser gravado: ", 0), 0u) << falha;
    EXPECT_NE(falha.find(std::strerror(EIO)), std::string::npos) << falha;
    EXPECT_EQ(kiv::teste::LerArquivo(arquivo), anterior);
    EXPECT_TRUE(Temporarios().empty());
  }
  // After the rename the new file is in place; a folder that cannot be flushed is still reported,
  // and the entries stay pending so that the next save writes them again.
  for (const char* passo : {"abrir pasta", "sincronizar pasta"}) {
    SCOPED_TRACE(passo);
    const std::string falha = Salvar(passo);
    EXPECT_NE(falha.find("não pode ser gravado: " + work + ": " + std::strerror(EIO)), std::string::npos) << falha;
    EXPECT_NE(kiv::teste::LerArquivo(arquivo).find(K2), std::string::npos);
  }
}

// A writer that keeps the Work folder's save lock: the save waits for it a bounded time, then
// fails with a message naming the lock; the entries stay for a later save.
TEST(RegistroTrava, ASaveLockHeldByAnotherWriterFailsTheSaveAfterItsLimit) {
  kiv::teste::PastaTemporaria pasta;
  const std::string work = pasta / "Work", arquivo = work + "/NfeEnvVW_20120315.xml";
  TRegistroEnviados registro;
  registro.Preparar(work, arquivo);
  kiv::Limites limites;
  limites.esperaTravaRegistro = std::chrono::milliseconds(200);
  kiv::DefinirLimites(limites);
  std::string falha;
  {
    const kiv::plataforma::TravaExclusiva outro(work + "/NfeEnvVW.lock");
    registro.Registrar(K1, "E", "100", "Autorizado");
    try {
      registro.Fechar();
    } catch (const std::runtime_error& e) {
      falha = e.what();
    }
    // Setting a register up waits for the same lock, just as long.
    TRegistroEnviados outroRegistro;
    EXPECT_THROW(outroRegistro.Preparar(work, arquivo), std::runtime_error);
  }
  kiv::DefinirLimites({});
  EXPECT_EQ(falha, "Registro de enviados " + arquivo + " não pode ser gravado: a trava " + work +
                       "/NfeEnvVW.lock está ocupada há mais de 200 ms");
  EXPECT_FALSE(kiv::teste::Existe(arquivo));
}

// A write that fails while the run goes on marks the register as failed at once (the run then
// starts no further delivery) and keeps its entries for the last write; that failure is what
// closing reports, even when the last write works.
TEST_F(RegistroGravacao, AFailedWriteMarksTheRegisterAndIsReportedEvenWhenTheLastOneWorks) {
  TRegistroEnviados registro;
  registro.Preparar(work, arquivo);
  chamadas.falhar = "escrever temporario";
  registro.Registrar(K1, "E", "100", "Autorizado");  // the first acceptance is written at once: it fails
  EXPECT_TRUE(registro.FalhouGravacao());
  chamadas.falhar.clear();
  registro.Registrar(K2, "E", "100", "Autorizado");
  std::string falha;
  try {
    registro.Fechar();
  } catch (const std::runtime_error& e) {
    falha = e.what();
  }
  EXPECT_EQ(falha.rfind("Registro de enviados " + arquivo + " não pode ser gravado: ", 0), 0u) << falha;
  const std::string salvo = kiv::teste::LerArquivo(arquivo);
  EXPECT_NE(salvo.find(K1), std::string::npos);
  EXPECT_NE(salvo.find(K2), std::string::npos);
}

}  // namespace
