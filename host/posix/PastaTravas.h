#pragma once
// The Firebird lock folder the host program gives the embedded engine when the environment
// names none (FIREBIRD_LOCK).
#include <sys/types.h>

#include <string>

namespace kiv::hospedeiro {

// The lock folder for user `uid` under `base` (the engine's own default is /tmp/firebird):
// base/firebird when that user can write there or the engine will create it, otherwise
// base/firebird-<uid>, created 0700 when missing. The choice depends only on the folders and the
// user, so every run of one user on one machine picks the same folder, and every embedded user of
// one database file must share one lock folder. "" when base/firebird-<uid> exists but is not a
// private folder of that user (a link, a file, another owner, writable by others): the engine's
// default then applies.
std::string PastaDeTravas(const std::string& base, uid_t uid);

// Sets FIREBIRD_LOCK to PastaDeTravas("/tmp", this user) unless the environment already has it.
void DefinirPastaDeTravas();

}  // namespace kiv::hospedeiro
