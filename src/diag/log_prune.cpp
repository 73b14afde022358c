/*
 * Keeps the logs folder bounded by age, by total size and by number of installer logs. One pass
 * lists the folder, deletes what is too old, collects the rest as candidates and deletes the
 * oldest of these while their sum is over budget. It then lists the folder again for the installer
 * logs. A failed deletion is not counted and does not stop the pass.
 */
#include "diag/log_prune.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "diag/log.h"
#include "diag/session_identity.h"
#include "diag/session_marker.h"
#include "util/utf8.h"
#include "util/text.h"

namespace qm::diag {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = QM_TARGET("diag");
// Compared with the whole entry name, at the top level of the folder only. The names must stay
// equal to those their writers use, such as "session.active" in session_marker_path, or the pass
// would treat those entries as ordinary logs.
constexpr std::string_view kProtected[] = {"diagnostics", "session.active", "field-log.jsonl", "install-history.log"};

struct Entry {
  fs::path path;
  std::string name;  // as text
  bool is_dir = false;
  bool is_regular = false;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
};

// The folder's direct entries with their own (not a link target's) kind,
// size and modification time; entries that cannot be read are skipped.
std::optional<std::vector<Entry>> list_folder(const fs::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return std::nullopt;
  std::vector<Entry> out;
  // This descriptor belongs to dir and is closed by closedir, so it must not be closed separately.
  int fd = ::dirfd(dir);
  while (dirent* item = ::readdir(dir)) {
    std::string_view raw = item->d_name;
    if (raw == "." || raw == "..") continue;
    struct stat info {};
    if (::fstatat(fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    Entry entry;
    entry.path = folder / std::string(raw);
    // The name is converted for comparing and may differ from the bytes on disk; deletion goes
    // through path, which keeps the raw bytes.
    entry.name = utf8_lossy(raw);
    entry.is_dir = S_ISDIR(info.st_mode);
    entry.is_regular = S_ISREG(info.st_mode);
    entry.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    entry.mtime_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    out.push_back(std::move(entry));
  }
  ::closedir(dir);
  return out;
}

bool is_protected(const std::string& name) {
  return std::find(std::begin(kProtected), std::end(kProtected), name) != std::end(kProtected);
}

bool remove_entry(const Entry& entry) {
  std::error_code ec;
  // is_dir describes the entry itself, so a link to a folder takes the other branch and only the
  // link is removed. remove_all reports failure as the largest uintmax_t value, hence the cast of
  // -1.
  if (entry.is_dir) return fs::remove_all(entry.path, ec) != static_cast<std::uintmax_t>(-1) && !ec;
  return fs::remove(entry.path, ec) && !ec;
}

bool is_install_name(const std::string& name) { return name.size() >= 8 && starts_with(name, "install-"); }

}  // namespace

std::uint64_t dir_size_recursive(const fs::path& folder) {
  auto entries = list_folder(folder);
  if (!entries) return 0;
  std::uint64_t total = 0;
  // A link counts with its own size and is never descended into, so a link back to a parent cannot
  // make the recursion endless.
  for (const Entry& entry : *entries) total += entry.is_dir ? dir_size_recursive(entry.path) : entry.size;
  return total;
}

std::uint64_t log_prune_pass(const fs::path& logs, const std::optional<fs::path>& current_log,
                             std::chrono::system_clock::time_point now) {
  std::int64_t now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  // The day count is widened to 64 bits before multiplying, since 14 * 86,400 * 1,000,000,000 does
  // not fit an int.
  std::int64_t cutoff = now_ns - std::int64_t{kLogRetentionDays} * 86'400 * 1'000'000'000;
  std::uint64_t removed = 0;
  auto is_current = [&](const Entry& e) { return current_log && e.path.lexically_normal() == current_log->lexically_normal(); };

  if (auto entries = list_folder(logs)) {
    std::vector<Entry> candidates;
    for (Entry& entry : *entries) {
      if (is_protected(entry.name) || is_current(entry)) continue;
      // Installer logs are spared by age because the last step limits them by number, but they
      // still count toward the budget and can be deleted for it. A folder with such a name gets no
      // exemption.
      bool exempt = !entry.is_dir && is_install_name(entry.name);
      if (entry.mtime_ns < cutoff && !exempt) {
        if (remove_entry(entry)) ++removed;
        continue;
      }
      // A folder's own stat size says nothing of its contents, so the budget uses the recursive
      // total.
      if (entry.is_dir) entry.size = dir_size_recursive(entry.path);
      candidates.push_back(std::move(entry));
    }
    std::uint64_t sum = 0;
    for (const Entry& c : candidates) sum += c.size;
    if (sum > kLogBudgetBytes) {
      std::stable_sort(candidates.begin(), candidates.end(),
                       [](const Entry& a, const Entry& b) { return a.mtime_ns < b.mtime_ns; });
      for (const Entry& c : candidates) {
        if (sum <= kLogBudgetBytes) break;
        // An entry that cannot be removed keeps its share of the sum, so the next newer one is
        // tried instead. With 600,000,000 bytes and the oldest entries at 50,000,000 and
        // 40,000,000, both go and the loop stops at 510,000,000.
        if (!remove_entry(c)) continue;
        ++removed;
        sum = c.size > sum ? 0 : sum - c.size;
      }
    }
  }

  if (auto entries = list_folder(logs)) {
    std::vector<Entry> installers;
    for (Entry& entry : *entries)
      if (entry.is_regular && is_install_name(entry.name) && ends_with(entry.name, ".log") && !is_protected(entry.name))
        installers.push_back(std::move(entry));
    if (installers.size() > kInstallerLogsKept) {
      std::stable_sort(installers.begin(), installers.end(),
                       [](const Entry& a, const Entry& b) { return a.mtime_ns > b.mtime_ns; });
      // The list is sorted newest first, so with 11 installer logs those at index 8, 9 and 10 are
      // removed.
      for (std::size_t i = kInstallerLogsKept; i < installers.size(); ++i)
        if (remove_entry(installers[i])) ++removed;
    }
  }

  if (removed > 0 && log::enabled(log::Level::Info))
    log::emit(log::Level::Info, kTarget, "pruned old log artifacts",
              {log::F("removed", removed), log::F("retention_days", kLogRetentionDays)});
  return removed;
}

void log_prune_thread() { (void)log_prune_pass(logs_dir(), session_log_path(), std::chrono::system_clock::now()); }

}  // namespace qm::diag
