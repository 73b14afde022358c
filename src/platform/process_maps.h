#pragma once
// The memory map of a process as /proc/PID/maps lists it: what the game's
// memory regions and loaded images look like from outside.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::platform {

struct Mapping {
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // one past the last byte
  bool readable = false;
  bool writable = false;
  bool executable = false;
  bool shared = false;        // MAP_SHARED; otherwise private (copy-on-write)
  std::uint64_t offset = 0;   // into the mapped file
  std::uint64_t inode = 0;    // 0 for anonymous memory
  // The file's path as the process sees it (" (deleted)" kept), or a
  // pseudo name such as "[heap]", or empty for anonymous memory.
  std::string path;

  std::uint64_t size() const { return end - start; }
  bool anonymous() const { return inode == 0; }
  // The last part of the path; empty for anonymous memory and pseudo names.
  std::string_view file_name() const;
};

// Parses the text of a maps file; lines that do not parse are left out.
std::vector<Mapping> parse_mappings(std::string_view text);

// The mappings of `pid` in ascending address order, or nothing when the
// file cannot be read (the process is gone or not ours to look at).
std::optional<std::vector<Mapping>> process_mappings(std::uint32_t pid);
// The same, or the system's message for why the file could not be read.
std::expected<std::vector<Mapping>, std::string> process_mappings_read(std::uint32_t pid);

}  // namespace qm::platform
