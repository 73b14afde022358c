/*
 * Reads an account's career statistics out of a game object and turns them into JSON keyed by stat
 * name, one object per hero. Field offsets are resolved once from the live tables and passed in by
 * the caller. The read then walks the repeated hero elements, takes two parallel lists from each,
 * ids and totals, and pairs them by position.
 */
#include "reader/scan_jobs/career_stats.h"

#include <fmt/format.h>

#include "reader/fieldtables/repeated_ptrs.h"
#include "reader/memory_scans/match_info.h"
#include "reader/memory_scans/searches.h"

namespace qm::reader {

std::string career_stat_name(std::uint32_t stat_id) {
  // The position is the stat id, so the empty first text keeps id 0 from shifting the rest: 1 is
  // "kills", 17 is "commends", while 0 and 18 become "stat_0" and "stat_18".
  static constexpr std::string_view kNames[] = {
      "",           "kills",       "assists",         "damage",         "last_hits",      "denies",
      "wins",       "matches",     "obj_damage",      "most_kills",     "most_obj_damage", "most_healing",
      "most_net_worth", "most_assists", "most_damage", "healing",       "net_worth",      "commends",
  };
  if (stat_id >= 1 && stat_id < std::size(kNames)) return std::string(kNames[stat_id]);
  return fmt::format("stat_{}", stat_id);
}

CareerStatsOffsets career_stats_offsets(const ReflectionOverlay& live) {
  CareerStatsOffsets offsets;
  auto look_up = [&live](std::string_view message, std::string_view field, std::uint64_t& into) {
    // A field that is not found leaves `into` alone, so the struct's default offset stays in force
    // for that field only.
    if (auto found = proto_field_offset(live, message, field)) into = *found;
  };
  look_up("CMsgAccountStats", "account_id", offsets.account_id);
  look_up("CMsgAccountStats", "stats", offsets.stats);
  look_up("CMsgAccountHeroStats", "hero_id", offsets.hero_id);
  look_up("CMsgAccountHeroStats", "stat_id", offsets.stat_id);
  look_up("CMsgAccountHeroStats", "total_value", offsets.total_value);
  return offsets;
}

Json career_stats_object(std::span<const std::uint64_t> stat_ids, std::span<const std::uint64_t> totals) {
  Json stats = Json::object();
  for (std::size_t i = 0; i < stat_ids.size(); ++i) {
    // The lists are read separately and may differ in length: ids 1 and 3 with the single total 10
    // give kills 10 and damage 0. Surplus totals are ignored.
    const std::uint64_t total = i < totals.size() ? totals[i] : 0;
    stats[career_stat_name(static_cast<std::uint32_t>(stat_ids[i]))] = total;
  }
  return stats;
}

std::unordered_map<std::uint64_t, Json> career_stats_read(MemoryRead& memory, std::uint64_t stats_object,
                                                          const CareerStatsOffsets& offsets) {
  std::unordered_map<std::uint64_t, Json> by_hero;
  for (std::uint64_t element : proto_repeated_ptrs_read(memory, stats_object + offsets.stats)) {
    auto hero = memory.read_u32(element + offsets.hero_id);
    // Hero 0 passes, as it stands for the whole account.
    if (!hero || *hero > kHeroIdMax) continue;
    const std::vector<std::uint64_t> ids = pointer_vector_read(memory, element + offsets.stat_id, 4);
    const std::vector<std::uint64_t> totals = pointer_vector_read(memory, element + offsets.total_value, 8);
    Json stats = career_stats_object(ids, totals);
    // An element without stats is skipped before the assignment, so it cannot wipe an earlier one
    // of the same hero.
    if (!stats.empty()) by_hero[*hero] = std::move(stats);
  }
  return by_hero;
}

}  // namespace qm::reader
