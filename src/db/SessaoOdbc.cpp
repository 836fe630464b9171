/*
 * Runs SQL over ODBC and turns each result set into rows of text, and builds the connection string
 * and options from a connection object's parameters. The session's constructor allocates the
 * environment and connection handles, connects, then applies the isolation level and the initial
 * statements. After that, each Executar or Consultar allocates a statement handle of its own,
 * which is freed when the call returns. Consultar describes every column once, picks a way to read
 * it, then fetches rows and calls SQLGetData column by column. The password and the whole
 * connection string go with every check, so that diagnostics leave them out.
 */
#include "db/SessaoOdbc.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "comum/Texto.h"
#include "db/DriverOdbc.h"
#include "db/ErroBanco.h"
#include "db/LeituraOdbc.h"
#include "db/Odbc.h"
#include "db/ValorCampo.h"

namespace kiv::db {
namespace {

using odbc::Handle;
using odbc::Verificar;

// How a column is fetched with SQLGetData and shown as text.
enum class Leitura { Texto, TextoBytes, Binario, Inteiro, Logico, Decimal, Real, RealSimples, Data, Hora, DataHora };

// Maps the SQL type that SQLDescribeCol reports to a way of reading the column. Both the ODBC 3
// date and time codes and the older ODBC 2 ones are accepted, since a driver may report either.
Leitura LeituraDoTipo(SQLSMALLINT tipo) {
  switch (tipo) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
      return Leitura::Inteiro;
    case SQL_BIT:
      return Leitura::Logico;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      return Leitura::Decimal;
    case SQL_REAL:
      return Leitura::RealSimples;
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return Leitura::Real;
    case SQL_TYPE_DATE:
    case SQL_DATE:
      return Leitura::Data;
    case SQL_TYPE_TIME:
    case SQL_TIME:
      return Leitura::Hora;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
      return Leitura::DataHora;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return Leitura::Binario;
    default:
      // Character types and anything the driver names in its own way (XML, variants, intervals)
      // come as text.
      return Leitura::Texto;
  }
}

// One described column. Its leitura can change after the first row, when a driver refuses UTF-16
// and LerTexto switches the column to bytes.
struct Coluna {
  std::string nome;
  Leitura leitura;
};

// SQLGetData on one column of the current row.
class FonteColuna final : public odbc::FonteValor {
 public:
  // Holds references to the statement handle and to the secrets. It lives only inside the LerLongo
  // call that builds it, where both outlast it.
  FonteColuna(Handle& stmt, SQLUSMALLINT coluna, SQLSMALLINT tipoC, const std::vector<std::string>& segredos)
      : stmt_(stmt), coluna_(coluna), tipoC_(tipoC), segredos_(segredos) {}
  SQLRETURN Ler(char* destino, SQLLEN tamanho, SQLLEN* indicador) override {
    return SQLGetData(stmt_.get(), coluna_, tipoC_, destino, tamanho, indicador);
  }
  bool TemEstado(const char* estado) override { return odbc::TemEstado(stmt_, estado); }
  [[noreturn]] void Falhar() override { throw ErroBanco(odbc::Diagnostico(stmt_, segredos_)); }

