// The register file: set-up, load, save and the data packet on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "registro/Impressao.h"
#include "run/RegistroEnviados.h"
#include "support/Ambiente.h"

namespace {

using kiv::run::TEntradaEnviada;
using kiv::run::TRegistroEnviados;
using kiv::teste::LerArquivo;

// Two distinct keys shared by the tests below. Entries are looked up by key and type together, so
// one key can hold an E entry and a C entry at once.
const std::string K1 = "35120312345678000190550010000012341000012345";
const std::string K2 = "35120312345678000190550010000012351000012340";

// Tells a file rewritten with the same bytes apart from one left untouched. If stat fails, a test
// failure is recorded and the zeroed inode is returned.
ino_t Inode(const std::string& caminho) {
  struct stat st {};
  EXPECT_EQ(stat(caminho.c_str(), &st), 0) << caminho;
  return st.st_ino;
}

// Turns the outcome of Preparar into text so tests can compare exact messages. Only runtime_error
// is caught, so any other exception escapes and fails the test. A successful set-up returns "(no
// failure)", which matches no expected message.
std::string MensagemDe(TRegistroEnviados& registro, const std::string& pasta, const std::string& arquivo) {
  try {
    registro.Preparar(pasta, arquivo);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no failure)";
}

// Each test gets its own temporary folder. The Work folder is not created here, so Preparar must
// make it. The members depend on the order they are declared: work is built from pasta, and
// arquivo from work.
class RegistroArquivo : public ::testing::Test {
 protected:
  kiv::teste::PastaTemporaria pasta;
  std::string work = pasta / "Work";
  std::string arquivo = work + "/NfeEnvVW_20120315.xml";
};

TEST_F(RegistroArquivo, SavedEntriesLoadBackAndAnIdleRunLeavesTheFileAlone) {
  // The values mix XML special characters, quotes, control characters, non-ASCII text, surrounding
  // blanks and an empty key, and every one must load back unchanged. The padded key is 1 + 42 + 1
  // = 44 characters, which is exactly the declared width of CHAVE_NFE.
  const std::vector<TEntradaEnviada> entradas = {
      {K1, "E", "100", "Autorizado o uso da NF-e"},
      {K1, "C", "100", "Evento registrado & vinculado a NF-e <ok> \"aspas\" 'apostrofo'"},
      {K2, "E", "100", "linha 1\nlinha 2\r\n\tcom tabulação, acentuação e €"},
      {" " + K2.substr(0, 42) + " ", "E", "100", "  brancos nas pontas  "},
      {"", "E", "100", ""},
  };
  {
    TRegistroEnviados registro;
    registro.Preparar(work, arquivo);  // creates the Work folder
    for (const auto& e : entradas) registro.Registrar(e.chave, e.tipo, e.status, e.descricao);
    // Fechar performs the save, so the file's contents are checked only after this call.
    registro.Fechar();
    EXPECT_FALSE(registro.Aberto());
  }
  const std::string gravado = LerArquivo(arquivo);
  // Checks for the data-packet header, all four declared columns with their widths, an empty
  // PARAMS element and at least one ROW.
  EXPECT_NE(gravado.find("<DATAPACKET Version=\"2.0\">"), std::string::npos) << gravado;
  for (const char* campo : {"<FIELD attrname=\"CHAVE_NFE\" fieldtype=\"string\" WIDTH=\"44\"/>",
                            "<FIELD attrname=\"TIPO\" fieldtype=\"string\" WIDTH=\"1\"/>",
                            "<FIELD attrname=\"STATUS\" fieldtype=\"string\" WIDTH=\"3\"/>",
                            "<FIELD attrname=\"DESCRICAO\" fieldtype=\"string\" WIDTH=\"100\"/>", "<PARAMS/>",
                            "<ROW CHAVE_NFE=\""})
    EXPECT_NE(gravado.find(campo), std::string::npos) << campo;
  // No file with the .tmp suffix may remain beside the register once the save is done.
  EXPECT_FALSE(kiv::teste::Existe(arquivo + ".tmp"));

  // The second run registers nothing. Keeping both the same bytes and the same inode shows the
  // file was not even rewritten with identical content.
  const ino_t antes = Inode(arquivo);
  {
    TRegistroEnviados registro;
    registro.Preparar(work, arquivo);
    ASSERT_EQ(registro.Quantidade(), entradas.size());
    // K1 appears with types E and C, and both entries must be found separately, each equal in all
    // four fields.
    for (const auto& e : entradas) EXPECT_EQ(registro.Entrada(e.chave, e.tipo), e) << e.descricao;
    registro.Fechar();
  }
  EXPECT_EQ(LerArquivo(arquivo), gravado);
  EXPECT_EQ(Inode(arquivo), antes) << "the file was rewritten";
}

// Preparar alone creates no file on the first run. The destructor still writes an empty register,
// so the next Preparar finds a file to load and counts 0 entries.
TEST_F(RegistroArquivo, TheFirstRunOfTheDayLeavesAnEmptyRegister) {
  {
    TRegistroEnviados registro;
    registro.Preparar(work, arquivo);
    EXPECT_TRUE(registro.Aberto());
    EXPECT_FALSE(kiv::teste::Existe(arquivo));
  }  // destroyed without Fechar(): still written
  TRegistroEnviados registro;
  registro.Preparar(work, arquivo);
  EXPECT_EQ(registro.Quantidade(), 0u);
}

TEST_F(RegistroArquivo, LoadsADataPacketInTheClientDatasetStyle) {
  // This test writes the file itself, so it must create the folder that Preparar would otherwise
  // make.
  std::filesystem::create_directories(work);
  // One line, no encoding declaration, index parameters and the change-log attribute; one value
  // wider than its column.
  kiv::teste::EscreverArquivo(
      arquivo,
      "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"CHAVE_NFE\" fieldtype=\"string\" WIDTH=\"44\"/><FIELD attrname=\"TIPO\" fieldtype=\"string\" "
      "WIDTH=\"1\"/><FIELD attrname=\"STATUS\" fieldtype=\"string\" WIDTH=\"3\"/><FIELD attrname=\"DESCRICAO\" "
      "fieldtype=\"string\" WIDTH=\"100\"/></FIELDS><PARAMS DEFAULT_ORDER=\"1\" LCID=\"1046\"/></METADATA><ROWDATA>"
      "<ROW RowState=\"4\" CHAVE_NFE=\"" + K1 + "\" TIPO=\"E\" STATUS=\"100\" DESCRICAO=\"Autorizado o uso da NF-e\"/>"
      "<ROW RowState=\"4\" CHAVE_NFE=\"" + K2 + "0000\" TIPO=\"C\" STATUS=\"100\"/></ROWDATA></DATAPACKET>");
  TRegistroEnviados registro;
  registro.Preparar(work, arquivo);
  EXPECT_EQ(registro.Quantidade(), 2u);
  // This row's key is written in full, so it loads exactly as K1.
  EXPECT_EQ(registro.Entrada(K1, "E"), (TEntradaEnviada{K1, "E", "100", "Autorizado o uso da NF-e"}));
  // The file stores K2 followed by "0000", which is 48 characters. It is found under K2 alone, so
  // the value is cut to the 44-character width of its column. The row has no DESCRICAO attribute,
  // and that loads as an empty description.
  EXPECT_EQ(registro.Entrada(K2, "C"), (TEntradaEnviada{K2, "C", "100", ""}));
}

TEST_F(RegistroArquivo, AnUnreadableRegisterFailsTheSetUpAndStaysAsItWas) {
  // Declares all four columns with no types or widths. This lets each case below fail only because
  // of what it leaves out or adds.
  const std::string campos =
      "<METADATA><FIELDS><FIELD attrname=\"CHAVE_NFE\"/><FIELD attrname=\"TIPO\"/><FIELD attrname=\"STATUS\"/>"
      "<FIELD attrname=\"DESCRICAO\"/></FIELDS><PARAMS/></METADATA>";
  struct Caso {
    const char* nome;
    std::string conteudo;
    std::string motivo;
  } casos[] = {
      {"empty file", "", "XML inválido"},
      {"cut off mid-write", "<DATAPACKET Version=\"2.0\">" + campos + "<ROWDATA><ROW CHAVE_NFE=\"" + K1, "XML inválido"},
      {"another document", "<Selecao><Origem/></Selecao>", "o elemento raiz é Selecao, e não DATAPACKET"},
      {"no metadata", "<DATAPACKET Version=\"2.0\"><ROWDATA/></DATAPACKET>", "falta o elemento METADATA/FIELDS"},
      {"a column missing",
       "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"CHAVE_NFE\"/></FIELDS></METADATA><ROWDATA/></DATAPACKET>",
       "a coluna TIPO não está declarada em FIELDS"},
      {"no rows element", "<DATAPACKET>" + campos + "</DATAPACKET>", "falta o elemento ROWDATA"},
      {"entities that expand without bound",
       "<!DOCTYPE DATAPACKET [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
       "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><DATAPACKET>" + campos +
           "<ROWDATA><ROW CHAVE_NFE=\"&c;\"/></ROWDATA></DATAPACKET>",
       "declaração DOCTYPE não é aceita"},
      {"an external entity",
       "<!DOCTYPE DATAPACKET [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><DATAPACKET>" + campos +
           "<ROWDATA><ROW DESCRICAO=\"&x;\"/></ROWDATA></DATAPACKET>",
       "declaração DOCTYPE não é aceita"},
  };
  std::filesystem::create_directories(work);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    kiv::teste::EscreverArquivo(arquivo, c.conteudo);
    TRegistroEnviados registro;
    const std::string mensagem = MensagemDe(registro, work, arquivo);
    // Every failure message starts with the same prefix naming the file, and then contains the
    // reason specific to its case.
    EXPECT_EQ(mensagem.rfind("Registro de enviados " + arquivo + " não pode ser carregado: ", 0), 0u) << mensagem;
    EXPECT_NE(mensagem.find(c.motivo), std::string::npos) << mensagem;
    // A register that failed to load is not open. Registrar and Fechar are still allowed on it,
    // but must leave the file byte for byte as it was.
    EXPECT_FALSE(registro.Aberto());
    registro.Registrar(K1, "E", "100", "ok");
    registro.Fechar();
    EXPECT_EQ(LerArquivo(arquivo), c.conteudo) << "a register that did not load must not be overwritten";
  }

