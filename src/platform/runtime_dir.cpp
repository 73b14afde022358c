/*
 * Picks and prepares a folder for this user, first under the session's runtime folder and
 * otherwise under the temp folder. Both routes end in the same check, whether the folder was just
 * made or found there. A failed check is returned as an error; the search does not move on to the
 * other place.
 */
#include "platform/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "platform/data_dir.h"

namespace qm::platform {
namespace fs = std::filesystem;

namespace {

Result<void> ensure_private_dir(const fs::path& dir) {
  // EEXIST passes because mkdir reports it for files and links too; the check that follows tells
  // them apart.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return Errf("cannot create {}: {}", dir.string(), std::strerror(errno));
  return check_private_dir(dir);
}

}  // namespace

Result<void> check_private_dir(const fs::path& dir) {
  struct stat info {};
  // lstat describes the entry itself; stat would follow a link, and the link test below could
  // never match.
  if (::lstat(dir.c_str(), &info) != 0) return Errf("cannot read {}: {}", dir.string(), std::strerror(errno));
  if (S_ISLNK(info.st_mode)) return Errf("{} is a symbolic link", dir.string());
  if (!S_ISDIR(info.st_mode)) return Errf("{} is not a folder", dir.string());
  if (info.st_uid != ::geteuid()) return Errf("{} belongs to uid {}, not to us", dir.string(), info.st_uid);
  // Mode 0755 leaves 055 under the mask, so it is reset to 0700; mode 0700 leaves 0 and needs no
  // chmod.
  if ((info.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
    return Errf("cannot make {} private: {}", dir.string(), std::strerror(errno));
  return {};
}

Result<fs::path> private_runtime_dir() {
  if (const char* runtime = env_nonempty("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    // The session's folder must be ours; our own folder inside it is made
    // private either way.
    struct stat info {};
    if (::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()) {
      fs::path dir = fs::path(runtime) / kDataFolderName;
      TRY(ensure_private_dir(dir));
      return dir;
    }
  }
  const char* tmp = env_nonempty("TMPDIR");
  fs::path base = (tmp && tmp[0] == '/') ? fs::path(tmp) : fs::path("/tmp");
  // The uid keeps users who share the temp folder apart: uid 1000 gets a name ending in "-1000".
  fs::path dir = base / fmt::format("{}-{}", kDataFolderName, ::geteuid());
  TRY(ensure_private_dir(dir));
  return dir;
}

}  // namespace qm::platform
