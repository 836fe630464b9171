/*
 * Holds the process's one set of limits, starting at Limites' defaults.
 */
#include "comum/Limites.h"

namespace kiv {
namespace {

Limites atuais;

}  // namespace

const Limites& LimitesAtuais() { return atuais; }

void DefinirLimites(const Limites& limites) { atuais = limites; }

}  // namespace kiv
