/*
 * Does libcurl's global set-up once per process and tells whether an exchange failed before any
 * connection existed.
 */
#include "soap/Curl.h"

#include <mutex>

namespace kiv::soap {

void IniciarCurl() {
  static std::once_flag feito;
  std::call_once(feito, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw ErroHTTP("libcurl could not be initialised");
  });
}

bool SemConexao(CURL* c, CURLcode r) {
  switch (r) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return true;
    case CURLE_OPERATION_TIMEDOUT: {
      // A time-out while connecting: the connection was never made.
      curl_off_t conectado = 0;
      // A connect time of zero means the time-out came before connecting; if the time cannot be
      // read, the failure counts as connected.
      return curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &conectado) == CURLE_OK && conectado == 0;
    }
    default:
      return false;
  }
}

}  // namespace kiv::soap
