/*
 * Turns the pending record of a match into its final document. Open state is settled first, then
 * team and hit totals become named metrics on each player, and the local player alone gets
 * ability, ultimate and objective figures. Ratios come last because they read metrics written by
 * the earlier steps. The finished metrics are then copied into a JSON document with one entry per
 * player slot.
 */
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "enriched/enriched_match.h"
#include "enriched/local_player.h"

namespace qm::enriched {
namespace {

constexpr std::string_view kAbilityPrefix = "ability.";
constexpr std::string_view kUsedSuffix = ".used";

// Looks up without inserting, so credits and hits for a slot that has no player are dropped
// instead of creating an empty player.
EnrichedPlayer* player_entry(EnrichedPending& record, std::int32_t slot) {
  auto it = record.players.find(slot);
  return it == record.players.end() ? nullptr : &it->second;
}

double metric_or_zero(const Metrics& metrics, std::string_view name) {
  auto it = metrics.find(name);
  return it == metrics.end() ? 0.0 : it->second;
}

void close_open_urn(EnrichedPending& record) {
  // An urn still active when the record ends is closed at the last clock seen, so it counts in
  // both urnFights and urnFightSeconds. Clearing the flag keeps a second call from adding it
  // again.
  if (record.urn_active) {
    record.urn_intervals.push_back({record.urn_start, record.last_clock});
    record.urn_active = false;
  }
}

// With the teams' own counters every player of a side shares each rise;
// without them only the players seen taking the buff are credited.
void credit_rejuvenators(EnrichedPending& record) {
  if (record.team_counters_seen) {
    for (auto& [slot, player] : record.players) {
      auto secured = record.team_rejuv_secured.find(player.team);
      // A team without an entry or with a zero count gets no metric at all, rather than a metric
      // of 0.
      if (secured != record.team_rejuv_secured.end() && secured->second > 0) {
        metric_add(player.metrics, "midboss.rejuvSecured", secured->second);
      }
    }
    return;
  }
  for (const auto& [slot, count] : record.rejuv_pickups) {
    if (auto* player = player_entry(record, slot)) metric_add(player->metrics, "midboss.rejuvSecured", count);
  }
}

void write_hit_stats(Metrics& metrics, std::string_view key, const HitClusterStats& stats, bool with_instances) {
  metric_set(metrics, fmt::format("ability.{}.landedCasts", key), stats.landed_casts);
  metric_set(metrics, fmt::format("ability.{}.enemiesHit", key), stats.enemies_hit);
  metric_set(metrics, fmt::format("ability.{}.maxEnemiesInCast", key), stats.largest_cluster);
  // Guards the division: without a landed cast there is no average. Two landed casts that hit five
  // enemies in total give 2.5.
  if (stats.landed_casts != 0) {
    metric_set(metrics, fmt::format("ability.{}.avgEnemiesPerLandedCast", key),
               static_cast<double>(stats.enemies_hit) / static_cast<double>(stats.landed_casts));
  }
  // The instance count is written only when it exceeds the enemies hit, so a missing instancesHit
  // means it would have added nothing. Signature hits never write it.
  if (with_instances && stats.enemies_hit < stats.instances) {
    metric_set(metrics, fmt::format("ability.{}.instancesHit", key), stats.instances);
  }
}

void write_hits(EnrichedPending& record) {
  // The map key pairs the player slot with the ability key that goes into the metric names.
  for (const auto& [key, stats] : record.signature_hits) {
    if (auto* player = player_entry(record, key.first)) write_hit_stats(player->metrics, key.second, stats, false);
  }
  for (const auto& [key, stats] : record.local_hits) {
    if (auto* player = player_entry(record, key.first)) write_hit_stats(player->metrics, key.second, stats, true);
  }
}

void write_ability_use(const EnrichedPending& record, Metrics& metrics) {
  for (const auto& [class_name, state] : record.ability_use) {
    // An ability with neither a use nor a measured downtime leaves no trace. One with downtime but
    // no use still writes a used count of 0.
    if (state.uses == 0 && state.downtime_count == 0) continue;
    metric_set(metrics, fmt::format("ability.{}.used", state.short_key), state.uses);
    if (state.downtime_count != 0) {
      metric_set(metrics, fmt::format("ability.{}.downtimeTotalSeconds", state.short_key), state.downtime_total);
      // The total is divided by the number of downtimes, not by uses: 30 seconds over 4 downtimes
      // gives 7.5.
      metric_set(metrics, fmt::format("ability.{}.downtimeAvgSeconds", state.short_key),
                 state.downtime_total / static_cast<float>(state.downtime_count));
    }
  }
}

void write_ultimate_and_objectives(EnrichedPending& record, Metrics& metrics) {
  if (record.hp_pct_count != 0) {
    metric_set(metrics, "ability.ult.hpPctAtCast", record.hp_pct_total / static_cast<float>(record.hp_pct_count));
  }
  if (record.died_with_ult_ready != 0) metric_set(metrics, "ability.ult.diedReadyCount", record.died_with_ult_ready);
  if (record.takedowns_after_ult != 0) {
    metric_set(metrics, "ability.ult.takedownsAfterCast", record.takedowns_after_ult);
  }
  if (record.walker_damage > 0) metric_set(metrics, "objectives.walkerDamage", record.walker_damage);
  // A cast still inside its collection window counts with the hits so far.
  if (record.tracked_ult_cast > 0) ult_cast_finalise(record, record.tracked_ult_cast);
  // Read only after the open cast above has been finalised, so that cast is part of both the
  // average and the total.
  if (record.finalised_ult_casts != 0) {
    metric_set(metrics, "ability.ult.enemiesHitAvg",
               record.ult_enemies_hit_total / static_cast<float>(record.finalised_ult_casts));
    metric_set(metrics, "ability.ult.enemiesHitTotal", record.ult_enemies_hit_total);
  }
  if (record.near_count != 0) {
    const auto count = static_cast<float>(record.near_count);
    metric_set(metrics, "ability.ult.enemiesNearOnCastAvg", record.enemies_near_total / count);
    metric_set(metrics, "ability.ult.alliesNearOnCastAvg", record.allies_near_total / count);
  }
}

// Pairs "ability.X.used" with "ability.X.enemiesHit": only where the use
// counts and the hits were stored under the same text.
void write_hits_per_use(Metrics& metrics) {
  // The keys are copied out first because the second loop adds metrics to the same container that
  // the first loop walks.
  std::vector<std::string> keys;
  for (const auto& [name, value] : metrics) {
    const std::string_view n = name;
    // The length test keeps prefix and suffix from sharing a dot. "ability.used" has 12 characters
    // and matches both, but 12 - 8 - 5 would wrap below zero in the length computed below.
    if (n.size() >= kAbilityPrefix.size() + kUsedSuffix.size() && n.starts_with(kAbilityPrefix) &&
        n.ends_with(kUsedSuffix)) {
      // "ability.hook.used" has 17 characters, and 17 - 8 - 5 leaves the 4 of "hook".
      keys.emplace_back(n.substr(kAbilityPrefix.size(), n.size() - kAbilityPrefix.size() - kUsedSuffix.size()));
    }
  }
  for (const auto& key : keys) {
    const double used = metric_or_zero(metrics, fmt::format("ability.{}.used", key));
    const double hit = metric_or_zero(metrics, fmt::format("ability.{}.enemiesHit", key));
    // A missing metric reads as 0, so the ratio is written only when both sides exist and are
    // positive. Six enemies hit over four uses gives 1.5.
    if (used > 0 && hit > 0) metric_set(metrics, fmt::format("ability.{}.avgEnemiesPerUse", key), hit / used);
  }
}

float urn_fight_seconds(const std::vector<UrnInterval>& intervals) {
  float total = 0;
  // An interval whose end lies before its start adds 0 instead of shortening the total. It is
  // still counted in urnFights, which is the plain number of intervals.
  for (const auto& urn : intervals) total += std::max(urn.end - urn.start, 0.0F);
  return total;
}

EnrichedMatch build_document(const EnrichedPending& record) {
  EnrichedMatch doc;
  doc["schemaVersion"] = kEnrichedSchemaVersion;
  doc["producer"] = kEnrichedProducer;
  doc["matchId"] = record.match_id;
  doc["gameMode"] = record.game_mode;
  doc["matchMode"] = record.match_mode;
  doc["durationS"] = static_cast<double>(std::max(record.last_clock - record.first_clock, 0.0F));
  doc["urnFights"] = record.urn_intervals.size();
  doc["urnFightSeconds"] = static_cast<double>(urn_fight_seconds(record.urn_intervals));
  // Created explicitly as an object, so a match without players yields an empty object and not
  // null.
  Json players = Json::object();
  for (const auto& [slot, player] : record.players) {
    Json metrics = Json::object();
    for (const auto& [name, value] : player.metrics) metrics[name] = value;
    players[std::to_string(slot)] = Json{{"slot", player.slot},         {"team", player.team},
                                         {"heroId", player.hero_id},    {"heroName", player.hero_name},
                                         {"steamId", player.steam_id}, {"metrics", std::move(metrics)}};
  }
  doc["players"] = std::move(players);
  return doc;
}

}  // namespace

// Works on its own copy of the record, since closing the urn and finalising the last cast change
// it. Hits must be written before the per-use ratios, which look up enemiesHit by name.
EnrichedMatch enriched_derive_stats(EnrichedPending record) {
  close_open_urn(record);
  credit_rejuvenators(record);
  write_hits(record);
  // When the local slot has no player, its metrics are skipped and the document is still built
  // from the others.
  if (auto* local = player_entry(record, record.local_slot)) {
    write_ability_use(record, local->metrics);
    write_ultimate_and_objectives(record, local->metrics);
    write_hits_per_use(local->metrics);
  }
  return build_document(record);
}

}  // namespace qm::enriched
