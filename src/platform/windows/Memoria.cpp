#include <malloc.h>

#include "platform/Memoria.h"

namespace kiv::plataforma {

// The C runtime's heap gives its free blocks back to the system.
void DevolverMemoriaLivre() { _heapmin(); }

}  // namespace kiv::plataforma
