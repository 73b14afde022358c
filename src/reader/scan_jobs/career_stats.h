#pragma once
// The account's career statistics as the game keeps them in its resident
// CMsgAccountStats: per hero (0 for the whole account) stat ids with their
// totals, turned into objects of stat names.
#include <cstdint>
#include <string>
#include <span>
#include <unordered_map>

#include "reader/memory/memory_read.h"
#include "reader/reflect_live/overlay.h"
#include "util/json.h"

namespace qm::reader {

inline constexpr std::uint32_t kHeroIdMax = 150;

// "kills", "assists", … for the ids the game names; "stat_{id}" otherwise.
std::string career_stat_name(std::uint32_t stat_id);

// Where the statistics fields lie: the offsets of the live tables in
// `live`, else the build's own.
struct CareerStatsOffsets {
  std::uint64_t account_id = 48;
  std::uint64_t stats = 24;
  std::uint64_t hero_id = 104;
  std::uint64_t stat_id = 24;
  std::uint64_t total_value = 40;
};
CareerStatsOffsets career_stats_offsets(const ReflectionOverlay& live);

// Stat names to totals in the game's order of the ids; a later total of an
// id seen before replaces its value in place; ids without a total get 0.
Json career_stats_object(std::span<const std::uint64_t> stat_ids, std::span<const std::uint64_t> totals);

// The statistics object at `stats_object` by hero id: elements with a hero
// id above 150 or an unreadable one are left out, as are elements without
// stats; a later element of a hero replaces an earlier one.
std::unordered_map<std::uint64_t, Json> career_stats_read(MemoryRead& memory, std::uint64_t stats_object,
                                                          const CareerStatsOffsets& offsets);

}  // namespace qm::reader
