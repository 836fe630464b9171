// The Firebird lock folder of a non-root run: the engine's default folder may belong to the
// Firebird server's user, and an engine that cannot write its lock files there opens nothing.
#include "PastaTravas.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace kiv::hospedeiro {
namespace {

// Whether user `uid` may create files in the folder described by `info`: root always; otherwise
// by the owner's, the group's or everyone's write and search bits, as the kernel decides.
bool Gravavel(const struct stat& info, uid_t uid) {
  if (uid == 0) return true;
  if (info.st_uid == uid) return (info.st_mode & S_IWUSR) && (info.st_mode & S_IXUSR);
  bool doGrupo = false;
  if (uid == geteuid()) {
    doGrupo = info.st_gid == getegid();
    const int n = getgroups(0, nullptr);
    std::vector<gid_t> grupos(n > 0 ? static_cast<size_t>(n) : 0);
    if (n > 0 && getgroups(n, grupos.data()) == n)
      for (const gid_t g : grupos) doGrupo = doGrupo || g == info.st_gid;
  }
  if (doGrupo) return (info.st_mode & S_IWGRP) && (info.st_mode & S_IXGRP);
  return (info.st_mode & S_IWOTH) && (info.st_mode & S_IXOTH);
}

}  // namespace

std::string PastaDeTravas(const std::string& base, uid_t uid) {
  const std::string padrao = base + "/firebird";
  struct stat info {};
  if (lstat(padrao.c_str(), &info) != 0) {
    if (errno == ENOENT) return padrao;  // the engine creates it as it always does
  } else if (S_ISDIR(info.st_mode) && Gravavel(info, uid)) {
    return padrao;
  }

  const std::string propria = base + "/firebird-" + std::to_string(uid);
  if (mkdir(propria.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // Under a folder everyone writes to (/tmp), a name someone else made first is not ours.
  if (lstat(propria.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return {};
  return propria;
}

void DefinirPastaDeTravas() {
  if (std::getenv("FIREBIRD_LOCK")) return;
  const std::string pasta = PastaDeTravas("/tmp", geteuid());
  if (!pasta.empty()) setenv("FIREBIRD_LOCK", pasta.c_str(), 0);
}

}  // namespace kiv::hospedeiro
