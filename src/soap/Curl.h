#pragma once
// Curl: libcurl's handles as owned objects and the checks around its calls.
#include <curl/curl.h>

#include <memory>

#include "soap/ErroHTTP.h"

namespace kiv::soap {

// libcurl's process-wide set-up, done once whichever thread asks first.
void IniciarCurl();

struct LiberaCurl {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct LiberaMulti {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct LiberaLista {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Curl = std::unique_ptr<CURL, LiberaCurl>;
using Multi = std::unique_ptr<CURLM, LiberaMulti>;
using ListaCabecalhos = std::unique_ptr<curl_slist, LiberaLista>;

// Sets one option of an easy handle; throws ErroHTTP with libcurl's words when it is refused.
template <typename T>
void Definir(CURL* c, CURLoption opcao, T valor) {
  const CURLcode r = curl_easy_setopt(c, opcao, valor);
  if (r != CURLE_OK) throw ErroHTTP(curl_easy_strerror(r));
}

// Whether an exchange that ended with `r` failed before any connection to the service existed.
bool SemConexao(CURL* c, CURLcode r);

}  // namespace kiv::soap