  // A directory at the register's path makes the failure reason the system's own error text.
  std::filesystem::remove(arquivo);
  std::filesystem::create_directory(arquivo);
  TRegistroEnviados registro;
  const std::string mensagem = MensagemDe(registro, work, arquivo);
  EXPECT_EQ(mensagem, "Registro de enviados " + arquivo + " não pode ser carregado: Is a directory");
}

TEST_F(RegistroArquivo, AWorkFolderThatCannotBeWrittenFailsTheSetUp) {
  // Tests run as root, whom permissions do not stop: a regular file in the way does.
  kiv::teste::EscreverArquivo(pasta / "jobs", "a file, not a folder");
  // A regular file named jobs sits where a folder is needed. Creating the path therefore fails at
  // that component, and the message names pasta/jobs rather than the full Work path.
  const std::string workBloqueado = pasta / "jobs/vw/Work";
  TRegistroEnviados registro;
  const std::string mensagem = MensagemDe(registro, workBloqueado, workBloqueado + "/NfeEnvVW_20120315.xml");
  EXPECT_EQ(mensagem, "Pasta de trabalho " + workBloqueado + " não pode ser usada: " + (pasta / "jobs") +
                          ": Not a directory");
  EXPECT_FALSE(registro.Aberto());

  // Missing parents are created; the probe file is gone again, the lock file stays.
  const std::string fundo = pasta / "a/b/c/Work";
  // The same object, after its failed set-up, can still be prepared on a new path.
  registro.Preparar(fundo, fundo + "/NfeEnvVW_20120315.xml");
  std::vector<std::string> nomes;
  for (const auto& item : std::filesystem::directory_iterator(fundo)) nomes.push_back(item.path().filename());
  // Only the lock file is left in the new folder. No register file exists yet because nothing has
  // been saved.
  EXPECT_EQ(nomes, std::vector<std::string>{"NfeEnvVW.lock"});
}

