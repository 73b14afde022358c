#pragma once
// Finds the processes named as one program, pass after pass, reading less
// of /proc than a whole listing does: a listing reads three files of every
// process (some 9 ms every pass on a desktop of 230 processes), while most
// of them run on unchanged for hours. A process read once, which had run a
// while by then and was not named so, is passed over until the next whole
// pass; the kernel gives a process id taken by a new process a new entry,
// so a reused id is read afresh.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/proc_info.h"

namespace qm::platform {

// A process as /proc lists it: its id and the number of its entry there.
struct ProcessEntry {
  std::uint32_t pid = 0;
  std::uint64_t entry = 0;
};
std::vector<ProcessEntry> process_entries();

// The time since the system booted, as process start times count it.
std::chrono::nanoseconds time_since_boot();

struct NamedProcessWatchSources {
  std::function<std::vector<ProcessEntry>()> entries = process_entries;
  std::function<std::optional<ProcessInfo>(std::uint32_t pid)> read = process_info;
  std::function<std::chrono::nanoseconds()> since_boot = time_since_boot;
};

class NamedProcessWatch {
 public:
  // A program names itself (its title, its command line) in the moments
  // after its start: the compatibility layer's loader becomes the Windows
  // program a while after the process began.
  static constexpr std::chrono::seconds kSettledAfter{30};
  // Every this many passes every process is read again, for a process that
  // renamed itself long after its start.
  static constexpr unsigned kWholePassEvery = 12;

  explicit NamedProcessWatch(std::string name, NamedProcessWatchSources sources = {});

  // The processes named `name` by the rule of processes_named, read now,
  // in the order /proc lists them.
  std::vector<ProcessInfo> find();

 private:
  std::string name_;
  NamedProcessWatchSources sources_;
  // Processes read once and settled without the name: id -> entry.
  std::unordered_map<std::uint32_t, std::uint64_t> settled_;
  unsigned passes_ = 0;
};

}  // namespace qm::platform
