/*
 * Condenses one tick of live player data into a flat sample: the local player's counters are
 * copied, the players around are counted, and two modifiers become flags. Positions are checked
 * before any distance is computed, so an unknown place never counts as near.
 */
#include "capture/triggers/stat_sample.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace qm::capture {
namespace {

constexpr float kNearSquared = 490000.0f;  // 700 units

bool has_modifier(const SamplePlayer& player, std::string_view name) {
  return std::ranges::find(player.modifiers, name) != player.modifiers.end();
}

float squared_distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  const float dx = a[0] - b[0];
  const float dy = a[1] - b[1];
  const float dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

bool position_known(const std::array<float, 3>& pos) {
  if (!std::ranges::all_of(pos, [](float v) { return std::isfinite(v); })) return false;
  // Only all three zeros together mean no position; a single zero coordinate is valid.
  return !(pos[0] == 0 && pos[1] == 0 && pos[2] == 0);
}

NearbyCount players_near(const SamplePlayer& local, std::span<const SamplePlayer> players) {
  NearbyCount near;
  if (!position_known(local.pos)) return near;
  for (const SamplePlayer& other : players) {
    // The list may contain the local player, who is skipped by slot.
    if (other.slot == local.slot || !other.alive || !position_known(other.pos)) continue;
    // The limit itself counts: offsets of 420 and 560 give 176400 + 313600 = 490000, which is
    // near.
    if (!(squared_distance(local.pos, other.pos) <= kNearSquared)) continue;
    if (other.team == local.team)
      ++near.allies;
    else
      ++near.enemies;
  }
  return near;
}

StatSample stat_sample_take(double t, const SamplePlayer& local, std::span<const SamplePlayer> players,
                            RejuvCounts rejuv) {
  const NearbyCount near = players_near(local, players);
  // A local player on neither team 2 nor team 3 gets a rejuv count of 0.
  return {
      .time = t,
      .hero_damage = local.hero_damage,
      .object_damage = local.object_damage,
      .kills = local.kills,
      .deaths = local.deaths,
      .assists = local.assists,
      .health = local.health,
      .max_health = local.max_health,
      .team_rejuv_count = local.team == 2 ? rejuv.amber : local.team == 3 ? rejuv.sapphire : 0,
      .enemies_near = near.enemies,
      .allies_near = near.allies,
      .at_midboss = has_modifier(local, "CCitadel_Modifier_CanDamageMidBoss"),
      .capturing = has_modifier(local, "CCitadel_Modifier_CP_Capturer"),
  };
}

}  // namespace qm::capture
