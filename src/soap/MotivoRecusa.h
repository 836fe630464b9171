#pragma once
// What a refusal line says after "Nfe não enviada - ".
#include <cstddef>
#include <string>
#include <string_view>

namespace kiv::soap {

// The longest reason taken from a reply that has no MsgRetorno, in characters.
inline constexpr size_t kMaximoMotivo = 200;

// The reply's MsgRetorno value as it stands, when the reply has that element. Otherwise the
// reason the reply itself gives: a SOAP 1.2 fault's Reason/Text, a SOAP 1.1 fault's faultstring,
// or an HTML page's title, with its entities decoded, its blanks and line breaks made single
// blanks and cut to kMaximoMotivo characters; "" when the reply has none of them.
std::string MotivoRecusa(std::string_view resposta);

}  // namespace kiv::soap
