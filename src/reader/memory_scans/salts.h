#pragma once
// The game's resident match metadata responses: where their salts fields lie
// (the compiled table, checked against the game's own reflection and healed
// from it), one salts-cache node read into a record, and the scans that find
// a match's salts and the cache itself.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "reader/memory/memory_read.h"
#include "util/locked.h"
#include "reader/memory_scans/salts_record.h"
#include "reader/memory_scans/searches.h"

namespace qm::reader {

// result, replay_salt, metadata_salt, replay_valid_through,
// replay_group_id, replay_processing_through.
using SaltsOffsets = std::array<std::uint64_t, 6>;

inline constexpr std::size_t kReflectionOffsetsRead = 4096;

// The offsets the compiled table gives, when it has the message and all six.
std::optional<SaltsOffsets> salts_static_offsets();
// The maximal runs of six entries, each 4 above the one before, that could be
// the salts fields; neighbouring equal runs once.
std::vector<SaltsOffsets> salts_candidate_runs(std::span<const std::uint32_t> entries);

// What one reflection read settled for a client base: whether the offsets
// are usable and which they are.
struct SaltsOffsetsFound {
  bool filled = false;
  std::uint64_t client_base = 0;
  bool use = false;
  SaltsOffsets offsets{};
};

// The offsets settled for the last client base read, kept so the reflection
// is read once per base; a fresh one knows none.
class SaltsOffsetsMemory {
 public:
  Locked<SaltsOffsetsFound> found;
};

// The offsets for the client image starting at `client.lo`; remembered in
// `remembered` per base.
std::optional<SaltsOffsets> salts_response_read(MemoryRead& memory, ImageRange client, SaltsOffsetsMemory& remembered);

// `count` u32 at client_base + offset in one read; empty when unreadable.
std::vector<std::uint32_t> relative_u32s_read(MemoryRead& memory, std::uint64_t client_base, std::uint64_t offset,
                                              std::size_t count);

// The response behind the node whose match id lies at `match_id_field`.
std::optional<SaltsRecord> salts_node_read(MemoryRead& memory, std::uint64_t match_id_field,
                                           const SaltsOffsets& offsets, ImageRange image);

// A usable record: result 1 and a cluster or salt that is not 0.
bool salts_usable(const SaltsRecord& record);

}  // namespace qm::reader
