/*
 * Lists the numeric folders of /proc and picks out the processes that carry a given name. find
 * takes the listing, the time and single reads from its sources, skips ids still in settled_ under
 * the same entry number, and builds the next settled_ as it goes, so state passes from one call to
 * the next.
 */
#include "platform/named_process_watch.h"

#include <dirent.h>
#include <time.h>

#include <charconv>

namespace qm::platform {

std::vector<ProcessEntry> process_entries() {
  std::vector<ProcessEntry> out;
  DIR* dir = ::opendir("/proc");
  if (!dir) return out;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name(entry->d_name);
    std::uint32_t pid = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // The whole name must be a number above zero: "self" or "12a" is no process.
    if (error != std::errc() || end != name.data() + name.size() || pid == 0) continue;
    out.push_back({pid, static_cast<std::uint64_t>(entry->d_ino)});
  }
  ::closedir(dir);
  return out;
}

std::chrono::nanoseconds time_since_boot() {
  timespec now{};
  if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::chrono::nanoseconds(0);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

NamedProcessWatch::NamedProcessWatch(std::string name, NamedProcessWatchSources sources)
    : name_(std::move(name)), sources_(std::move(sources)) {}

std::vector<ProcessInfo> NamedProcessWatch::find() {
  // Passes 0, 12, 24 and so on start with nothing settled, so they read each listed process again.
  if (passes_++ % kWholePassEvery == 0) settled_.clear();
  const std::vector<ProcessEntry> entries = sources_.entries();
  const std::chrono::nanoseconds now = sources_.since_boot();
  std::unordered_map<std::uint32_t, std::uint64_t> settled;
  std::vector<ProcessInfo> named;
  for (const ProcessEntry& entry : entries) {
    auto known = settled_.find(entry.pid);
    if (known != settled_.end() && known->second == entry.entry) {
      settled.emplace(entry.pid, entry.entry);
      continue;
    }
    std::optional<ProcessInfo> info = sources_.read(entry.pid);
    if (!info) continue;
    // A process with the name is not settled, so the next pass reads it anew.
    if (process_named(*info, name_)) {
      named.push_back(std::move(*info));
      continue;
    }
    if (now - info->started >= kSettledAfter) settled.emplace(entry.pid, entry.entry);
  }
  // Ids no longer listed are forgotten with the pass.
  settled_ = std::move(settled);
  return named;
}

}  // namespace qm::platform
