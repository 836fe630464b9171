// The ODBC driver against SQLite's ODBC driver (registered as "SQLite3"), reached through the same
// session code that serves SQL SERVER, INFORMIX and ORACLE: long texts, the statements a
// connection runs first, and the session factory.
#include <gtest/gtest.h>

#include "comum/Texto.h"
#include "db/ErroBanco.h"
#include "db/KIVConexao.h"
#include "db/SessaoOdbc.h"
#include "support/Ambiente.h"

namespace {

using kiv::db::AbrirSessaoOdbc;
using kiv::teste::PastaTemporaria;

class SqliteOdbc : public ::testing::Test {
 protected:
  void SetUp() override {
    sessao_ = AbrirSessaoOdbc(Cadeia(), {});
    sessao_->Executar("CREATE TABLE NFE (ID INTEGER, XML TEXT, OBS VARCHAR(20))");
  }
  void TearDown() override { kiv::db::DefinirFabricaSessao(nullptr); }

  std::string Cadeia() const { return "DRIVER=SQLite3;Database=" + pasta_ / "nfe.db"; }

  PastaTemporaria pasta_;
  std::unique_ptr<kiv::db::Sessao> sessao_;
};

TEST_F(SqliteOdbc, ReadsLongTextWholeInChunksWithItsAccents) {
  // Larger than any single read, with multi-byte characters astride every chunk boundary.
  std::string doc = kiv::teste::LerArquivo(kiv::teste::Fixture("nfeProc-3.10-indented.xml"));
  std::string obs;
  while (obs.size() < 2 * 1024 * 1024) obs += "ç€𝄞ação ";
  doc.insert(doc.rfind("</"), "<!-- " + obs + "-->");
  const std::string pequeno = kiv::teste::LerArquivo(kiv::teste::Fixture("procEventoNFe-110111-cancel.xml"));
  sessao_->Executar("INSERT INTO NFE (ID, XML, OBS) VALUES (1, " + kiv::Aspas(doc) + ", 'São Paulo')");
  sessao_->Executar("INSERT INTO NFE (ID, XML) VALUES (2, " + kiv::Aspas(pequeno) + ")");
  sessao_->Executar("INSERT INTO NFE (ID, XML) VALUES (3, '')");

  auto c = sessao_->Consultar("SELECT ID, XML, OBS FROM NFE ORDER BY ID");
  ASSERT_EQ(c.ContaRegistros(), 3u);
  c.Primeiro();
  const std::string lido = c.Campo("xml");
  ASSERT_EQ(lido.size(), doc.size());
  EXPECT_TRUE(lido == doc);
  EXPECT_EQ(c.Campo("OBS"), "São Paulo");
  c.Proximo();
  EXPECT_EQ(c.Campo("Xml"), pequeno);
  EXPECT_EQ(c.Campo("OBS"), "") << "NULL reads as empty text";
  c.Proximo();
  EXPECT_EQ(c.Campo("XML"), "");
}

// Numbers, dates, NULLs and field names are read by the engine table of tests/motores, on this
// driver among others.

TEST_F(SqliteOdbc, RunsTheConnectionsFirstStatementsOnItBeforeAnythingElse) {
  kiv::db::OpcoesOdbc opcoes;
  // A temporary table lives only on the connection that made it.
  opcoes.comandosIniciais = {"CREATE TEMP TABLE SESSAO (X INTEGER)", "INSERT INTO SESSAO VALUES (7)"};
  auto sessao = AbrirSessaoOdbc(Cadeia(), opcoes);
  auto c = sessao->Consultar("SELECT X FROM SESSAO");
  ASSERT_EQ(c.ContaRegistros(), 1u);
  c.Primeiro();
  EXPECT_EQ(c.Campo("X"), "7");
  opcoes.comandosIniciais = {"SET NADA TO 1"};
  EXPECT_THROW(AbrirSessaoOdbc(Cadeia(), opcoes), kiv::db::ErroBanco) << "a refused statement fails the connection";
}

TEST_F(SqliteOdbc, ServesATBDThroughTheSessionFactory) {
  sessao_->Executar("INSERT INTO NFE (ID, XML) VALUES (1, '<NFe/>')");
  const std::string cadeia = Cadeia();
  kiv::db::DefinirFabricaSessao([cadeia](const kiv::db::TConexao& conexao) {
    EXPECT_EQ(conexao.DriverName, "DevartOracle");
    return AbrirSessaoOdbc(cadeia, kiv::db::OpcoesOdbcDe(conexao));
  });
  kiv::db::TBD bd;
  bd.SetTipo("oracle");
  ASSERT_TRUE(bd.Abrir()) << bd.MensagemErro();
  auto c = bd.Conexao().SessaoAberta().Consultar("SELECT XML FROM NFE");
  ASSERT_EQ(c.ContaRegistros(), 1u);
  EXPECT_EQ(c.Campo("XML"), "<NFe/>");
  try {
    bd.Conexao().SessaoAberta().Consultar("SELECT NADA FROM NFE");
    FAIL() << "the command must fail";
  } catch (const kiv::db::ErroBanco& e) {
    EXPECT_NE(std::string(e.what()).find("SQLSTATE"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("NADA"), std::string::npos) << e.what();
  }
}

}  // namespace
