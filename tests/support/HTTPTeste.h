#pragma once
// One exchange with the web service, waited for: what the tests and the benchmarks post.
#include <string>

#include "soap/HTTPReqResp.h"

namespace kiv::teste {

// Posts the UTF-8 request text and returns the whole reply as UTF-8 text; throws
// soap::ErroHTTP with the failure's message.
std::string ExecutarHTTP(soap::THTTPReqResp& http, const std::string& requisicao);

}  // namespace kiv::teste