TEST_F(RegistroArquivo, AcceptancesReachTheJournalAtOnceAndTheFileWithinASecond) {
  // What the next run loads: the register and its journal.
  const auto carregado = [this] {
    TRegistroEnviados leitor;
    leitor.Preparar(work, arquivo);
    std::vector<bool> r = {leitor.Localizar(K1, "E"), leitor.Localizar(K1, "C"), leitor.Localizar(K2, "E")};
    return r;
  };
  // The register file alone, loaded elsewhere.
  const auto soArquivo = [this] {
    kiv::teste::PastaTemporaria outra;
    std::filesystem::copy_file(arquivo, outra / "NfeEnvVW_20120315.xml");
    TRegistroEnviados leitor;
    leitor.Preparar(outra.Caminho(), outra / "NfeEnvVW_20120315.xml");
    std::vector<bool> r = {leitor.Localizar(K1, "E"), leitor.Localizar(K1, "C"), leitor.Localizar(K2, "E")};
    return r;
  };
  TRegistroEnviados registro;
  registro.Preparar(work, arquivo);
  registro.Registrar(K1, "E", "100", "ok");  // the first one is written at once
  EXPECT_EQ(soArquivo(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(carregado(), (std::vector<bool>{true, false, false}));
  // This call comes less than a second after the first write. Only the journal records it, so the
  // file copy still shows only K1/E.
  registro.Registrar(K1, "C", "100", "ok");  // within the second: in the journal, the file waits
  EXPECT_EQ(soArquivo(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(carregado(), (std::vector<bool>{true, true, false})) << "an acceptance waits in memory";
  // Waiting 1100 ms moves past the one-second window. The next Registrar then writes the file,
  // including the entry that was waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  registro.Registrar(K2, "E", "100", "ok");
  EXPECT_EQ(soArquivo(), (std::vector<bool>{true, true, true}));
  registro.Fechar();
  // DiarioDoRegistro derives the journal's path from the register's path. Fechar must remove the
  // journal.
  EXPECT_FALSE(kiv::teste::Existe(kiv::run::DiarioDoRegistro(arquivo))) << "the journal outlived the run";
  EXPECT_EQ(carregado(), (std::vector<bool>{true, true, true}));
}

// What a killed run leaves (the register of its last write and the journal after it) loads whole
// into the next run; a last record the crash cut short, or a line that is no record, is left out.
TEST_F(RegistroArquivo, TheNextLoadTakesInTheJournalOfAKilledRunButNotItsTornLastRecord) {
  // A separate folder holds what a killed run leaves behind, while the original register is still
  // open in its own folder.
  kiv::teste::PastaTemporaria morta;
  const std::string copia = morta / "NfeEnvVW_20120315.xml";
  {
    TRegistroEnviados registro;
    registro.Preparar(work, arquivo, {.reservarPasta = true, .desistir = {}});
    registro.Registrar(K1, "E", "100", "ok");
    registro.Registrar(K1, "C", "100", "tab\there, line\nbreak, back\\slash");
    registro.Registrar(K2, "E", "100", "ok");
    // The files as a kill -9 would leave them now.
    std::filesystem::copy_file(arquivo, copia);
    std::string diario = LerArquivo(kiv::run::DiarioDoRegistro(arquivo));
    // Adds a line with no tab-separated fields, then a record with no final newline, as a torn
    // last write would leave it. Both must be ignored.
    diario += "nonsense without its fields\n";
    diario += "35120312345678000190550010000012361000012346\tE\t100\tcut";
    kiv::teste::EscreverArquivo(kiv::run::DiarioDoRegistro(copia), diario);
  }
  {
    TRegistroEnviados proxima;
    proxima.Preparar(morta.Caminho(), copia, {.reservarPasta = true, .desistir = {}});
    EXPECT_TRUE(proxima.Localizar(K1, "E"));
    EXPECT_TRUE(proxima.Localizar(K2, "E"));
    const auto cancelamento = proxima.Entrada(K1, "C");
    ASSERT_TRUE(cancelamento);
    // The journal stores records as tab-separated lines, yet a tab, a newline and a backslash
    // inside a field still come back unchanged.
    EXPECT_EQ(cancelamento->descricao, "tab\there, line\nbreak, back\\slash");
    EXPECT_FALSE(proxima.Localizar("35120312345678000190550010000012361000012346", "E"));
    // Three entries are counted: K1/E, K1/C and K2/E. Neither appended line adds one.
    EXPECT_EQ(proxima.Quantidade(), 3u);
    proxima.Fechar();
  }
  // The run that took the journal in wrote it into the register and let it go.
  EXPECT_FALSE(kiv::teste::Existe(kiv::run::DiarioDoRegistro(copia)));
  // The journal is gone by this point. All 3 entries loading from the register alone shows the
  // previous run saved the journal's contents into the file.
  TRegistroEnviados leitor;
  leitor.Preparar(morta.Caminho(), copia);
  EXPECT_EQ(leitor.Quantidade(), 3u);
}

// Two writers of one register each keep the other's entries: a save writes the union of the
// file and its own table.
TEST_F(RegistroArquivo, ASaveKeepsTheEntriesAnotherWriterSavedMeanwhile) {
  // Both writers load the register before either one writes. The second writer's table therefore
  // never contains K1/E, and its save must merge in what it finds on disk.
  TRegistroEnviados primeiro, segundo;
  primeiro.Preparar(work, arquivo);
  segundo.Preparar(work, arquivo);
  primeiro.Registrar(K1, "E", "100", "ok");
  primeiro.Fechar();
  segundo.Registrar(K2, "E", "100", "ok");
  segundo.Fechar();
  TRegistroEnviados leitor;
  leitor.Preparar(work, arquivo);
  EXPECT_TRUE(leitor.Localizar(K1, "E")) << "the second writer dropped the first one's entry";
  EXPECT_TRUE(leitor.Localizar(K2, "E"));
}

}  // namespace
