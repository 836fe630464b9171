#include "platform/Memoria.h"

#include <malloc.h>

namespace kiv::plataforma {

void DevolverMemoriaLivre() { malloc_trim(0); }

void DevolucaoDeMemoria::Liberados(size_t bytes) {
  acumulado_ += bytes;
  if (acumulado_ < kLote) return;
  acumulado_ = 0;
  DevolverMemoriaLivre();
}

}  // namespace kiv::plataforma
