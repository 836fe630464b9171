#include <malloc.h>

#include "platform/Memoria.h"

namespace kiv::plataforma {

// glibc keeps freed memory in its arenas; malloc_trim hands it back to the system.
void DevolverMemoriaLivre() { malloc_trim(0); }

}  // namespace kiv::plataforma