 private:
  Handle& stmt_;
  SQLUSMALLINT coluna_;
  SQLSMALLINT tipoC_;
  const std::vector<std::string>& segredos_;
};

class SessaoOdbc final : public Sessao {
 public:
  SessaoOdbc(const std::string& cadeia, const OpcoesOdbc& opcoes)
      : segredos_(opcoes.segredos), textoLargo_(opcoes.textoLargo) {
    // The whole connection string joins the secrets because it carries PWD= with the password.
    segredos_.push_back(cadeia);
    env_ = Handle(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
    // SQL_ATTR_ODBC_VERSION has to be set on the environment before any connection handle is
    // allocated from it, so this comes before dbc_.
    Verificar(SQLSetEnvAttr(env_.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), env_,
              segredos_);
    dbc_ = Handle(SQL_HANDLE_DBC, env_.get());
    if (opcoes.tempoLoginSegundos > 0) {
      const SQLRETURN rc =
          SQLSetConnectAttr(dbc_.get(), SQL_ATTR_LOGIN_TIMEOUT,
                            reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(opcoes.tempoLoginSegundos)), 0);
      // A driver without login time-outs still connects; the connection string carries its own.
      if (!SQL_SUCCEEDED(rc) && odbc::EstadoSql(dbc_) != "HYC00" && odbc::EstadoSql(dbc_) != "HY092")
        Verificar(rc, dbc_, segredos_);
    }
    // SQLDriverConnect takes a non-const buffer, so a copy is passed. Its length parameter is a
    // SQLSMALLINT, hence the clamp to INT16_MAX.
    std::string texto = cadeia;
    Verificar(SQLDriverConnect(dbc_.get(), nullptr, reinterpret_cast<SQLCHAR*>(texto.data()),
                               static_cast<SQLSMALLINT>(std::min<size_t>(texto.size(), INT16_MAX)), nullptr, 0,
                               nullptr, SQL_DRIVER_NOPROMPT),
              dbc_, segredos_);
    dbc_.MarcarConectado();
    // The isolation level is set after connecting, and only when OpcoesOdbcDe recognised a level.
    // 0 leaves the driver's default.
    if (opcoes.isolamento != 0)
      Verificar(SQLSetConnectAttr(dbc_.get(), SQL_ATTR_TXN_ISOLATION,
                                  reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(opcoes.isolamento)), 0),
                dbc_, segredos_);
    // The initial statements run in the given order, each on a fresh statement handle, before the
    // session is handed out. An error in one leaves the constructor by an exception, and the
    // handles made so far are freed.
    for (const std::string& comando : opcoes.comandosIniciais) Executar(comando);
  }

  void Executar(const std::string& sql) override {
    Handle stmt = Comando();
    ExecutarDireto(stmt, sql);
  }

  Conjunto Consultar(const std::string& sql) override {
    Handle stmt = Comando();
    // SQLExecDirect gives SQL_NO_DATA for a searched UPDATE or DELETE that touched no rows; that
    // becomes an empty set with no columns.
    if (ExecutarDireto(stmt, sql) == SQL_NO_DATA) return Conjunto();
    SQLSMALLINT quantas = 0;
    Verificar(SQLNumResultCols(stmt.get(), &quantas), stmt, segredos_);
    // Zero columns means the statement made no result set, as with an INSERT.
    if (quantas <= 0) return Conjunto();

    std::vector<Coluna> colunas;
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(quantas); ++c) colunas.push_back(Descrever(stmt, c));

