// The Firebird driver against an embedded database file the test makes: whole documents of any
// size, and text in every character set. Numbers, dates and NULLs are read by the engine table of
// tests/motores, on Firebird embedded and on a Firebird server among others.
#include <gtest/gtest.h>

#include <filesystem>

#include "db/ErroBanco.h"
#include "db/KIVConexao.h"
#include "platform/PaginaCodigo.h"
#include "platform/Sinais.h"
#include "support/Ambiente.h"
#include "support/BancoFirebird.h"

namespace {

using kiv::teste::BancoFirebird;
using kiv::teste::PastaTemporaria;

const char* const kFixtures[] = {
    "nfeProc-2.00-compact.xml",
    "nfeProc-3.10-indented.xml",
    "nfeProc-4.00-indented-inherited-ns.xml",
    "nfeProc-4.00-indented.xml",
    "procEventoNFe-110111-cancel.xml",
};

const std::string kAcentos = "Ação Ótima — São Paulo, çãõéü";

// A fixture grown past 2 MB by an accented observation before its last closing tag.
std::string DocumentoGrande() {
  std::string doc = kiv::teste::LerArquivo(kiv::teste::Fixture("nfeProc-4.00-indented.xml"));
  std::string obs = "<!-- ";
  while (obs.size() < 2 * 1024 * 1024) obs += kAcentos + " ";
  obs += "-->";
  doc.insert(doc.rfind("</"), obs);
  return doc;
}

kiv::db::Conjunto Selecionar(kiv::db::TBD& bd, const std::string& sql) {
  return bd.Conexao().SessaoAberta().Consultar(sql);
}

class BancoFirebirdTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    banco_ = std::make_unique<BancoFirebird>(pasta_ / "nfe.fdb");
    banco_->Executar(
        "CREATE TABLE NFE (ID INTEGER NOT NULL PRIMARY KEY, "
        "XML BLOB SUB_TYPE TEXT CHARACTER SET UTF8, "
        "XML_WIN BLOB SUB_TYPE TEXT CHARACTER SET WIN1252, "
        "XML_NONE BLOB SUB_TYPE TEXT CHARACTER SET NONE, "
        "TEXTO_WIN VARCHAR(60) CHARACTER SET WIN1252, "
        "TEXTO_UTF VARCHAR(60) CHARACTER SET UTF8, "
        "TEXTO_NONE VARCHAR(60) CHARACTER SET NONE)");
  }

  // A TBD opened on the test's database, as a FIREBIRD job opens it.
  std::unique_ptr<kiv::db::TBD> Abrir() {
    banco_->Desligar();
    auto bd = std::make_unique<kiv::db::TBD>();
    bd->SetTipo("Firebird");
    bd->SetHost("ignored-host");
    bd->SetDataBase(banco_->Caminho());
    bd->SetUserName("SYSDBA");
    bd->SetPasswd("masterkey");
    EXPECT_TRUE(bd->Abrir()) << bd->MensagemErro();
    return bd;
  }

  PastaTemporaria pasta_;
  std::unique_ptr<BancoFirebird> banco_;
};

TEST_F(BancoFirebirdTeste, ReadsEveryDocumentWholeAndByteForByte) {
  std::vector<std::string> documentos;
  for (const char* nome : kFixtures) documentos.push_back(kiv::teste::LerArquivo(kiv::teste::Fixture(nome)));
  documentos.push_back(DocumentoGrande());
  std::vector<BancoFirebird::Valores> linhas;
  for (size_t i = 0; i < documentos.size(); ++i) {
    const std::string& d = documentos[i];
    linhas.push_back({std::to_string(i + 1), d, d, kiv::plataforma::ParaAnsi(d), std::nullopt, std::nullopt,
                      std::nullopt});
  }
  banco_->Inserir("NFE", {"ID", "XML", "XML_WIN", "XML_NONE", "TEXTO_WIN", "TEXTO_UTF", "TEXTO_NONE"}, linhas);

  auto bd = Abrir();
  auto conjunto = Selecionar(*bd, "SELECT ID, XML, XML_WIN, XML_NONE FROM NFE ORDER BY ID");
  ASSERT_EQ(conjunto.ContaRegistros(), documentos.size());
  size_t i = 0;
  for (conjunto.Primeiro(); !conjunto.Eof(); conjunto.Proximo(), ++i) {
    EXPECT_EQ(conjunto.Campo("id"), std::to_string(i + 1));
    // Whole and intact: sizes first, so a mismatch does not print megabytes.
    for (const char* campo : {"XML", "xml_win", "Xml_None"}) {
      const std::string lido = conjunto.Campo(campo);
      ASSERT_EQ(lido.size(), documentos[i].size()) << campo << " of row " << i + 1;
      EXPECT_TRUE(lido == documentos[i]) << campo << " of row " << i + 1;
    }
  }
  EXPECT_GT(documentos.back().size(), 2u * 1024 * 1024);
}

