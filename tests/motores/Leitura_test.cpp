// One table of column cases read on every engine: each value whole and as a dataset shows it,
// under a comma and under a point process locale alike.
#include <gtest/gtest.h>

#include "Motores.h"
#include "db/ErroBanco.h"
#include "support/Localidade.h"

namespace kiv::motores {
namespace {

const std::string kAcentos = "Ação Ótima — São Paulo, çãõéü € 𝄞 😀";

// A sample invoice grown past 2 MB by a comment of accented and 4-byte characters.
std::string DocumentoGrande() {
  std::string doc = teste::LerArquivo(teste::Fixture("nfeProc-4.00-indented.xml"));
  std::string obs = "<!-- ";
  while (obs.size() < 2 * 1024 * 1024) obs += kAcentos + " ";
  doc.insert(doc.rfind("</"), obs + "-->");
  return doc;
}

// `n` characters of text a single-byte character set holds, accents included.
std::string TextoLongo(size_t n) {
  const std::string pedaco = "Peça de reposição nº 42, açúcar; ";
  std::string s;
  size_t caracteres = 0;
  while (caracteres < n) {
    for (size_t i = 0; i < pedaco.size() && caracteres < n;) {
      const size_t t = TamanhoUtf8(static_cast<unsigned char>(pedaco[i]));
      s.append(pedaco, i, t);
      i += t;
      ++caracteres;
    }
  }
  return s;
}

// The longest VARCHAR each engine takes, in characters of a single-byte character set where the
// engine has one (PostgreSQL's limit counts characters in any encoding).
size_t LimiteVarchar(Familia f) { return f == Familia::Postgres ? 10485760 : 32765; }

const std::vector<Coluna> kColunas = {
    {"INTEIRO", "INTEGER", "INTEGER", "INTEGER"},
    {"GRANDE", "BIGINT", "BIGINT", "BIGINT"},
    {"ESCALADO", "NUMERIC(15,2)", "NUMERIC(15,2)", "NUMERIC(15,2)"},
    {"DUPLO", "DOUBLE PRECISION", "DOUBLE", "DOUBLE PRECISION"},
    {"SIMPLES", "FLOAT", "REAL", "REAL"},
    {"DIA", "DATE", "DATE", "DATE"},
    {"HORA", "TIME", "TIME", "TIME"},
    {"MOMENTO", "TIMESTAMP", "TIMESTAMP", "TIMESTAMP"},
    {"TEXTO", "VARCHAR(60) CHARACTER SET UTF8", "VARCHAR(60)", "VARCHAR(60)"},
    {"FIXO", "CHAR(5) CHARACTER SET WIN1252", "CHAR(5)", "CHAR(5)"},
    {"DOCUMENTO", "BLOB SUB_TYPE TEXT CHARACTER SET UTF8", "TEXT", "TEXT"},
    {"LONGO", "VARCHAR(32765) CHARACTER SET WIN1252", "VARCHAR(32765)", "VARCHAR(10485760)"},
};

// One row per case: the case's column holds the value, every other column is NULL.
struct Caso {
  std::string coluna;
  std::optional<std::string> valor;
  std::string esperado;
  std::optional<std::string> esperadoSqlite;  // where SQLite's typeless storage shows otherwise
};

std::vector<Caso> Casos(Familia f) {
  const std::string longo = TextoLongo(LimiteVarchar(f));
  const std::string documento = DocumentoGrande();
  return {
      {"INTEIRO", "42", "42", {}},
      {"INTEIRO", "-7", "-7", {}},
      {"GRANDE", "9007199254740993", "9007199254740993", {}},
      {"ESCALADO", "1234.50", "1234,5", {}},
      {"ESCALADO", "-0.05", "-0,05", {}},
      {"ESCALADO", "12", "12", {}},
      {"DUPLO", "0.5", "0,5", {}},
      {"DUPLO", "-0.25", "-0,25", {}},
      {"DUPLO", "1e-5", "0,00001", {}},
      {"DUPLO", "1e20", "1E20", {}},
      {"SIMPLES", "0.1", "0,1", {}},
      {"DIA", "2012-03-05", "05/03/2012", {}},
      {"HORA", "08:09:10", "08:09:10", {}},
      {"MOMENTO", "2012-03-15 14:30:05", "15/03/2012 14:30:05", {}},
      {"MOMENTO", "2012-03-15 00:00:00", "15/03/2012", {}},
      {"TEXTO", kAcentos.substr(0, 40), kAcentos.substr(0, 40), {}},
      {"TEXTO", "", "", {}},
      {"FIXO", "Ação", "Ação ", "Ação"},
      {"DOCUMENTO", documento, documento, {}},
      {"LONGO", longo, longo, {}},
      {"INTEIRO", std::nullopt, "", {}},  // a row of NULLs only
  };
}

class Leitura : public ::testing::TestWithParam<Fabrica> {};

TEST_P(Leitura, EveryColumnReadsWholeAsADatasetShowsIt) {
  teste::PastaTemporaria pasta;
  auto motor = GetParam().criar(pasta);
  const Familia familia = motor->Tipo();
  const std::vector<Caso> casos = Casos(familia);
  std::vector<Valores> linhas;
  for (size_t i = 0; i < casos.size(); ++i) {
    Valores l(kColunas.size() + 1);
    l[0] = std::to_string(i + 1);
    for (size_t c = 0; c < kColunas.size(); ++c)
      if (kColunas[c].nome == casos[i].coluna) l[c + 1] = casos[i].valor;
    linhas.push_back(std::move(l));
  }
  motor->Criar("VALORES", kColunas, linhas);
  auto sessao = motor->Abrir();

  for (const char* locale : teste::kLocalesDoProcesso) {
    SCOPED_TRACE(locale);
    teste::LocaleDoProcesso processo(locale);
    teste::AmbienteFixo ambiente(teste::Marco2012(), teste::RegionalBrasil());
    db::Conjunto c = sessao->Consultar("SELECT * FROM VALORES ORDER BY ID");
    ASSERT_EQ(c.ContaRegistros(), casos.size());
    ASSERT_EQ(c.Campos().size(), kColunas.size() + 1);
    size_t i = 0;
    for (c.Primeiro(); !c.Eof(); c.Proximo(), ++i) {
      const Caso& caso = casos[i];
      for (const Coluna& coluna : kColunas) {
        std::string esperado;
        if (coluna.nome == caso.coluna)
          esperado = familia == Familia::Sqlite && caso.esperadoSqlite ? *caso.esperadoSqlite : caso.esperado;
        const std::string lido = c.Campo(coluna.nome);
        // Only the start of a long value is shown.
        EXPECT_TRUE(lido == esperado) << coluna.nome << " of case " << i + 1 << ": " << lido.size() << " bytes, not "
                                      << esperado.size() << ": " << lido.substr(0, 100);
      }
    }
  }
}

TEST_P(Leitura, FieldsAreFoundInAnyLetterCaseAndAMissingOneIsNamed) {
  teste::PastaTemporaria pasta;
  auto motor = GetParam().criar(pasta);
  motor->Criar("NOMES", {{"Valor_Misto", "INTEGER", "INTEGER", "INTEGER"}}, {{"1", "7"}});
  auto sessao = motor->Abrir();
  db::Conjunto c = sessao->Consultar("SELECT ID, Valor_Misto FROM NOMES");
  ASSERT_EQ(c.ContaRegistros(), 1u);
  c.Primeiro();
  for (const char* nome : {"VALOR_MISTO", "valor_misto", "Valor_Misto", "vAlOr_MiStO"}) EXPECT_EQ(c.Campo(nome), "7") << nome;
  try {
    c.Campo("NFE_PROT");
    FAIL() << "a missing field must fail";
  } catch (const db::ErroBanco& e) {
    EXPECT_NE(std::string(e.what()).find("NFE_PROT"), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Motores, Leitura, ::testing::ValuesIn(Motores()),
                         [](const auto& info) { return std::string(info.param.nome); });

}  // namespace
}  // namespace kiv::motores
