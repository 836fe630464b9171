#pragma once
// The optional values of Destino/Soap, checked once right after the configuration loads: a value
// the deliveries cannot use stops the run at the configuration step instead of failing every
// delivery.
#include "config/KIVSchema.h"

namespace kiv::soap {

// Throws config::ErroConfiguracao naming the element and its value.
void ValidarDestinoSoap(config::IXMLTSelecao& selecao);

}  // namespace kiv::soap
