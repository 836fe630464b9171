/*
 * Creates scratch Firebird databases and runs prepared statements with bound values for the tests.
 * CriarBanco issues CREATE DATABASE through execute-immediate, attaches once more only to switch
 * forced writes off, then opens an ordinary session with SessaoFirebird::Abrir. ExecutarLote
 * starts one transaction and prepares the statement once. It asks the server to describe the
 * parameters, then binds and executes each row on its own copy of that description, committing
 * after the statement is dropped. The kiv::teste functions forward to these two steps, with a
 * single row going through the batch path.
 */
#include "support/SessaoFirebirdTeste.h"

#include <algorithm>
#include <cstring>

#include "comum/Texto.h"
#include "db/ErroBanco.h"
#include "db/Firebird.h"
#include "platform/Sinais.h"

namespace kiv::db {

using firebird::Descritor;
using firebird::NovoDescritor;
using firebird::Status;
using firebird::Verificar;

// The session's own steps (transaction, statement, attachment), which the test support reaches
// as a friend.
struct AcessoTesteFirebird {
  static std::unique_ptr<SessaoFirebird> CriarBanco(const ParametrosFirebird& parametros,
                                                    const std::string& conjuntoPadrao);
  static void ExecutarLote(SessaoFirebird& sessao, const std::string& sql,
                           const std::vector<teste::ValoresFirebird>& linhas);