TEST_F(BancoFirebirdTeste, ReadsAccentsOfEveryCharacterSetAsUtf8AndNullAsEmpty) {
  // The NONE column holds what a legacy Windows program stored: Windows-1252 bytes. A second row
  // holds UTF-8 bytes there, which stay as they are.
  banco_->Inserir("NFE", {"ID", "TEXTO_WIN", "TEXTO_UTF", "TEXTO_NONE", "XML_NONE"},
                  {{"1", kAcentos, kAcentos, kiv::plataforma::ParaAnsi(kAcentos), kiv::plataforma::ParaAnsi(kAcentos)},
                   {"2", std::nullopt, std::nullopt, kAcentos, kAcentos},
                   {"3", std::nullopt, std::nullopt, std::nullopt, std::nullopt}});
  auto bd = Abrir();
  auto c = Selecionar(*bd, "SELECT TEXTO_WIN, TEXTO_UTF, TEXTO_NONE, XML_NONE, XML FROM NFE ORDER BY ID");
  ASSERT_EQ(c.ContaRegistros(), 3u);
  c.Primeiro();
  EXPECT_EQ(c.Campo("TEXTO_WIN"), kAcentos);
  EXPECT_EQ(c.Campo("TEXTO_UTF"), kAcentos);
  EXPECT_EQ(c.Campo("TEXTO_NONE"), kAcentos);
  EXPECT_EQ(c.Campo("XML_NONE"), kAcentos);
  EXPECT_EQ(c.Campo("XML"), "");
  c.Proximo();
  EXPECT_EQ(c.Campo("TEXTO_NONE"), kAcentos);
  EXPECT_EQ(c.Campo("XML_NONE"), kAcentos);
  c.Proximo();
  for (const char* campo : {"TEXTO_WIN", "TEXTO_UTF", "TEXTO_NONE", "XML_NONE", "XML"}) EXPECT_EQ(c.Campo(campo), "");
}

// Columns of character sets whose bytes mean something else in Windows-1252: each is read in its
// own set, on a job's connection, which has no Unicode character set.
TEST_F(BancoFirebirdTeste, ReadsEachColumnInItsOwnCharacterSet) {
  const std::string cirilico = "Привет, мир", europeu = "Żółć łódź", dos = "Ação Ótima çãõ";
  banco_->Executar(
      "CREATE TABLE CONJUNTOS (ID INTEGER, CIR VARCHAR(20) CHARACTER SET WIN1251, "
      "CIR_TEXTO BLOB SUB_TYPE TEXT CHARACTER SET WIN1251, EUR CHAR(12) CHARACTER SET ISO8859_2, "
      "DOS BLOB SUB_TYPE TEXT CHARACTER SET DOS850, DOS_CURTO VARCHAR(20) CHARACTER SET DOS850, "
      "FIXO_UTF CHAR(5) CHARACTER SET UTF8, FIXO_NONE CHAR(4) CHARACTER SET NONE, PEQUENO SMALLINT, "
      "ATIVO BOOLEAN)");
  banco_->Inserir("CONJUNTOS", {"ID", "CIR", "CIR_TEXTO", "EUR", "DOS", "DOS_CURTO", "FIXO_UTF", "FIXO_NONE", "PEQUENO", "ATIVO"},
                  {{"1", cirilico, cirilico, europeu, dos, dos, "ção", "AB", "-7", "TRUE"}});
  auto bd = Abrir();
  auto c = Selecionar(*bd, "SELECT * FROM CONJUNTOS");
  ASSERT_EQ(c.ContaRegistros(), 1u);
  c.Primeiro();
  const std::pair<const char*, std::string> esperado[] = {
      {"CIR", cirilico},     {"CIR_TEXTO", cirilico}, {"EUR", europeu + "   "},
      {"DOS", dos},          {"DOS_CURTO", dos},       {"FIXO_UTF", "ção  "},
      {"FIXO_NONE", "AB  "}, {"PEQUENO", "-7"},        {"ATIVO", "True"},
  };
  for (const auto& [campo, valor] : esperado) EXPECT_EQ(c.Campo(campo), valor) << campo;
}

TEST_F(BancoFirebirdTeste, TellsAnEmptyResultApartAndNamesAMissingField) {
  auto bd = Abrir();
  auto c = Selecionar(*bd, "SELECT ID, XML FROM NFE");
  EXPECT_TRUE(c.Vazio());
  EXPECT_EQ(c.Campos(), (std::vector<std::string>{"ID", "XML"}));
  try {
    c.Campo("NFE_PROT");
    FAIL() << "a missing field must fail";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("NFE_PROT"), std::string::npos) << e.what();
  }
}

TEST_F(BancoFirebirdTeste, ReportsAFailingCommandInTheClientsWords) {
  auto bd = Abrir();
  try {
    Selecionar(*bd, "SELECT NO_SUCH_COLUMN FROM NFE");
    FAIL() << "the command must fail";
  } catch (const kiv::db::ErroBanco& e) {
    EXPECT_NE(std::string(e.what()).find("NO_SUCH_COLUMN"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("SQLSTATE"), std::string::npos) << e.what();
  }
}

}  // namespace

namespace {

// The engine puts handlers of its own in place for the stop signals at its first attach in a
// process (each test runs in a process of its own); a run's handlers are back once it returns.
TEST(FirebirdSinais, ARunsStopHandlersAreBackAfterTheEnginesFirstAttach) {
  const kiv::plataforma::SinaisDeParada parada;
  ASSERT_TRUE(kiv::plataforma::SinaisDeParada::Instalados());
  kiv::teste::PastaTemporaria pasta;
  kiv::teste::BancoFirebird banco(pasta / "sinais.fdb");
  EXPECT_TRUE(kiv::plataforma::SinaisDeParada::Instalados()) << "the engine kept the stop signals for itself";
  banco.Desligar();
}

}  // namespace
