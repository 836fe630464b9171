/*
 * Builds the EnviaXML request text and derives the service namespace and action from
 * configuration. NamespaceValido checks a configured namespace character by character.
 * NamespaceServico falls back to the package namespace when nothing is configured, and
 * AcaoEnviaXML appends the operation name to whichever namespace is in use.
 */
#include "soap/aakonline.h"

#include "comum/Texto.h"

namespace kiv::soap {

std::string MontarRequisicao(std::string_view corpo, std::string_view ns) {
  std::string r;
  // The extra 400 characters make room for the fixed envelope markup around the body.
  r.reserve(corpo.size() + 400);
  r += "<soap:Envelope xmlns:soap=\"";
  r += kNamespaceSoap12;
  r += "\" xmlns:aak=\"";
  r += ns;
  r += "\">";
  r += "   <soap:Header/>";
  r += "   <soap:Body>";
  r += "      <aak:EnviaXML>";
  r += "         <aak:NFe>";
  r += corpo;
  r += "         </aak:NFe>";
  r += "      </aak:EnviaXML>";
  r += "   </soap:Body>";
  r += "</soap:Envelope>";
  return r;
}

bool NamespaceValido(std::string_view configurado) {
  const std::string ns = Trim(configurado);
  constexpr std::string_view kEsquema = "http://", kCaminho = "/aakonline/aakonline";
  if (ns.size() <= kEsquema.size() + kCaminho.size() || ns.compare(0, kEsquema.size(), kEsquema) != 0 ||
      ns.compare(ns.size() - kCaminho.size(), kCaminho.size(), kCaminho) != 0)
    return false;
  // Between them the host, then optionally ":" and a port.
  const std::string_view autoridade =
      std::string_view(ns).substr(kEsquema.size(), ns.size() - kEsquema.size() - kCaminho.size());
  // Only the first ':' splits host from port, so "h:80:90" leaves "80:90", which fails the digit
  // check.
  const size_t doisPontos = autoridade.find(':');
  const std::string_view host = autoridade.substr(0, doisPontos);
  if (host.empty() || host.front() == '.' || host.front() == '-') return false;
  for (const char c : host)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'))
      return false;
  if (doisPontos == std::string_view::npos) return true;
  const std::string_view porta = autoridade.substr(doisPontos + 1);
  // The port must be one to five digits.
  if (porta.empty() || porta.size() > 5) return false;
  for (const char c : porta)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string NamespaceServico(std::string_view configurado) {
  std::string ns = Trim(configurado);
  // A value of blanks only trims to empty and also gets the package namespace.
  return ns.empty() ? std::string(kNamespaceAAKOnLine) : ns;
}

std::string AcaoEnviaXML(std::string_view ns) { return std::string(ns) + "/EnviaXML"; }

}  // namespace kiv::soap
