#pragma once
// The engines the package's reading is proven on: Firebird embedded, a Firebird server, SQLite
// through its ODBC driver, and PostgreSQL through psqlODBC in its ANSI and its Unicode variant.
// Each one makes the same test tables in its own dialect and opens the session the package reads
// through. The servers are the tests' own, started once per test program at their first use and
// stopped at its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comum/Texto.h"
#include "db/KIVConexao.h"
#include "db/SessaoFirebird.h"
#include "db/SessaoOdbc.h"
#include "platform/PaginaCodigo.h"
#include "support/Ambiente.h"
#include "support/ServidorFirebird.h"
#include "support/ServidorPostgres.h"
#include "support/SessaoFirebirdTeste.h"

namespace kiv::motores {

// The servers of this test program, started at their first use; the environment stops them when
// the program ends, whether its tests passed or not.
class Servidores : public ::testing::Environment {
 public:
  static teste::ServidorFirebird& Firebird() {
    if (!firebird_) firebird_ = std::make_unique<teste::ServidorFirebird>();
    return *firebird_;
  }
  static teste::ServidorPostgres& Postgres() {
    if (!postgres_) postgres_ = std::make_unique<teste::ServidorPostgres>();
    return *postgres_;
  }
  void TearDown() override {
    firebird_.reset();
    postgres_.reset();
  }

 private:
  static inline std::unique_ptr<teste::ServidorFirebird> firebird_;
  static inline std::unique_ptr<teste::ServidorPostgres> postgres_;
};

inline ::testing::Environment* const kServidores = ::testing::AddGlobalTestEnvironment(new Servidores);

enum class Familia { Firebird, Sqlite, Postgres };

using Valores = std::vector<std::optional<std::string>>;  // text as UTF-8; std::nullopt is NULL

// A column of a test table: its name and its type in each dialect.
struct Coluna {
  std::string nome;
  std::string firebird, sqlite, postgres;
  const std::string& Tipo(Familia f) const {
    return f == Familia::Firebird ? firebird : f == Familia::Sqlite ? sqlite : postgres;
  }
};

class Motor {
 public:
  virtual ~Motor() = default;
  virtual Familia Tipo() const = 0;
  // Makes the table `tabela` anew (ID INTEGER first, then the columns) and fills it with `linhas`
  // (the ID first in each).
  virtual void Criar(const std::string& tabela, const std::vector<Coluna>& colunas,
                     const std::vector<Valores>& linhas) = 0;
  // A new session that reads as the package reads from this engine.
  virtual std::unique_ptr<db::Sessao> Abrir() = 0;
};

inline std::string DDL(const std::string& tabela, const std::vector<Coluna>& colunas, Familia f) {
  std::string sql = "CREATE TABLE " + tabela + " (ID INTEGER";
  for (const auto& c : colunas) sql += ", " + c.nome + " " + c.Tipo(f);
  return sql + ")";
}

// Firebird: the table is filled on a connection without a Unicode character set, so each text
// goes in as the bytes of its column's own set (Windows-1252 where the column says WIN1252); it
// is read through a FIREBIRD job's connection object.
class MotorFirebird : public Motor {
 public:
  // `endereco`: a file path (embedded) or a server address; the file must not exist yet.
  MotorFirebird(std::string endereco, std::string senha) : endereco_(std::move(endereco)), senha_(std::move(senha)) {
    db::ParametrosFirebird p;
    p.banco = endereco_;
    p.usuario = "SYSDBA";
    p.senha = senha_;
    p.conjuntoCaracteres = "NONE";
    sessao_ = teste::CriarBancoFirebird(p, "NONE");
  }
  Familia Tipo() const override { return Familia::Firebird; }
  void Criar(const std::string& tabela, const std::vector<Coluna>& colunas,
             const std::vector<Valores>& linhas) override {
    sessao_->Executar(DDL(tabela, colunas, Tipo()));
    std::string nomes = "ID", marcas = "?";
    for (const auto& c : colunas) {
      nomes += ", " + c.nome;
      marcas += ", ?";
    }
    std::vector<Valores> bytes = linhas;
    for (auto& l : bytes)
      for (size_t i = 0; i < colunas.size(); ++i)
        if (l[i + 1] && colunas[i].firebird.find("WIN1252") != std::string::npos)
          l[i + 1] = plataforma::ParaAnsi(*l[i + 1]);
    teste::ExecutarLoteFirebird(*sessao_, "INSERT INTO " + tabela + " (" + nomes + ") VALUES (" + marcas + ")", bytes);
  }
  std::unique_ptr<db::Sessao> Abrir() override {
    auto conexao = db::TBD::CriarConexaoFirebird(endereco_, "SYSDBA", senha_);
    return db::SessaoFirebird::Abrir(db::ParametrosFirebirdDe(*conexao));
  }

