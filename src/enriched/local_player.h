#pragma once
// What the analysis follows of the local player alone: per-ability use and
// the time each ability sat ready, each ultimate cast with the health and the
// players around it and the enemies it damaged, and the crowd control his
// abilities put on enemies.
#include <cstdint>
#include <span>
#include <string>

#include "enriched/enriched_pending.h"
#include "reader/roster/live_snapshot.h"

namespace qm::enriched {

// One ability of the local player whose match name is long enough to be
// looked for in modifier sources.
struct LocalAbility {
  std::string match_name;
  float window = 0;  // 5 s for the ultimate, 3 s otherwise
};

inline constexpr std::size_t kMinMatchName = 4;

// The game gives -1 for "no value"; a time read as NaN or infinite is
// treated the same, so no comparison is made with it.
float sane_game_time(float t);

void enriched_player_rollup(EnrichedPending& record, const reader::LivePlayer& local,
                            std::span<const reader::LivePlayer> players, float now);

void ult_hits_track(EnrichedPending& record, std::span<const reader::LivePlayer> players, std::int32_t local_slot,
                    std::int32_t local_team, float now);

// Adds the crowd control of this tick to the local entry; `normalised` is a
// buffer reused for the modifier sources, `this_tick` the set being built.
void cc_applied_rollup(EnrichedPending& record, std::span<const reader::LivePlayer> players, std::int32_t local_slot,
                       std::int32_t local_team, std::span<const LocalAbility> local_abilities, double dt,
                       std::string& normalised, std::vector<SlotKind>& this_tick);

// Counts the tracked cast's hit set once; the guard makes a second call a
// no-op.
void ult_cast_finalise(EnrichedPending& record, float cast);

}  // namespace qm::enriched
