#pragma once
// One match's cluster and salts found in the running game's memory, for the
// ingest of a match the reader is attached to.
#include <cstdint>
#include <optional>

namespace qm::reader {

class ScanMemory;

struct ResolvedSalts {
  std::uint32_t cluster = 0;
  std::uint32_t metadata_salt = 0;
  std::uint32_t replay_salt = 0;
  bool operator==(const ResolvedSalts&) const = default;
};

// Runs as the heavy scan "resolve-salts"; nothing at once when another scan
// holds the gate, and nothing when the game has no usable salts of the
// match. The calling thread keeps its priority (it is a pool thread); the
// scan's own workers run lowered. Blocking.
std::optional<ResolvedSalts> salts_resolve_scan(ScanMemory& scans, std::uint32_t pid, std::uint64_t client_base,
                                                std::uint64_t match_id);

}  // namespace qm::reader
