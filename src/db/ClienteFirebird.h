#pragma once
// The Firebird client library's functions, loaded at run time the first time a Firebird job needs
// them. The package does not import the client: it loads and runs where no Firebird is
// installed, and only a FIREBIRD job then fails, with the loader's words naming the library.
#include <ibase.h>

namespace kiv::db::firebird {

#define KIV_FUNCAO_FIREBIRD(nome) decltype(&::nome) nome = nullptr
struct ClienteFirebird {
  KIV_FUNCAO_FIREBIRD(fb_interpret);
  KIV_FUNCAO_FIREBIRD(fb_sqlstate);
  KIV_FUNCAO_FIREBIRD(isc_attach_database);
  KIV_FUNCAO_FIREBIRD(isc_blob_info);
  KIV_FUNCAO_FIREBIRD(isc_cancel_blob);
  KIV_FUNCAO_FIREBIRD(isc_close_blob);
  KIV_FUNCAO_FIREBIRD(isc_commit_transaction);
  KIV_FUNCAO_FIREBIRD(isc_create_blob2);
  KIV_FUNCAO_FIREBIRD(isc_decode_sql_date);
  KIV_FUNCAO_FIREBIRD(isc_decode_sql_time);
  KIV_FUNCAO_FIREBIRD(isc_decode_timestamp);
  KIV_FUNCAO_FIREBIRD(isc_detach_database);
  KIV_FUNCAO_FIREBIRD(isc_dsql_allocate_statement);
  KIV_FUNCAO_FIREBIRD(isc_dsql_describe);
  KIV_FUNCAO_FIREBIRD(isc_dsql_describe_bind);
  KIV_FUNCAO_FIREBIRD(isc_dsql_execute);
  KIV_FUNCAO_FIREBIRD(isc_dsql_execute2);
  KIV_FUNCAO_FIREBIRD(isc_dsql_execute_immediate);
  KIV_FUNCAO_FIREBIRD(isc_dsql_fetch);
  KIV_FUNCAO_FIREBIRD(isc_dsql_free_statement);
  KIV_FUNCAO_FIREBIRD(isc_dsql_prepare);
  KIV_FUNCAO_FIREBIRD(isc_dsql_sql_info);
  KIV_FUNCAO_FIREBIRD(isc_get_segment);
  KIV_FUNCAO_FIREBIRD(isc_open_blob2);
  KIV_FUNCAO_FIREBIRD(isc_put_segment);
  KIV_FUNCAO_FIREBIRD(isc_rollback_transaction);
  KIV_FUNCAO_FIREBIRD(isc_start_transaction);
  KIV_FUNCAO_FIREBIRD(isc_vax_integer);
};
#undef KIV_FUNCAO_FIREBIRD

// The loaded client. Loads it on the first call; throws ErroBanco with the loader's message (the
// library's name in it) when the client is missing or lacks a function.
const ClienteFirebird& Cliente();

}  // namespace kiv::db::firebird
