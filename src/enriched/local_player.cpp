/*
 * Turns each tick's view of the local player into ability-use, ultimate and crowd-control figures
 * in the pending record. The rollup over his abilities detects a cast by its completion time
 * moving forward, and a cast in the ultimate slot stamps last_ult_cast. ult_hits_track reads that
 * stamp, so it picks up a cast in the same tick only when it runs after the rollup; it then
 * gathers damaged enemies until the window closes. cc_applied_rollup works apart from these,
 * against its own set from the previous tick.
 */
#include "enriched/local_player.h"

#include <algorithm>
#include <cmath>

#include "enriched/classification.h"
#include "enriched/metric_names.h"
#include "enriched/sorted_set.h"

namespace qm::enriched {
namespace {

constexpr std::int32_t kUltimateSlot = 3;
constexpr float kNearDistance = 700.0F;
constexpr float kUltHitWindow = 1.5F;
constexpr float kUltHitLead = 0.5F;

bool has_position(const std::array<float, 3>& pos) { return !(pos[0] == 0 && pos[1] == 0 && pos[2] == 0); }

bool within_near(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  const float dx = a[0] - b[0];
  const float dy = a[1] - b[1];
  const float dz = a[2] - b[2];
  // NaN or infinite positions give NaN or infinity here and so never count.
  return std::sqrt(dx * dx + dy * dy + dz * dz) <= kNearDistance;
}

float health_percent(const reader::LivePlayer& p) {
  // -1 stands for no reading; ultimate_cast leaves it out of both the total and the count.
  // Otherwise 450 of 600 health gives 75.
  if (p.max_health <= 0) {
    return -1;
  }
  const float pct = static_cast<float>(p.health) / static_cast<float>(p.max_health) * 100.0F;
  return std::clamp(pct, 0.0F, 100.0F);
}

void ultimate_cast(EnrichedPending& record, const reader::LivePlayer& local, std::span<const reader::LivePlayer> players,
                   float hp_pct, float now) {
  record.last_ult_cast = now;
  if (hp_pct >= 0) {
    record.hp_pct_total += hp_pct;
    record.hp_pct_count += 1;
  }
  // An all-zero position counts as unknown. Returning here also leaves near_count alone, so it
  // counts only casts whose surroundings were examined.
  if (!has_position(local.pos)) {
    return;
  }
  std::uint32_t enemies = 0;
  std::uint32_t allies = 0;
  for (const auto& p : players) {
    if (p.slot == local.slot || !has_position(p.pos) || !within_near(local.pos, p.pos)) {
      continue;
    }
    (p.team == local.team ? allies : enemies) += 1;
  }
  record.enemies_near_total += static_cast<float>(enemies);
  record.allies_near_total += static_cast<float>(allies);
  record.near_count += 1;
}

}  // namespace

float sane_game_time(float t) { return std::isfinite(t) ? t : -1.0F; }

void enriched_player_rollup(EnrichedPending& record, const reader::LivePlayer& local,
                            std::span<const reader::LivePlayer> players, float now) {
  if (local.abilities.empty()) {
    return;
  }
  record.local_slot = local.slot;
  const float hp_pct = health_percent(local);
  for (const auto& ability : local.abilities) {
    const float cooldown_end = sane_game_time(ability.cooldown_end);
    const float cast_completed = sane_game_time(ability.cast_completed);
    if (cooldown_end == -1 && cast_completed == -1) {
      continue;
    }
    auto it = record.ability_use.find(ability.class_name);
    if (it == record.ability_use.end()) {
      AbilityUseState state;
      state.short_key = ability_short_key(ability.slot, ability.class_name);
      // The first sight only sets the baseline, so a cast completed before the ability was first
      // seen is not counted as a use.
      state.last_cast_completed = cast_completed < 0 ? 0 : cast_completed;
      state.initialised = true;
      record.ability_use.emplace(ability.class_name, std::move(state));
      continue;
    }
    AbilityUseState& state = it->second;
    // A cooldown end of 0 or -1 does not count as ready; the 0.001 absorbs rounding when the end
    // falls on the current tick.
    const bool ready = 0 < cooldown_end && cooldown_end <= now + 0.001F;
    if (ready && !state.was_ready) {
      state.ready_since = cooldown_end;
    }
    state.was_ready = ready;
    // The 0.05 margin ignores jitter in the time: after 50.00, a reading of 50.03 is no new use,
    // while 50.10 is one.
    if (cast_completed > state.last_cast_completed + 0.05F) {
      state.uses += 1;
      if (state.ready_since) {
        // ready_since outlives the switch to a new cooldown, so the wait is still known here:
        // ready at 100 and cast seen at 104.5 adds 4.5 seconds.
        state.downtime_total += std::max(now - *state.ready_since, 0.0F);
        state.downtime_count += 1;
        state.ready_since.reset();
      }
      state.was_ready = false;
      if (ability.slot == kUltimateSlot) {
        ultimate_cast(record, local, players, hp_pct, now);
      }
    }
    // The maximum keeps the baseline when the time reads -1; otherwise the next valid reading of
    // the same cast would count as another use.
    state.last_cast_completed = std::max(state.last_cast_completed, cast_completed);
  }
}

void ult_cast_finalise(EnrichedPending& record, float cast) {
  if (cast <= 0 || cast == record.finalised_ult_cast) {
    return;
  }
  // The size is taken from the set as it stands, so this must run before the set is cleared. A
  // cast that hit nobody adds 0 but still counts as a cast.
  record.ult_enemies_hit_total += static_cast<float>(record.ult_hit_set.size());
  record.finalised_ult_casts += 1;
  record.finalised_ult_cast = cast;
}

void ult_hits_track(EnrichedPending& record, std::span<const reader::LivePlayer> players, std::int32_t local_slot,
                    std::int32_t local_team, float now) {
  const float cast = record.last_ult_cast;
  if (cast <= 0 || cast == record.finalised_ult_cast) {
    return;
  }
  // A new cast inside the old one's window closes the old one first. When that one was already
  // finalised, or none was tracked, the call does nothing.
  if (cast != record.tracked_ult_cast) {
    ult_cast_finalise(record, record.tracked_ult_cast);
    record.tracked_ult_cast = cast;
    record.ult_hit_set.clear();
  }
  // For a cast stamped at 200, hits are gathered through 201.5; the first later tick closes the
  // cast, and the guard above then ignores it.
  if (now > cast + kUltHitWindow) {
    ult_cast_finalise(record, cast);
    return;
  }
  auto is_local_pawn = [&](std::string_view pawn) {
    return std::any_of(players.begin(), players.end(), [&](const reader::LivePlayer& p) {
      return p.slot == local_slot && !p.pawn_addr.empty() && p.pawn_addr == pawn;
    });
  };
  for (const auto& p : players) {
    if (p.team == local_team || p.team == 0 || p.damaged_by_pawn.empty()) {
      continue;
    }
    // The lead accepts damage dated slightly before the stamp, which is the tick that noticed the
    // cast: for 200, damage from 199.5 on counts.
    if (p.damaged_last >= cast - kUltHitLead && is_local_pawn(p.damaged_by_pawn)) {
      sorted_insert(record.ult_hit_set, p.slot);
    }
  }
}

void cc_applied_rollup(EnrichedPending& record, std::span<const reader::LivePlayer> players, std::int32_t local_slot,
                       std::int32_t local_team, std::span<const LocalAbility> local_abilities, double dt,
                       std::string& normalised, std::vector<SlotKind>& this_tick) {
  if (local_abilities.empty()) {
    return;
  }
  this_tick.clear();
  auto local_entry = record.players.find(local_slot);
  // Without an entry for the local player no metrics are written, but the set is still built, so
  // effects already running do not look new later.
  Metrics* metrics = local_entry == record.players.end() ? nullptr : &local_entry->second.metrics;
  for (const auto& p : players) {
    if (p.slot == local_slot || p.team == local_team || p.team == 0) {
      continue;
    }
    for (const auto& modifier : p.modifiers) {
      const auto kind = cc_kind_of_modifier(modifier.name);
      if (!kind) {
        continue;
      }
      modifier_source_normalise_into(modifier.source, normalised);
      const bool by_local = std::any_of(local_abilities.begin(), local_abilities.end(), [&](const LocalAbility& a) {
        return a.match_name.size() >= kMinMatchName && text_contains(normalised, a.match_name);
      });
      if (!by_local) {
        continue;
      }
      const SlotKind key{p.slot, *kind};
      // An event is counted only when this enemy did not carry the kind on the previous tick; the
      // seconds grow by dt on each tick it lasts.
      const bool is_new = !sorted_contains(record.previous_cc_applied, key);
      this_tick.push_back(key);
      if (metrics != nullptr) {
        const auto& names = cc_kind_metric_names(*kind);
        metric_add(*metrics, "cc.applied.seconds", dt);
        metric_add(*metrics, names.applied_seconds, dt);
        if (is_new) {
          metric_add(*metrics, "cc.applied.events", 1);
          metric_add(*metrics, names.applied_events, 1);
        }
      }
    }
  }
  // The next tick searches this set by bisection, so it must be sorted before it becomes the
  // previous one.
  sorted_finish(this_tick);
  std::swap(record.previous_cc_applied, this_tick);
}

}  // namespace qm::enriched
