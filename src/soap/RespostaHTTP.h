#pragma once
// RespostaHTTP: what a finished exchange's reply means, from its status, headers and bytes.
#include <string>
#include <string_view>

namespace kiv::soap {

// The reply bytes as UTF-8: by the charset the reply declares (Content-Type, else the XML
// declaration), else as they are when they are valid UTF-8, else from the ANSI code page.
std::string DecodificarResposta(std::string_view bytes, std::string_view tipoConteudo);

// The text of a status line after its code ("Not Found" of "HTTP/1.1 404 Not Found"); "" when
// the line carries none.
std::string TextoDaLinhaDeStatus(std::string_view linha);

// The reply of an exchange that reached the service, as UTF-8 text. Throws ErroHTTP for a status
// of 300 or more other than 500 (named by `textoStatus`, else by the usual text, and `url`) and
// for a plain-text or HTML body.
std::string LerResposta(long status, const std::string& textoStatus, const std::string& url,
                        const std::string& tipoConteudo, std::string_view corpo);

}  // namespace kiv::soap