    std::vector<Conjunto::Linha> linhas;
    for (;;) {
      // SQL_NO_DATA from SQLFetch marks the end of the rows.
      const SQLRETURN rc = Verificar(SQLFetch(stmt.get()), stmt, segredos_, true);
      if (rc == SQL_NO_DATA) break;
      Conjunto::Linha linha;
      linha.reserve(colunas.size());
      // Columns are read from 1 up to n, once each, since many drivers allow SQLGetData only in
      // ascending column order. colunas[c - 1] goes by reference, so a switch of its reading
      // carries over to later rows.
      for (SQLUSMALLINT c = 1; c <= colunas.size(); ++c) linha.push_back(Ler(stmt, c, colunas[c - 1]));
      linhas.push_back(std::move(linha));
    }
    std::vector<std::string> nomes;
    // Names are moved out only after the last row, because Ler needs each Coluna while rows are
    // still being fetched.
    for (auto& c : colunas) nomes.push_back(std::move(c.nome));
    return Conjunto(std::move(nomes), std::move(linhas));
  }

 private:
  Handle Comando() {
    Handle stmt(SQL_HANDLE_STMT, dbc_.get());
    // No time limit on a statement: a login time-out passed in the connection string (FreeTDS's
    // Timeout=) would otherwise also cut a long selection. A driver that refuses is left as it is.
    SQLSetStmtAttr(stmt.get(), SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(0), 0);
    return stmt;
  }

  // Copied because SQLExecDirect takes a non-const pointer; the length is passed explicitly.
  SQLRETURN ExecutarDireto(Handle& stmt, const std::string& sql) {
    std::string texto = sql;
    return Verificar(SQLExecDirect(stmt.get(), reinterpret_cast<SQLCHAR*>(texto.data()),
                                   static_cast<SQLINTEGER>(texto.size())),
                     stmt, segredos_, true);
  }

  Coluna Descrever(Handle& stmt, SQLUSMALLINT c) {
    // A 256-byte buffer is tried first.
    std::string nome(256, '\0');
    SQLSMALLINT tamanho = 0, tipo = 0, casas = 0, nulo = 0;
    SQLULEN largura = 0;
    Verificar(SQLDescribeCol(stmt.get(), c, reinterpret_cast<SQLCHAR*>(nome.data()),
                             static_cast<SQLSMALLINT>(nome.size()), &tamanho, &tipo, &largura, &casas, &nulo),
              stmt, segredos_);
    // SQLDescribeCol reports the name's full length without the terminator. A length that leaves
    // no room for the terminator means the name was cut, so the column is described again with
    // length plus one bytes: a 300-character name gets a 301-byte buffer.
    if (tamanho >= static_cast<SQLSMALLINT>(nome.size())) {
      nome.assign(static_cast<size_t>(tamanho) + 1, '\0');
      Verificar(SQLDescribeCol(stmt.get(), c, reinterpret_cast<SQLCHAR*>(nome.data()),
                               static_cast<SQLSMALLINT>(nome.size()), &tamanho, &tipo, &largura, &casas, &nulo),
                stmt, segredos_);
    }
    // Cuts the string to the reported length, kept between 0 and the buffer size less the
    // terminator: "CODIGO" reports 6, and the string keeps those 6 bytes.
    nome.resize(std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(tamanho, 0)), nome.size() - 1));
    Leitura leitura = LeituraDoTipo(tipo);
    // With textoLargo_ false, text columns start as bytes and never try UTF-16.
    if (leitura == Leitura::Texto && !textoLargo_) leitura = Leitura::TextoBytes;
    return {TextoDoCliente(std::move(nome)), leitura};
  }

  // The whole value of column c fetched as `tipoC` (std::nullopt for NULL). With `recusado`, a
  // driver that cannot convert the column to `tipoC` sets it instead of failing.
  std::optional<std::string> LerLongo(Handle& stmt, SQLUSMALLINT c, SQLSMALLINT tipoC, size_t terminador,
                                      bool* recusado = nullptr) {
    // terminador is the size of the terminator the driver writes after each character chunk:
    // sizeof(SQLWCHAR) for wide text, 1 for narrow text and 0 for binary. The first chunk of every
    // value goes through the one member primeiro_.
    FonteColuna fonte(stmt, c, tipoC, segredos_);
    return odbc::LerValor(fonte, terminador, primeiro_, recusado);
  }

  template <typename T>
  std::optional<T> LerFixo(Handle& stmt, SQLUSMALLINT c, SQLSMALLINT tipoC) {
    // A single SQLGetData call fills a fixed-size number or struct. valor starts zeroed, and the
    // indicator alone tells NULL apart.
    T valor{};
    SQLLEN indicador = 0;
    Verificar(SQLGetData(stmt.get(), c, tipoC, &valor, sizeof valor, &indicador), stmt, segredos_);
    if (indicador == SQL_NULL_DATA) return std::nullopt;
    return valor;
  }

  Conjunto::Valor LerTexto(Handle& stmt, SQLUSMALLINT c, Coluna& coluna) {
    if (coluna.leitura == Leitura::Texto) {
      // UTF-16 leaves the conversion from the column's own character set to the driver.
      bool recusado = false;
      // A driver that cannot convert the column sets recusado, and the same value is then read
      // again below as SQL_C_CHAR.
      auto unidades = LerLongo(stmt, c, SQL_C_WCHAR, sizeof(SQLWCHAR), &recusado);
      if (!recusado) {
        if (!unidades) return std::nullopt;
        // The value's byte count is halved into code units: 10 bytes give 5 UTF-16 units.
        return Utf16ParaUtf8(reinterpret_cast<const char16_t*>(unidades->data()), unidades->size() / sizeof(char16_t));
      }
      coluna.leitura = Leitura::TextoBytes;  // the driver has no UTF-16: bytes from now on
    }
    auto bytes = LerLongo(stmt, c, SQL_C_CHAR, 1);
    if (!bytes) return std::nullopt;
    // Bytes are kept when they are valid UTF-8 and are otherwise decoded from the ANSI code page.
    return TextoDoCliente(std::move(*bytes));
  }

  Conjunto::Valor Ler(Handle& stmt, SQLUSMALLINT c, Coluna& coluna) {
    switch (coluna.leitura) {
      case Leitura::Texto:
      case Leitura::TextoBytes:
        return LerTexto(stmt, c, coluna);
      case Leitura::Binario: {
        auto bytes = LerLongo(stmt, c, SQL_C_BINARY, 0);
        if (!bytes) return std::nullopt;
        // Binary values go through the same UTF-8 or ANSI treatment as narrow text.
        return TextoDoCliente(std::move(*bytes));
      }
      case Leitura::Inteiro:
      case Leitura::Logico:
      case Leitura::Decimal: {
        // Integers, bits and decimals are fetched as the driver's text, so no C type limits their
        // digits. Under a comma separator, "12.50" becomes "12,5". A bit of "0" reads False, and
        // any other value reads True.
        auto texto = LerLongo(stmt, c, SQL_C_CHAR, 1);
        if (!texto) return std::nullopt;
        if (coluna.leitura == Leitura::Inteiro) return Trim(*texto);
        if (coluna.leitura == Leitura::Logico) return Trim(*texto) == "0" ? "False" : "True";
        return NumeroDecimalTexto(Trim(*texto));
      }
      case Leitura::Real: {
        // Doubles are shown with up to 15 significant digits and floats with up to 7, by
        // NumeroReal.
        auto v = LerFixo<double>(stmt, c, SQL_C_DOUBLE);
        if (!v) return std::nullopt;
        return NumeroReal(*v);
      }
      case Leitura::RealSimples: {
        auto v = LerFixo<float>(stmt, c, SQL_C_FLOAT);
        if (!v) return std::nullopt;
        return NumeroReal(*v);
      }
      case Leitura::Data: {
        auto v = LerFixo<SQL_DATE_STRUCT>(stmt, c, SQL_C_TYPE_DATE);
        if (!v) return std::nullopt;
        return Data({v->year, v->month, v->day});
      }
      case Leitura::Hora: {
        auto v = LerFixo<SQL_TIME_STRUCT>(stmt, c, SQL_C_TYPE_TIME);
        if (!v) return std::nullopt;
        plataforma::DataHora d;
        d.hora = v->hour;
        d.minuto = v->minute;
        d.segundo = v->second;
        return Hora(d);
      }
      case Leitura::DataHora: {
        auto v = LerFixo<SQL_TIMESTAMP_STRUCT>(stmt, c, SQL_C_TYPE_TIMESTAMP);
        if (!v) return std::nullopt;
        // The ODBC fraction counts billionths of a second; dividing by 1000000 gives milliseconds,
        // so 123456789 becomes 123.
        return DataHora({v->year, v->month, v->day, v->hour, v->minute, v->second,
                         static_cast<int>(v->fraction / 1000000)});
      }
    }
    // Reached only for a value outside the enumeration, which then reads as NULL.
    return std::nullopt;
  }

  std::vector<std::string> segredos_;
  bool textoLargo_;
  std::vector<char> primeiro_;  // the first chunk of every value
  Handle env_;
  Handle dbc_;  // declared after env_, so it is freed first
};

