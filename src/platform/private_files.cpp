/*
 * Keeps the process's file-mode mask private while remembering the one it began with, and closes
 * folders that already exist to group and others. The mask and the flag that says it was stored
 * are shared by private_files_from_now and user_file_mask; folders_make_private walks a tree and
 * applies folder_make_private to it.
 */
#include "platform/private_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <system_error>

namespace qm::platform {
namespace fs = std::filesystem;
namespace {

constexpr mode_t kPrivateMask = 077;

std::atomic<mode_t>& started_with() {
  static std::atomic<mode_t> mask{kPrivateMask};
  return mask;
}
std::atomic<bool>& set_once() {
  static std::atomic<bool> set{false};
  return set;
}

}  // namespace

void private_files_from_now() {
  const mode_t before = ::umask(kPrivateMask);
  // A second call would find 077 in force, so the first one alone stores what it replaced.
  if (!set_once().exchange(true)) started_with().store(before);
}

mode_t user_file_mask() {
  if (set_once().load()) return started_with().load();
  // Never made private: the mask in force is the user's.
  const mode_t now = ::umask(kPrivateMask);
  ::umask(now);
  // umask cannot be read without being set, hence the pair of calls above.
  return now;
}

std::optional<OpenedFolder> folder_make_private(const fs::path& folder) {
  struct stat info{};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return std::nullopt;
  if ((info.st_mode & 077) == 0) return std::nullopt;
  // Special bits and the owner's stay: 02755 becomes 02700.
  if (::chmod(folder.c_str(), info.st_mode & 07700) != 0) return std::nullopt;
  return OpenedFolder{folder, static_cast<mode_t>(info.st_mode & 07777)};
}

std::vector<OpenedFolder> folders_make_private(const fs::path& root) {
  std::vector<OpenedFolder> changed;
  struct stat info{};
  // Checked here as well, because folder_make_private also returns nothing for a root that is
  // private already, and its subfolders must still be walked.
  if (::lstat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return changed;
  if (auto opened = folder_make_private(root)) changed.push_back(std::move(*opened));
  std::error_code ec;
  fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && walk != fs::recursive_directory_iterator(); walk.increment(ec)) {
    const fs::directory_entry& entry = *walk;
    std::error_code kind;
    // is_directory follows links, so links are sorted out first.
    if (entry.is_symlink(kind) || !entry.is_directory(kind)) continue;
    if (::lstat(entry.path().c_str(), &info) != 0 || info.st_uid != ::geteuid()) {
      // Nothing below another user's folder is visited.
      walk.disable_recursion_pending();
      continue;
    }
    if (auto opened = folder_make_private(entry.path())) changed.push_back(std::move(*opened));
  }
  return changed;
}

}  // namespace qm::platform
