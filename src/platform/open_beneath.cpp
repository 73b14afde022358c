/*
 * Opens a folder and then a file below it through descriptors, so that what was checked is what
 * gets used. place_open runs both halves: folder_open_walking takes path parts from a queue,
 * starting at the root, and puts link targets at its front; file_open_beneath has the kernel
 * resolve the rest, or steps through it in file_open_stepwise. Failures come back as text in the
 * Result.
 */
#include "platform/open_beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace qm::platform {
namespace fs = std::filesystem;
namespace {

constexpr int kMostLinks = 40;  // as the kernel's own walk allows

std::string errno_text() { return std::strerror(errno); }

// Puts the parts of path ahead of those still waiting, in their order: with c waiting, the link
// target ../x gives .., x, c. A leading slash is dropped, so the caller must handle an absolute
// target.
void push_front_parts(std::deque<std::string>& parts, const fs::path& path) {
  std::deque<std::string> front;
  for (const fs::path& part : path.relative_path()) front.push_back(part.string());
  parts.insert(parts.begin(), front.begin(), front.end());
}

// A link in `holder` was put there by us or by root: no one else may write
// in that folder.
bool links_trusted_in(int holder) {
  // A root folder of mode 0755 passes; /tmp at 1777 fails on the write bit for others. A failed
  // fstat counts as a no.
  struct stat info{};
  if (::fstat(holder, &info) != 0) return false;
  const bool owner_ours = info.st_uid == ::geteuid() || info.st_uid == 0;
  return owner_ours && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

Result<std::string> link_target(int link) {
  char target[4096];
  // The empty name reads the very link the descriptor stands for, whatever its path holds by now.
  ssize_t n = ::readlinkat(link, "", target, sizeof target);
  if (n < 0) return Err(errno_text());
  // A full buffer may hold a target cut short, so it is refused.
  if (n == 0 || static_cast<std::size_t>(n) == sizeof target) return Err("a link that cannot be read");
  return std::string(target, static_cast<std::size_t>(n));
}

Result<OwnedFd> root_folder() {
  OwnedFd root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root) return Err(errno_text());
  return root;
}

// One O_NOFOLLOW step at a time, for kernels without openat2.
Result<OwnedFd> file_open_stepwise(int folder, const fs::path& below) {
  std::vector<std::string> parts;
  for (const fs::path& part : below) parts.push_back(part.string());
  if (parts.empty()) return Err("no file named");
  OwnedFd at(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (!at) return Err(errno_text());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& name = parts[i];
    // Any ".." is refused here, even in a/../b, which would stay inside.
    if (name == "..") return Err("a path that leaves the folder");
    if (name.empty() || name == ".") continue;
    const bool last = i + 1 == parts.size();
    const int flags = last ? O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC
                           : O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;
    OwnedFd next(::openat(at.get(), name.c_str(), flags));
    if (!next) return Err(errno_text());
    at = std::move(next);
  }
  return at;
}

}  // namespace

Result<OwnedFd> folder_open_walking(const fs::path& folder) {
  if (!folder.is_absolute()) return Err("not an absolute path");
  OwnedFd at = TRY(root_folder());
  std::deque<std::string> left;
  push_front_parts(left, folder);
  int links = 0;
  while (!left.empty()) {
    const std::string name = std::move(left.front());
    left.pop_front();
    if (name.empty() || name == ".") continue;
    // O_PATH with O_NOFOLLOW opens a link itself instead of failing, so the fstat below describes
    // exactly what the walk goes on with.
    OwnedFd next(::openat(at.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return Err(errno_text());
    struct stat info{};
    if (::fstat(next.get(), &info) != 0) return Err(errno_text());
    if (S_ISDIR(info.st_mode)) {
      at = std::move(next);
      continue;
    }
    if (!S_ISLNK(info.st_mode)) return Err("not a folder");
    // at is still the folder that holds the link, since it moves on for real folders alone.
    if (!links_trusted_in(at.get())) return Err("a link in a folder others may write in");
    if (++links > kMostLinks) return Err(std::strerror(ELOOP));
    const fs::path target = TRY(link_target(next.get()));
    // A relative target goes on from the folder that holds the link.
    if (target.is_absolute()) at = TRY(root_folder());
    push_front_parts(left, target);
  }
  return at;
}

Result<OwnedFd> file_open_beneath(int folder, const fs::path& below) {
  if (below.empty() || below.is_absolute()) return Err("no relative path");
  open_how how{};
  how.flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  OwnedFd file(static_cast<int>(::syscall(SYS_openat2, folder, below.c_str(), &how, sizeof how)));
  // ENOSYS means a kernel without openat2. Other errors stand, so a refused link is not tried a
  // second way.
  if (!file && errno == ENOSYS) file = TRY(file_open_stepwise(folder, below));
  if (!file) return Err(errno_text());
  struct stat info{};
  if (::fstat(file.get(), &info) != 0) return Err(errno_text());
  if (!S_ISREG(info.st_mode)) return Err("not a regular file");
  return file;
}

Result<OwnedFd> place_open(const PlaceBeneath& place) {
  OwnedFd folder = TRY(folder_open_walking(place.folder));
  return file_open_beneath(folder.get(), place.below);
}

}  // namespace qm::platform