// Par("UID", "sa") gives "UID=sa;". The value passes through ValorOdbc.
std::string Par(std::string_view chave, std::string_view valor) {
  return std::string(chave) + "=" + ValorOdbc(valor) + ";";
}

// The comparison ignores case, and "READCOMMITED" with one T is accepted too. Unknown names give
// 0, which leaves the driver's default.
unsigned long IsolamentoOdbc(const std::string& valor) {
  const std::string v = MaiusculasAscii(valor);
  if (v == "READCOMMITED" || v == "READCOMMITTED") return SQL_TXN_READ_COMMITTED;
  if (v == "DIRTYREAD" || v == "READUNCOMMITTED") return SQL_TXN_READ_UNCOMMITTED;
  if (v == "REPEATABLEREAD") return SQL_TXN_REPEATABLE_READ;
  if (v == "SERIALIZABLE") return SQL_TXN_SERIALIZABLE;
  return 0;
}

}  // namespace

std::string ValorOdbc(std::string_view valor) {
  // Only "}" is doubled inside the braces: "a;b}" becomes "{a;b}}}". A value with none of these
  // characters is returned unchanged.
  const bool chaves = valor.find_first_of(";{}") != std::string_view::npos ||
                      (!valor.empty() && (valor.front() == ' ' || valor.back() == ' '));
  if (!chaves) return std::string(valor);
  std::string s = "{";
  for (char c : valor) {
    s += c;
    if (c == '}') s += '}';
  }
  return s + "}";
}

