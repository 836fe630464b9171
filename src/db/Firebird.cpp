/*
 * Builds descriptor areas, turns a failed call's status vector into readable text and an
 * ErroBanco, and holds the release calls that the Handle types run when they are destroyed. Every
 * client call goes through the library loaded by Cliente().
 */
#include "db/Firebird.h"

#include <cstdlib>
#include <new>

#include "db/ClienteFirebird.h"
#include "db/ErroBanco.h"
#include "db/MensagemBanco.h"
#include "db/ValorCampo.h"

namespace kiv::db::firebird {

void LiberarDa::operator()(XSQLDA* da) const noexcept { std::free(da); }

Descritor NovoDescritor(int n) {
  // A request for zero columns still gets room for one, so sqln is never 0.
  if (n < 1) n = 1;
  // calloc zeroes every field, so the count of described columns and each column's pointers start
  // empty.
  auto* da = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n)));
  if (!da) throw std::bad_alloc();
  da->version = SQLDA_VERSION1;
  da->sqln = static_cast<ISC_SHORT>(n);
  return Descritor(da);
}

std::string Mensagem(const ISC_STATUS* status) {
  std::string texto;
  const ISC_STATUS* p = status;
  char buffer[1024];
  // fb_interpret advances p through the vector one message per call, until it returns 0.
  while (Cliente().fb_interpret(buffer, sizeof buffer, &p) > 0) {
    if (!texto.empty()) texto += " -";
    texto += buffer;
  }
  if (texto.empty()) texto = "Firebird call failed with an empty status vector";
  char estado[FB_SQLSTATE_SIZE] = {};
  Cliente().fb_sqlstate(estado, status);
  // The success state 00000 adds nothing to the text.
  if (estado[0] && std::string(estado) != "00000") texto += std::string(" (SQLSTATE ") + estado + ")";
  return TextoDoCliente(std::move(texto));
}

void Verificar(Status& status, const std::vector<std::string>& segredos) {
  if (status.Falhou()) throw ErroBanco(MensagemSegura(Mensagem(status.v), segredos));
}

void DesligarBanco(FB_API_HANDLE& h) noexcept {
  // The status of a release call is ignored, because these calls run from destructors and must not
  // throw.
  ISC_STATUS_ARRAY s;
  Cliente().isc_detach_database(s, &h);
}

void DesfazerTransacao(FB_API_HANDLE& h) noexcept {
  ISC_STATUS_ARRAY s;
  Cliente().isc_rollback_transaction(s, &h);
}

void LiberarComando(FB_API_HANDLE& h) noexcept {
  ISC_STATUS_ARRAY s;
  Cliente().isc_dsql_free_statement(s, &h, DSQL_drop);
}

void CancelarBlob(FB_API_HANDLE& h) noexcept {
  ISC_STATUS_ARRAY s;
  // A blob being written is dropped; for one being read cancel fails and close releases it.
  if (Cliente().isc_cancel_blob(s, &h)) Cliente().isc_close_blob(s, &h);
}

}  // namespace kiv::db::firebird
