#pragma once
// The tracked statistics of a player slot: an array of
// TrackedStatNetworkData_t, each with a string token and a value.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "reader/memory/memory_read.h"
#include "reader/roster/live_snapshot.h"
#include "reader/symbols/string_token.h"

namespace qm::reader {

// Where an element keeps its token (u32) and its value (i32).
inline constexpr std::size_t kTrackedStatToken = 48;
inline constexpr std::size_t kTrackedStatValue = 52;

// The elements [first, end) of the array, `stride` bytes apart, in index
// order; an element whose token or value cannot be read is left out. The
// caller bounds the range.
std::vector<NamedValue> tracked_stats_decode(MemoryRead& memory, const StringTokenMap& tokens, std::uint64_t elements,
                                             std::size_t stride, std::size_t first, std::size_t end);

}  // namespace qm::reader
