#pragma once
// The plain numbers a highlight is scored on: counter differences over the
// clip, counts of its own events, who stood near at each kill and each rejuv
// secure, and the fight's context. Built from a live window or from a stored
// clip's markers; the score reads nothing else.
#include <cstdint>
#include <optional>
#include <vector>

namespace qm::capture {

// Players near the local player at one moment; `allies` leaves the player out.
struct NearbyCount {
  std::int32_t enemies = 0;
  std::int32_t allies = 0;
  bool operator==(const NearbyCount&) const = default;
};

struct ClipFacts {
  std::int32_t kills = 0;
  std::int32_t assists = 0;
  std::int32_t deaths = 0;
  std::int64_t hero_damage = 0;
  std::int64_t objective_damage = 0;
  std::int32_t ult_casts = 0;
  std::uint32_t hero_id = 0;  // 0: no hero
  std::int64_t ult_damage = 0;
  std::int32_t ult_enemies_caught = 0;
  std::int32_t ult_players_caught = 0;
  std::int32_t ult_multi_hits = 0;
  bool ult_snipe = false;
  std::optional<float> ult_cast_health;  // health fraction at the first cast
  std::int32_t parries = 0;
  std::int32_t crystal_parries = 0;
  std::int32_t damage_bursts = 0;
  std::int32_t solo_kills = 0;
  std::vector<NearbyCount> kill_odds;      // one per kill, in event order
  std::vector<NearbyCount> rejuv_secures;  // at most three
  std::vector<double> event_times;         // kills, assists and parries
  std::optional<float> min_health;         // lowest health fraction while alive
  std::int32_t enemies_near_max = 0;
  bool midboss_fight = false;
  bool urn_fight = false;
  bool enemy_base = false;
  bool own_base = false;
  bool operator==(const ClipFacts&) const = default;
};

}  // namespace qm::capture