 private:
  std::string endereco_, senha_;
  std::unique_ptr<db::SessaoFirebird> sessao_;
};

// An ODBC engine: the table is made and filled with plain SQL, values as quoted literals, which
// every column type here takes.
class MotorOdbc : public Motor {
 public:
  MotorOdbc(Familia familia, std::string cadeia, db::OpcoesOdbc opcoes)
      : familia_(familia), cadeia_(std::move(cadeia)), opcoes_(std::move(opcoes)) {}
  Familia Tipo() const override { return familia_; }
  void Criar(const std::string& tabela, const std::vector<Coluna>& colunas,
             const std::vector<Valores>& linhas) override {
    auto sessao = db::AbrirSessaoOdbc(cadeia_, {});
    sessao->Executar("DROP TABLE IF EXISTS " + tabela);
    sessao->Executar(DDL(tabela, colunas, Tipo()));
    for (const auto& l : linhas) {
      std::string valores;
      for (const auto& v : l) valores += (valores.empty() ? "" : ", ") + (v ? Aspas(*v) : std::string("NULL"));
      sessao->Executar("INSERT INTO " + tabela + " VALUES (" + valores + ")");
    }
  }
  std::unique_ptr<db::Sessao> Abrir() override { return db::AbrirSessaoOdbc(cadeia_, opcoes_); }

 private:
  Familia familia_;
  std::string cadeia_;
  db::OpcoesOdbc opcoes_;
};

// The engine fixtures by name, each made when a test asks for it.
struct Fabrica {
  const char* nome;
  std::function<std::unique_ptr<Motor>(const teste::PastaTemporaria&)> criar;
  friend void PrintTo(const Fabrica& f, std::ostream* os) { *os << f.nome; }
};

inline const std::vector<Fabrica>& Motores() {
  static const std::vector<Fabrica> motores = {
      {"FirebirdEmbutido",
       [](const teste::PastaTemporaria& p) { return std::make_unique<MotorFirebird>(p / "motores.fdb", "masterkey"); }},
      {"FirebirdServidor",
       [](const teste::PastaTemporaria& p) {
         const std::string nome = std::filesystem::path(p.Caminho()).filename().string() + ".fdb";
         return std::make_unique<MotorFirebird>(Servidores::Firebird().Endereco(nome), teste::ServidorFirebird::kSenha);
       }},
      {"SqliteOdbc",
       [](const teste::PastaTemporaria& p) {
         return std::make_unique<MotorOdbc>(Familia::Sqlite, "DRIVER=SQLite3;Database=" + p / "motores.db",
                                            db::OpcoesOdbc{});
       }},
      // Read with an INFORMIX job's options: text as bytes in the client's code set (the ANSI
      // driver's client encoding, UTF-8 here), dirty-read isolation.
      {"PostgresAnsi",
       [](const teste::PastaTemporaria&) {
         const auto informix = db::TBD::CriarConexaoInformix("", "", teste::ServidorPostgres::kUsuario,
                                                             teste::ServidorPostgres::kSenha);
         return std::make_unique<MotorOdbc>(Familia::Postgres, Servidores::Postgres().Cadeia("PostgreSQL ANSI"),
                                            db::OpcoesOdbcDe(*informix));
       }},
      // Read with an ORACLE job's options: text as UTF-16, read-committed isolation.
      {"PostgresUnicode",
       [](const teste::PastaTemporaria&) {
         const auto oracle =
             db::TBD::CriarConexaoOracle("", teste::ServidorPostgres::kUsuario, teste::ServidorPostgres::kSenha);
         return std::make_unique<MotorOdbc>(Familia::Postgres, Servidores::Postgres().Cadeia("PostgreSQL Unicode"),
                                            db::OpcoesOdbcDe(*oracle));
       }},
  };
  return motores;
}

}  // namespace kiv::motores
