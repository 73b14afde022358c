#pragma once
// The analysis of one running match as it is folded tick by tick. It lives
// in the pending slot until the match changes or the game detaches, and is
// never written in this form.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::enriched {

// Sorted by name in byte order; looked up by string_view without a copy.
using Metrics = std::map<std::string, double, std::less<>>;

// Adds x, creating the name at 0 first; an x of 0 does nothing, not even
// create the name.
void metric_add(Metrics& metrics, std::string_view name, double x);
void metric_set(Metrics& metrics, std::string_view name, double x);

struct EnrichedPlayer {
  std::int32_t slot = 0;
  std::int32_t team = 0;
  std::int32_t hero_id = 0;
  std::string hero_name;
  std::string steam_id;
  std::int32_t last_hero_damage = 0;
  std::int32_t last_object_damage = 0;
  std::int32_t last_healing = 0;
  bool initialised = false;
  Metrics metrics;
};

struct HitClusterStats {
  float last_hit = 0;
  bool has_last_hit = false;
  std::uint32_t landed_casts = 0;
  std::uint32_t enemies_hit = 0;
  std::uint32_t current_cluster = 0;
  std::uint32_t largest_cluster = 0;
  std::uint32_t instances = 0;  // local hits only: the debuff stacks summed
};

// A hit at `now`: it starts a new cast when the previous hit of the entry
// lies more than `window` before it.
void cluster_fold(HitClusterStats& stats, float now, float window, std::uint32_t stacks = 0);

struct AbilityUseState {
  std::string short_key;
  std::optional<float> ready_since;
  float last_cast_completed = 0;
  std::uint32_t uses = 0;
  float downtime_total = 0;
  std::uint32_t downtime_count = 0;
  bool initialised = false;
  bool was_ready = false;
};

// Crowd-control kinds and signature keys point into the static tables.
using SlotKind = std::pair<std::int32_t, std::string_view>;
using SlotRow = std::pair<std::int32_t, std::uint8_t>;
using SlotName = std::pair<std::int32_t, std::string>;
using TeamLane = std::pair<std::int32_t, std::int32_t>;

// Orders (slot, name) pairs and finds them by a view of the name.
struct SlotNameLess {
  using is_transparent = void;
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    if (a.first != b.first) {
      return a.first < b.first;
    }
    return std::string_view(a.second) < std::string_view(b.second);
  }
};

struct UrnInterval {
  float start = 0;
  float end = 0;
  bool operator==(const UrnInterval&) const = default;
};

struct EnrichedPending {
  std::string match_id;
  std::string game_mode;
  std::string match_mode;
  float first_clock = 0;
  float last_clock = 0;
  std::map<std::int32_t, EnrichedPlayer> players;

  // The previous tick's sets, each sorted and free of duplicates.
  std::vector<SlotKind> previous_cc;
  std::vector<std::int32_t> previous_rejuv_holders;
  std::vector<SlotRow> previous_signature;
  std::vector<SlotName> previous_local_hits;

  std::map<std::int32_t, double> rejuv_pickups;
  std::map<std::pair<std::int32_t, std::string_view>, HitClusterStats> signature_hits;
  std::map<SlotName, HitClusterStats, SlotNameLess> local_hits;
  std::map<std::int32_t, std::int32_t> team_rejuv_last;
  std::map<std::int32_t, double> team_rejuv_secured;
  bool team_counters_seen = false;
  std::map<TeamLane, std::int32_t> previous_walker_health;
  std::optional<std::int32_t> last_object_damage;
  float walker_damage = 0;
  std::vector<UrnInterval> urn_intervals;
  bool urn_active = false;
  float urn_start = 0;
  std::int32_t local_slot = 0;
  float last_ult_cast = 0;
  std::uint32_t died_with_ult_ready = 0;
  std::uint32_t takedowns_after_ult = 0;

  // The local player's ability use and ultimate observations.
  std::map<std::string, AbilityUseState, std::less<>> ability_use;
  float hp_pct_total = 0;
  std::uint32_t hp_pct_count = 0;
  float enemies_near_total = 0;
  float allies_near_total = 0;
  std::uint32_t near_count = 0;
  std::vector<std::int32_t> ult_hit_set;  // sorted, no duplicates
  float tracked_ult_cast = 0;
  float finalised_ult_cast = 0;
  float ult_enemies_hit_total = 0;
  std::uint32_t finalised_ult_casts = 0;
  std::vector<SlotKind> previous_cc_applied;
};

// Receives each record taken out of the pending slot, by value.
using EnrichedFlush = std::function<void(EnrichedPending)>;

}  // namespace qm::enriched
