/*
 * Decodes a slice of a fixed-stride array in the game's memory into named values, turning each
 * token into its name through the token map.
 */
#include "reader/roster/tracked_stats.h"

#include "reader/roster/element_array.h"

namespace qm::reader {

std::vector<NamedValue> tracked_stats_decode(MemoryRead& memory, const StringTokenMap& tokens, std::uint64_t elements,
                                             std::size_t stride, std::size_t first, std::size_t end) {
  std::vector<NamedValue> stats;
  // Both bounds are unsigned, so a reversed range must leave here before end - first wraps to a
  // huge count.
  if (end <= first) return stats;
  ElementArray array(memory, elements + first * stride, end - first, stride, kTrackedStatToken, kTrackedStatValue + 4);
  for (std::size_t i = 0; i < end - first; ++i) {
    auto token = array.get<std::uint32_t>(i, kTrackedStatToken);
    if (!token) continue;
    auto value = array.get<std::int32_t>(i, kTrackedStatValue);
    if (!value) continue;
    stats.push_back({upgrade_name_lookup(tokens, *token), *value});
  }
  return stats;
}

}  // namespace qm::reader
