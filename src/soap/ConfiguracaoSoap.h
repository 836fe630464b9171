#pragma once
// The optional values of Destino/Soap, checked once right after the configuration loads: a value
// the deliveries cannot use stops the run at the configuration step instead of failing every
// delivery.
#include <cstddef>
#include <string>

#include "config/KIVSchema.h"

namespace kiv::soap {

// The values of Destino/Soap the run takes from the check.
struct DestinoSoap {
  size_t simultaneas = 1;  // SimultaneasConfiguradas
};

// Throws config::ErroConfiguracao naming the element and its value.
DestinoSoap ValidarDestinoSoap(config::IXMLTSelecao& selecao);

// The most exchanges in flight that Destino/Soap/Simultaneas may ask for.
inline constexpr size_t kMaximoSimultaneas = 16;

// How many exchanges may be in flight at once: the whole number of Destino/Soap/Simultaneas,
// from 1 to kMaximoSimultaneas (blanks around it ignored), or 1 when the element is absent or
// empty. Throws config::ErroConfiguracao for anything else.
size_t SimultaneasConfiguradas(config::IXMLTSelecao& selecao);

// How the service's certificate is checked, from Destino/Soap/Certificado (blanks around it
// ignored): "" when the element is absent or empty (certificate errors ignored),
// kCertificadoSistema, or the path of a readable file holding a PEM certificate. Throws
// config::ErroConfiguracao for a path that cannot be read or holds no certificate, so a typo
// stops the run once instead of failing every delivery.
std::string CertificadoConfigurado(config::IXMLTSelecao& selecao);

}  // namespace kiv::soap