 private:
  // The buffers one row's values are bound from, alive until the row is executed.
  struct Vinculos {
    Descritor entrada;
    std::vector<ISC_QUAD> blobs;
    std::vector<ISC_SHORT> indicadores;
  };
  static Descritor DescreverParametros(SessaoFirebird& sessao, firebird::Comando& comando);
  static void VincularNulo(XSQLVAR& v);
  static void VincularBlob(SessaoFirebird& sessao, firebird::Transacao& transacao, XSQLVAR& v,
                           const std::string& valor, ISC_QUAD& id);
  static void VincularTexto(XSQLVAR& v, const std::string& valor);
  static void ExecutarLinha(SessaoFirebird& sessao, firebird::Transacao& transacao, firebird::Comando& comando,
                            const Descritor& modelo, const teste::ValoresFirebird& parametros);
};

std::unique_ptr<SessaoFirebird> AcessoTesteFirebird::CriarBanco(const ParametrosFirebird& parametros,
                                                                const std::string& conjuntoPadrao) {
  // Held for the whole body, so its scope covers the create, the extra attach and the final Abrir.
  const plataforma::AdiamentoDeSinais adiar;
  // Aspas quotes the file, user and password. With an empty password the PASSWORD clause is left
  // out entirely.
  std::string sql = "CREATE DATABASE " + Aspas(parametros.banco) + " USER " + Aspas(parametros.usuario);
  if (!parametros.senha.empty()) sql += " PASSWORD " + Aspas(parametros.senha);
  sql += " PAGE_SIZE 8192 DEFAULT CHARACTER SET " + conjuntoPadrao;
  {
    // Both handles start empty: CREATE DATABASE through execute-immediate fills the database
    // handle itself and runs without an open transaction.
    firebird::Banco banco;
    firebird::Transacao transacao;
    Status st;
    isc_dsql_execute_immediate(st.get(), banco.Ptr(), transacao.Ptr(), 0, sql.c_str(),
                               static_cast<unsigned short>(parametros.dialeto), nullptr);
    // The password goes in the same argument that sessao.segredos_ fills in the later calls.
    Verificar(st, {parametros.senha});
  }
  {
    // A scratch database: its writes need not be forced to disk at every commit.
    std::string dpb = SessaoFirebird::DpbDoUsuario(parametros);
    // A DPB item is tag, length 1, value 0: forced writes off. The server stores this setting in
    // the database, so it still holds for the attach Abrir makes.
    dpb += static_cast<char>(isc_dpb_force_write);
    dpb += static_cast<char>(1);
    dpb += static_cast<char>(0);
    firebird::Banco banco;
    Status st;
    isc_attach_database(st.get(), 0, parametros.banco.c_str(), banco.Ptr(), static_cast<short>(dpb.size()),
                        dpb.data());
    Verificar(st, {parametros.senha});
  }
  // The block above has ended, so its attachment's scope is over before this attach.
  return SessaoFirebird::Abrir(parametros);
}

void AcessoTesteFirebird::ExecutarLote(SessaoFirebird& sessao, const std::string& sql,
                                       const std::vector<teste::ValoresFirebird>& linhas) {
  const plataforma::AdiamentoDeSinais adiar;
  // A single transaction and a single prepare serve every row; a row that fails leaves before
  // Confirmar is reached.
  firebird::Transacao transacao = sessao.Iniciar();
  firebird::Comando comando = sessao.Preparar(transacao, sql, nullptr);
  const Descritor modelo = DescreverParametros(sessao, comando);
  // With an empty `linhas` nothing executes, but the transaction is still committed.
  for (const auto& parametros : linhas) ExecutarLinha(sessao, transacao, comando, modelo, parametros);
  // The prepared statement is replaced by an empty one before Confirmar, so it is dropped ahead of
  // the commit.
  comando = firebird::Comando();
  sessao.Confirmar(transacao);
}

// The statement's parameters as the server describes them.
Descritor AcessoTesteFirebird::DescreverParametros(SessaoFirebird& sessao, firebird::Comando& comando) {
  Status st;
  // Starts with room for one parameter; describe_bind reports the real count in sqld even when
  // sqln is smaller.
  Descritor modelo = NovoDescritor(1);
  isc_dsql_describe_bind(st.get(), comando.Ptr(), 1, modelo.get());
  Verificar(st, sessao.segredos_);
  // For example, 3 parameters give sqld 3 > sqln 1, so a 3-slot descriptor is made and described
  // again. With 0 or 1 parameters the first description stands.
  if (modelo->sqld > modelo->sqln) {
    modelo = NovoDescritor(modelo->sqld);
    isc_dsql_describe_bind(st.get(), comando.Ptr(), 1, modelo.get());
    Verificar(st, sessao.segredos_);
  }
  return modelo;
}

// Binds one row's values and executes the statement with them. The described types are the
// starting point of every row: a row sets its own values on a copy.
void AcessoTesteFirebird::ExecutarLinha(SessaoFirebird& sessao, firebird::Transacao& transacao,
                                        firebird::Comando& comando, const Descritor& modelo,
                                        const teste::ValoresFirebird& parametros) {
  const int quantos = modelo->sqld;
  // A row with the wrong count is rejected before anything is bound, e.g. 2 values for 3 "?"
  // throws.
  if (static_cast<int>(parametros.size()) != quantos)
    throw ErroBanco("The statement takes " + std::to_string(quantos) + " parameters, " +
                    std::to_string(parametros.size()) + " given");
  // The blob ids and indicators live in these vectors for the whole row; the XSQLVARs point into
  // them, and they are never resized after this. The indicators start at 0, meaning not NULL,
  // unless VincularNulo sets -1.
  Vinculos vinculos{NovoDescritor(quantos), std::vector<ISC_QUAD>(parametros.size()),
                    std::vector<ISC_SHORT>(parametros.size())};
  // The copy brings each slot's described type, subtype, scale and length, which the binders then
  // read and overwrite; the model itself stays untouched for the next row.
  std::memcpy(vinculos.entrada.get(), modelo.get(), XSQLDA_LENGTH(std::max(quantos, 1)));
  for (size_t i = 0; i < parametros.size(); ++i) {
    XSQLVAR& v = vinculos.entrada->sqlvar[i];
    v.sqlind = &vinculos.indicadores[i];
    // The nullable bit is masked off (& ~1) so that nullable and non-nullable BLOB columns both
    // take the BLOB path.
    if (!parametros[i])
      VincularNulo(v);
    else if ((v.sqltype & ~1) == SQL_BLOB)
      VincularBlob(sessao, transacao, v, *parametros[i], vinculos.blobs[i]);
    else
      VincularTexto(v, *parametros[i]);
  }
  Status st;
  // With no parameters, no input descriptor is passed at all.
  isc_dsql_execute(st.get(), transacao.Ptr(), comando.Ptr(), 1, quantos > 0 ? vinculos.entrada.get() : nullptr);
  Verificar(st, sessao.segredos_);
}

void AcessoTesteFirebird::VincularNulo(XSQLVAR& v) {
  // sqldata must point at something even for NULL; the -1 indicator tells the server to ignore it.
  static char nada = 0;
  *v.sqlind = -1;
  v.sqltype = SQL_TEXT | 1;
  v.sqlsubtype = 0;
  v.sqlscale = 0;
  v.sqllen = 0;
  v.sqldata = &nada;
}

// Writes the value into a new BLOB, segment by segment, and binds its id.
void AcessoTesteFirebird::VincularBlob(SessaoFirebird& sessao, firebird::Transacao& transacao, XSQLVAR& v,
                                       const std::string& valor, ISC_QUAD& id) {
  Status st;
  firebird::Blob blob;
  // The BLOB is created in the row's transaction, and its id is written into the caller's
  // vinculos.blobs slot, which outlives this call.
  isc_create_blob2(st.get(), sessao.banco_.Ptr(), transacao.Ptr(), blob.Ptr(), &id, 0, nullptr);
  Verificar(st, sessao.segredos_);
  // Each segment length has to fit isc_put_segment's unsigned short. For example, 70000 bytes go
  // as 32768, 32768 and 4464, while an empty value writes no segment and leaves an empty BLOB.
  constexpr size_t kSegmento = 32 * 1024;
  for (size_t p = 0; p < valor.size(); p += kSegmento) {
    const size_t n = std::min(kSegmento, valor.size() - p);
    isc_put_segment(st.get(), blob.Ptr(), static_cast<unsigned short>(n), valor.data() + p);
    Verificar(st, sessao.segredos_);
  }
  isc_close_blob(st.get(), blob.Ptr());
  Verificar(st, sessao.segredos_);
  blob.Esquecer();
  // A BLOB parameter's data is its id, not the bytes.
  v.sqldata = reinterpret_cast<ISC_SCHAR*>(&id);
}

// Any type but a BLOB takes the value as text and the server converts it.
void AcessoTesteFirebird::VincularTexto(XSQLVAR& v, const std::string& valor) {
  // sqllen is an ISC_SHORT, so 32767 bytes is the largest text this path can take; 40000 bytes
  // throws.
  if (valor.size() > 32767)
    throw ErroBanco("A parameter of type " + std::to_string(v.sqltype & ~1) + " cannot take " +
                    std::to_string(valor.size()) + " bytes");
  // CHAR and VARCHAR parameters keep their described sqlsubtype. Every other type is sent as text
  // with subtype 0, and the server converts it.
  const bool texto = (v.sqltype & ~1) == SQL_TEXT || (v.sqltype & ~1) == SQL_VARYING;
  v.sqltype = SQL_TEXT | 1;
  if (!texto) v.sqlsubtype = 0;
  v.sqlscale = 0;
  v.sqllen = static_cast<ISC_SHORT>(valor.size());
  // No copy is made: the bytes must stay alive until isc_dsql_execute, which holds because the
  // caller's rows outlive ExecutarLote.
  v.sqldata = const_cast<ISC_SCHAR*>(valor.data());
}

}  // namespace kiv::db

namespace kiv::teste {

std::unique_ptr<db::SessaoFirebird> CriarBancoFirebird(const db::ParametrosFirebird& parametros,
                                                       const std::string& conjuntoPadrao) {
  return db::AcessoTesteFirebird::CriarBanco(parametros, conjuntoPadrao);
}

void ExecutarFirebird(db::SessaoFirebird& sessao, const std::string& sql, const ValoresFirebird& parametros) {
  // The single row becomes a one-entry batch, so it also runs in its own transaction and commits.
  db::AcessoTesteFirebird::ExecutarLote(sessao, sql, {parametros});
}

void ExecutarLoteFirebird(db::SessaoFirebird& sessao, const std::string& sql,
                          const std::vector<ValoresFirebird>& linhas) {
  db::AcessoTesteFirebird::ExecutarLote(sessao, sql, linhas);
}

}  // namespace kiv::teste
