#pragma once
// One sample of the local player's counters per poller tick, as the stat
// ring keeps them, and what a sample reads of the live tick.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "capture/scoring/clip_facts.h"

namespace qm::capture {

struct StatSample {
  double time = 0;  // recording-clock seconds
  std::int64_t hero_damage = 0;
  std::int64_t object_damage = 0;
  std::int32_t kills = 0;
  std::int32_t deaths = 0;
  std::int32_t assists = 0;
  std::int32_t health = 0;
  std::int32_t max_health = 0;
  std::uint32_t team_rejuv_count = 0;  // the local team's rejuv counter
  std::int32_t enemies_near = 0;
  std::int32_t allies_near = 0;
  bool at_midboss = false;  // at the crystal
  bool capturing = false;   // on the urn
  bool operator==(const StatSample&) const = default;
};

// A player of the live tick, as far as sampling reads it. The position
// comes from game memory: a part that was missing is passed as NaN. Only the
// local player's modifiers are read; their names are views into the live
// tick, which outlives the sample.
struct SamplePlayer {
  std::int32_t slot = 0;
  std::int32_t team = 0;
  bool alive = false;
  std::array<float, 3> pos{};
  std::int32_t kills = 0;
  std::int32_t deaths = 0;
  std::int32_t assists = 0;
  std::int32_t hero_damage = 0;
  std::int32_t object_damage = 0;
  std::int32_t health = 0;
  std::int32_t max_health = 0;
  std::vector<std::string_view> modifiers;  // modifier names
};

// The two teams' rejuv counters of the live tick.
struct RejuvCounts {
  std::uint32_t amber = 0;     // team 2
  std::uint32_t sapphire = 0;  // team 3
};

// (0, 0, 0), or a part that is not a finite number: the game has no place
// for the player.
bool position_known(const std::array<float, 3>& pos);

// Other living players within 700 units of the local one (squared distance
// in single precision, at most 490000); none when either has no position.
NearbyCount players_near(const SamplePlayer& local, std::span<const SamplePlayer> players);

StatSample stat_sample_take(double t, const SamplePlayer& local, std::span<const SamplePlayer> players,
                            RejuvCounts rejuv);

}  // namespace qm::capture