std::string CadeiaConexaoOdbc(const TConexao& conexao) {
  const std::string& driver = conexao.DriverName;
  const std::string usuario = conexao.Parametro("User_Name");
  const std::string senha = conexao.Parametro("Password");
  // With "OS Authentication" set to True, in any case, no UID or PWD is written. Oracle gets only
  // DBQ for the database and no host.
  if (driver == "DevartSQLServer") {
    const std::string nome = DriverDoTipo("SQL SERVER");
    std::string s = Par("DRIVER", nome) + Par("SERVER", conexao.Parametro("HostName")) +
                    Par("DATABASE", conexao.Parametro("DataBase"));
    if (IgualSemCaso(conexao.Parametro("OS Authentication"), "True"))
      s += Par("Trusted_Connection", "Yes");
    else
      s += Par("UID", usuario) + Par("PWD", senha);
    // FreeTDS waits for the login reply without limit unless Timeout= is given; both keys are
    // FreeTDS's own (Microsoft's drivers talk UTF-16 and take the login time-out as an attribute).
    if (nome == "FreeTDS") s += Par("ClientCharset", "UTF-8") + Par("Timeout", std::to_string(kTempoLoginSegundos));
    return s;
  }
  if (driver == "Informix")
    return Par("DRIVER", DriverDoTipo("INFORMIX")) + Par("SERVER", conexao.Parametro("HostName")) +
           Par("DATABASE", conexao.Parametro("DataBase")) + Par("UID", usuario) + Par("PWD", senha);
  if (driver == "DevartOracle")
    return Par("DRIVER", DriverDoTipo("ORACLE")) + Par("DBQ", conexao.Parametro("DataBase")) + Par("UID", usuario) +
           Par("PWD", senha);
  // Any other DriverName throws, and the message names it.
  throw ErroBanco("Unknown DriverName: " + driver);
}

OpcoesOdbc OpcoesOdbcDe(const TConexao& conexao) {
  OpcoesOdbc opcoes;
  opcoes.segredos.push_back(conexao.Parametro("Password"));
  // FreeTDS cuts TEXT and VARCHAR(MAX) values at the "text size" of the site's freetds.conf; the
  // session's own setting, the largest there is, overrides it. Microsoft's drivers set it so
  // themselves when they connect.
  if (conexao.DriverName == "DevartSQLServer" && DriverDoTipo("SQL SERVER") == "FreeTDS")
    opcoes.comandosIniciais.push_back("SET TEXTSIZE 2147483647");
  // IBM's Informix driver uses 4-byte wide characters under unixODBC unless the site's odbc.ini
  // says otherwise; character buffers come in the client locale's code set whatever it says.
  if (conexao.DriverName == "Informix") opcoes.textoLargo = false;
  // A line whose key ends in " TransIsolation", with at least one character before the blank, sets
  // the level: "X TransIsolation=ReadCommitted" gives SQL_TXN_READ_COMMITTED. Lines without "="
  // are skipped, and a later match overrides an earlier one.
  for (const std::string& linha : conexao.Params) {
    const size_t igual = linha.find('=');
    const std::string chave = linha.substr(0, igual);
    if (igual != std::string::npos && chave.size() > 15 &&
        chave.compare(chave.size() - 15, 15, " TransIsolation") == 0)
      opcoes.isolamento = IsolamentoOdbc(linha.substr(igual + 1));
  }
  return opcoes;
}

// An exception from the constructor propagates, so no session is returned when connecting fails.
std::unique_ptr<Sessao> AbrirSessaoOdbc(const std::string& cadeia, const OpcoesOdbc& opcoes) {
  return std::make_unique<SessaoOdbc>(cadeia, opcoes);
}

}  // namespace kiv::db
