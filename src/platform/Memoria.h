#pragma once
// The process's memory as the system sees it.
#include <cstddef>

namespace kiv::plataforma {

// Gives the free memory inside the heap back to the system, so what a run no longer holds (the
// selection rows already delivered) stops counting as resident.
void DevolverMemoriaLivre();

// Counts the bytes a run frees and gives the memory back each time enough has gathered, so a
// selection of hundreds of megabytes shrinks while its rows are delivered.
class DevolucaoDeMemoria {
 public:
  void Liberados(size_t bytes);

 private:
  static constexpr size_t kLote = size_t{64} << 20;
  size_t acumulado_ = 0;
};

}  // namespace kiv::plataforma
