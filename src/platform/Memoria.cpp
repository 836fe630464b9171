/*
 * Trims the heap each time 64 MiB of reported frees has gathered.
 */
#include "platform/Memoria.h"

namespace kiv::plataforma {

void DevolucaoDeMemoria::Liberados(size_t bytes) {
  acumulado_ += bytes;
  if (acumulado_ < kLote) return;
  acumulado_ = 0;
  DevolverMemoriaLivre();
}

}  // namespace kiv::plataforma
