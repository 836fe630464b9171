#pragma once
// The Firebird client library's functions, loaded at run time the first time a Firebird job needs
// them. The package does not import the client: it loads and runs where no Firebird is
// installed, and only a FIREBIRD job then fails, with the loader's words naming the library.
#include <ibase.h>

namespace kiv::db::firebird {

// Every client function the driver calls, each once: the table below and its loading follow it.
#define KIV_FUNCOES_FIREBIRD(X) \
  X(fb_interpret) \
  X(fb_sqlstate) \
  X(isc_attach_database) \
  X(isc_blob_info) \
  X(isc_cancel_blob) \
  X(isc_close_blob) \
  X(isc_commit_transaction) \
  X(isc_create_blob2) \
  X(isc_decode_sql_date) \
  X(isc_decode_sql_time) \
  X(isc_decode_timestamp) \
  X(isc_detach_database) \
  X(isc_dsql_allocate_statement) \
  X(isc_dsql_describe) \
  X(isc_dsql_describe_bind) \
  X(isc_dsql_execute) \
  X(isc_dsql_execute2) \
  X(isc_dsql_execute_immediate) \
  X(isc_dsql_fetch) \
  X(isc_dsql_free_statement) \
  X(isc_dsql_prepare) \
  X(isc_dsql_sql_info) \
  X(isc_get_segment) \
  X(isc_open_blob2) \
  X(isc_put_segment) \
  X(isc_rollback_transaction) \
  X(isc_start_transaction) \
  X(isc_vax_integer)

struct ClienteFirebird {
#define KIV_DECLARAR(nome) decltype(&::nome) nome = nullptr;
  KIV_FUNCOES_FIREBIRD(KIV_DECLARAR)
#undef KIV_DECLARAR
};

// The loaded client. Loads it on the first call; throws ErroBanco with the loader's message (the
// library's name in it) when the client is missing or lacks a function.
const ClienteFirebird& Cliente();

}  // namespace kiv::db::firebird
