/*
 * Wraps unixODBC handles in move-only owners and turns a handle's diagnostic records into text or
 * SQL-state checks. Verificar is the gate after each call: a failed return code makes it throw
 * ErroBanco with the text from Diagnostico, which reads every record and passes the joined text
 * through MensagemSegura to hide passwords. A connection handle must be marked connected by its
 * owner after connecting; only then does its release disconnect before freeing.
 */
#include "db/Odbc.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "db/ErroBanco.h"
#include "db/MensagemBanco.h"
#include "db/ValorCampo.h"

namespace kiv::db::odbc {

// On failure handle_ is set back to null before throwing, so no half-allocated value is ever
// freed.
Handle::Handle(SQLSMALLINT tipo, SQLHANDLE pai) : tipo_(tipo) {
  const SQLRETURN rc = SQLAllocHandle(tipo, pai, &handle_);
  if (!SQL_SUCCEEDED(rc)) {
    handle_ = SQL_NULL_HANDLE;
    throw ErroBanco(tipo == SQL_HANDLE_ENV ? "Cannot allocate the ODBC environment (is unixODBC installed?)"
                                           : "Cannot allocate an ODBC handle");
  }
}

Handle::~Handle() { Liberar(); }

// The moved-from object keeps a null handle and a false flag, so its destructor frees nothing.
Handle::Handle(Handle&& outro) noexcept
    : handle_(std::exchange(outro.handle_, SQLHANDLE{})),
      tipo_(outro.tipo_),
      conectado_(std::exchange(outro.conectado_, false)) {}

Handle& Handle::operator=(Handle&& outro) noexcept {
  if (this != &outro) {
    // The current handle is released first; the self-move check keeps a handle from being freed
    // while it is still held.
    Liberar();
    handle_ = std::exchange(outro.handle_, SQLHANDLE{});
    tipo_ = outro.tipo_;
    conectado_ = std::exchange(outro.conectado_, false);
  }
  return *this;
}

void Handle::Liberar() noexcept {
  if (handle_ == SQL_NULL_HANDLE) return;
  // ODBC refuses to free a connection handle that is still connected, so only a connection marked
  // connected is disconnected first.
  if (tipo_ == SQL_HANDLE_DBC && conectado_) SQLDisconnect(handle_);
  SQLFreeHandle(tipo_, handle_);
  handle_ = SQL_NULL_HANDLE;
  conectado_ = false;
}

std::string Diagnostico(const Handle& h, const std::vector<std::string>& segredos) {
  std::vector<std::string> registros;
  std::string texto;
  // Records are numbered from 1; the loop stops at the first call that fails, which is SQL_NO_DATA
  // after the last record.
  for (SQLSMALLINT i = 1;; ++i) {
    SQLCHAR estado[6] = {};
    SQLINTEGER nativo = 0;
    SQLSMALLINT tamanho = 0;
    std::string mensagem(1024, '\0');
    SQLRETURN rc = SQLGetDiagRec(h.tipo(), h.get(), i, estado, &nativo, reinterpret_cast<SQLCHAR*>(mensagem.data()),
                                 static_cast<SQLSMALLINT>(mensagem.size()), &tamanho);
    // tamanho is the full message length, so a message that did not fit is read again into a
    // buffer one byte longer. A 1500-character message is cut at the first call and then read
    // whole with 1501 bytes.
    if (rc == SQL_SUCCESS_WITH_INFO && tamanho >= static_cast<SQLSMALLINT>(mensagem.size())) {
      mensagem.assign(static_cast<size_t>(tamanho) + 1, '\0');
      rc = SQLGetDiagRec(h.tipo(), h.get(), i, estado, &nativo, reinterpret_cast<SQLCHAR*>(mensagem.data()),
                         static_cast<SQLSMALLINT>(mensagem.size()), &tamanho);
    }
    if (!SQL_SUCCEEDED(rc)) break;
    // Capped at the buffer minus its terminator, in case the second read still cut the message.
    mensagem.resize(std::min<size_t>(static_cast<size_t>(tamanho), mensagem.size() - 1));
    std::string registro = TextoDoCliente(mensagem) + " (SQLSTATE " + reinterpret_cast<const char*>(estado) + ")";
    // Drivers such as FreeTDS repeat a record; once is enough.
    if (std::find(registros.begin(), registros.end(), registro) == registros.end())
      registros.push_back(std::move(registro));
  }
  for (const auto& r : registros) texto += (texto.empty() ? "" : " | ") + r;
  if (texto.empty()) texto = "ODBC call failed without a diagnostic record";
  return MensagemSegura(texto, segredos);
}

std::string EstadoSql(const Handle& h) {
  SQLCHAR estado[6] = {};
  SQLINTEGER nativo = 0;
  SQLSMALLINT tamanho = 0;
  SQLCHAR mensagem[8];
  // Only the state is wanted; an 8-byte message buffer cuts the text, which returns
  // SQL_SUCCESS_WITH_INFO and still counts as success.
  const SQLRETURN rc = SQLGetDiagRec(h.tipo(), h.get(), 1, estado, &nativo, mensagem, sizeof mensagem, &tamanho);
  return SQL_SUCCEEDED(rc) ? reinterpret_cast<const char*>(estado) : "";
}

bool TemEstado(const Handle& h, const char* estado) {
  for (SQLSMALLINT i = 1;; ++i) {
    SQLCHAR lido[6] = {};
    SQLINTEGER nativo = 0;
    SQLSMALLINT tamanho = 0;
    SQLCHAR mensagem[8];
    // Returns false at the first record that cannot be read, which also covers a handle with no
    // records.
    if (!SQL_SUCCEEDED(SQLGetDiagRec(h.tipo(), h.get(), i, lido, &nativo, mensagem, sizeof mensagem, &tamanho)))
      return false;
    if (std::strcmp(reinterpret_cast<const char*>(lido), estado) == 0) return true;
  }
}

SQLRETURN Verificar(SQLRETURN rc, const Handle& h, const std::vector<std::string>& segredos, bool aceitaSemDados) {
  // SQL_NO_DATA is a failure unless aceitaSemDados is set.
  if (SQL_SUCCEEDED(rc) || (aceitaSemDados && rc == SQL_NO_DATA)) return rc;
  throw ErroBanco(Diagnostico(h, segredos));
}

}  // namespace kiv::db::odbc
