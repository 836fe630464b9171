#pragma once
// On Windows the embedded Firebird engine keeps its lock files in a folder of the system's own
// (under ProgramData), which every user of a database file shares: nothing to choose.

namespace kiv::hospedeiro {

inline void DefinirPastaDeTravas() {}

}  // namespace kiv::hospedeiro
