/*
 * Folds successive live ticks into a running record of one match. Counters and modifiers arrive as
 * they stand now, so what happened is found by comparing a tick with what the record kept from the
 * one before. enriched_analyze_match settles the match and the clock first, then builds the
 * lookups, folds the players, and after them the hits and events that depend on both. TickScratch
 * holds the lists of one tick and swaps buffers with the record, so the next tick can reuse them.
 * A finished record goes to the flush callback, and a copy stays behind in case the same match
 * comes back.
 */
#include "enriched/analyze.h"

#include <algorithm>
#include <cmath>

#include "enriched/classification.h"
#include "enriched/metric_names.h"
#include "enriched/sorted_set.h"

namespace qm::enriched {
namespace {

using reader::LivePlayer;

constexpr float kMaxTickLength = 5.0F;
constexpr float kTakedownWindow = 4.0F;
constexpr std::int32_t kUltimateSlot = 3;
constexpr std::string_view kUrnCarrier = "CCitadel_Modifier_CP_Capturer";
constexpr std::string_view kRejuvCaster = "CCitadelItemPickupRejuv";

// A clock that is missing, NaN or infinite is no clock.
std::optional<float> tick_clock(const reader::MatchState& state) {
  if (state.clock && std::isfinite(*state.clock)) {
    return *state.clock;
  }
  return std::nullopt;
}

// Running totals read from game memory: the difference is taken in 64 bits
// so no pair of values can overflow, and a fall counts as nothing.
std::int64_t rise(std::int32_t now, std::int32_t before) {
  const std::int64_t d = std::int64_t{now} - std::int64_t{before};
  return d < 1 ? 0 : d;
}

EnrichedPending new_record(const reader::MatchState& state) {
  EnrichedPending record;
  record.match_id = state.match_id;
  record.game_mode = state.game_mode;
  record.match_mode = state.match_mode;
  // Both clocks start at the current one, so the tick that creates the record has length 0 and
  // adds no time.
  record.first_clock = tick_clock(state).value_or(0.0F);
  record.last_clock = record.first_clock;
  return record;
}

TagSet tags_of(const LivePlayer& p) {
  TagSet tags = 0;
  for (const auto& m : p.modifiers) {
    if (auto tag = fight_tag_of_modifier(m.name)) {
      tags |= TagSet{1} << static_cast<int>(*tag);
    }
  }
  // A player without a tagged modifier counts as open, so damage and time have at least one tag to
  // go under.
  return tags == 0 ? kOpenOnly : tags;
}

template <class F>
void for_each_tag(TagSet tags, F&& f) {
  for (std::size_t i = 0; i < kFightTagCount; ++i) {
    if ((tags & (TagSet{1} << i)) != 0) {
      f(static_cast<FightTag>(i));
    }
  }
}

void build_lookups(TickScratch& s, std::span<const LivePlayer> players, const LivePlayer* local) {
  s.heroes.clear();
  for (const auto& p : players) {
    auto it = std::find_if(s.heroes.begin(), s.heroes.end(), [&](const TickScratch::HeroEntry& e) {
      return e.team == p.team && e.hero_name == p.hero_name;
    });
    if (it == s.heroes.end()) {
      s.heroes.push_back({p.hero_name, p.team, p.slot, false});
    } else {
      it->slot = p.slot;
      // Two players of one team with the same hero cannot be told apart by name, so caster_of
      // gives no slot for them rather than a wrong one.
      it->ambiguous = true;
    }
  }
  std::size_t count = 0;
  if (local != nullptr) {
    for (const auto& ability : local->abilities) {
      // Entries of earlier ticks are overwritten in place to reuse their strings. count moves on
      // only for a name that is long enough, so a name that is too short is overwritten by the
      // next ability, and the resize below cuts off what is left over.
      if (count == s.local_abilities.size()) {
        s.local_abilities.emplace_back();
      }
      LocalAbility& entry = s.local_abilities[count];
      ability_match_name_into(ability.class_name, entry.match_name);
      if (entry.match_name.size() < kMinMatchName) {
        continue;
      }
      // Seconds within which hits are put down to the same cast: 5 for the ultimate slot, 3 for
      // the others.
      entry.window = ability.slot == kUltimateSlot ? 5.0F : 3.0F;
      ++count;
    }
  }
  s.local_abilities.resize(count);
  s.seen_slots.clear();
  s.tags_by_slot.clear();
  s.cc.clear();
  s.rejuv_holders.clear();
  s.signature.clear();
  s.local_hits.clear();
  s.pending_signature.clear();
  s.pending_local.clear();
}

std::optional<std::int32_t> caster_of(const TickScratch& s, std::string_view hero_name, std::int32_t team) {
  for (const auto& e : s.heroes) {
    if (e.team == team && e.hero_name == hero_name) {
      return e.ambiguous ? std::nullopt : std::optional<std::int32_t>(e.slot);
    }
  }
  return std::nullopt;
}

// The first reading of a player only sets the baselines, so damage dealt before tracking began is
// not counted. After 500, a reading of 800 adds 300 in full to each tag the player has, so sums
// over tags can exceed the real total. A drop from 800 to 100 adds nothing and makes 100 the new
// baseline.
void fold_counters(EnrichedPlayer& entry, const LivePlayer& p, TagSet tags, double dt) {
  if (entry.initialised) {
    const auto hero = static_cast<double>(rise(p.hero_damage, entry.last_hero_damage));
    const auto object = static_cast<double>(rise(p.object_damage, entry.last_object_damage));
    const auto healing = static_cast<double>(rise(p.healing, entry.last_healing));
    for_each_tag(tags, [&](FightTag tag) {
      const auto& names = tag_metric_names(tag);
      metric_add(entry.metrics, names.hero_damage, hero);
      metric_add(entry.metrics, names.objective_damage, object);
      metric_add(entry.metrics, names.healing, healing);
      metric_add(entry.metrics, names.time_seconds, dt);
    });
  } else {
    entry.slot = p.slot;
    entry.team = p.team;
    entry.hero_id = p.hero_id;
    entry.hero_name = p.hero_name;
    entry.steam_id = p.steam_id;
  }
  entry.last_hero_damage = p.hero_damage;
  entry.last_object_damage = p.object_damage;
  entry.last_healing = p.healing;
  entry.initialised = true;
}

void fold_cc_received(EnrichedPending& record, TickScratch& s, EnrichedPlayer& entry, const LivePlayer& p, double dt) {
  for (const auto& m : p.modifiers) {
    const auto kind = cc_kind_of_modifier(m.name);
    if (!kind) {
      continue;
    }
    const SlotKind key{p.slot, *kind};
    s.cc.push_back(key);
    const auto& names = cc_kind_metric_names(*kind);
    metric_add(entry.metrics, "cc.received.seconds", dt);
    metric_add(entry.metrics, names.received_seconds, dt);
    // Seconds grow on each tick the effect is seen, but an event is counted only when this slot
    // did not have the kind on the previous tick.
    if (!sorted_contains(record.previous_cc, key)) {
      metric_add(entry.metrics, "cc.received.events", 1);
      metric_add(entry.metrics, names.received_events, 1);
    }
  }
}

void fold_rejuv(EnrichedPending& record, TickScratch& s, const LivePlayer& p) {
  const bool holds = std::any_of(p.modifiers.begin(), p.modifiers.end(),
                                 [](const reader::LiveModifier& m) { return m.caster_name == kRejuvCaster; });
  if (!holds) {
    return;
  }
  s.rejuv_holders.push_back(p.slot);
  // A pickup is the step from not holding to holding: seen, gone and seen again makes two, while
  // holding through many ticks makes one.
  if (!sorted_contains(record.previous_rejuv_holders, p.slot)) {
    record.rejuv_pickups[p.slot] += 1;
  }
}

// Teams 2 and 3 oppose each other; other numbers give 0.
std::int32_t opposing_team(std::int32_t team) { return team == 2 ? 3 : team == 3 ? 2 : 0; }

void fold_signatures(EnrichedPending& record, TickScratch& s, const LivePlayer& p, const LivePlayer* local) {
  const bool local_counts_own = local != nullptr && !s.local_abilities.empty();
  for (const auto& m : p.modifiers) {
    for (std::uint8_t row_index : signature_rows_for(m.name)) {
      const auto& row = SIGNATURE_DEBUFFS[row_index];
      // A modifier name may stand for several rows, so the source must also contain the ability
      // name of the row.
      if (!text_contains(m.source, row.ability_name)) {
        continue;
      }
      const SlotRow key{p.slot, row_index};
      // Noted before the caster is looked up, so a debuff whose caster is unknown when it appears
      // is not tried again while it lasts.
      s.signature.push_back(key);
      if (sorted_contains(record.previous_signature, key)) {
        continue;
      }
      const auto caster = caster_of(s, row.hero_name, opposing_team(p.team));
      if (!caster) {
        continue;
      }
      // fold_local_hits already counts the local player's own abilities, so counting them here too
      // would double them. Without usable local abilities that function does nothing, and the hits
      // are kept here.
      if (local_counts_own && *caster == local->slot) {
        continue;
      }
      s.pending_signature.push_back({row.key, *caster, row.window});
    }
  }
}

void fold_local_hits(EnrichedPending& record, TickScratch& s, const LivePlayer& p, const LivePlayer* local) {
  if (local == nullptr || s.local_abilities.empty() || p.team == local->team) {
    return;
  }
  for (const auto& m : p.modifiers) {
    if (m.source.empty()) {
      continue;
    }
    modifier_source_normalise_into(m.source, s.normalised);
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < s.local_abilities.size(); ++i) {
      const auto& name = s.local_abilities[i].match_name;
      // The longest name found in the source wins, and the first one on a tie. With abilities
      // "bolt" and "boltstorm", a source containing "boltstorm" matches both and goes to the
      // second.
      if (text_contains(s.normalised, name) && (!best || name.size() > s.local_abilities[*best].match_name.size())) {
        best = i;
      }
    }
    if (!best) {
      continue;
    }
    const std::string& name = s.local_abilities[*best].match_name;
    s.local_hits.emplace_back(p.slot, name);
    if (!sorted_contains(record.previous_local_hits, p.slot, name)) {
      // Stack counts below 2, including 0 and negative ones, count as one hit. The ability is
      // stored by its index in local_abilities, which must not change until the hits are
      // clustered.
      s.pending_local.push_back({*best, m.stacks >= 2 ? static_cast<std::uint32_t>(m.stacks) : 1U});
    }
  }
}

void fold_team_rejuv(EnrichedPending& record, std::int32_t team, std::int32_t count) {
  if (count >= 1) {
    record.team_counters_seen = true;
  }
  auto it = record.team_rejuv_last.find(team);
  // The first count of a team is only a baseline, since it may have been reached before tracking
  // began. After that the step from 0 to 1 or more counts: 0, 1, 2, 0, 1 makes two secured.
  if (it == record.team_rejuv_last.end()) {
    record.team_rejuv_last.emplace(team, count);
    return;
  }
  if (count >= 1 && it->second == 0) {
    record.team_rejuv_secured[team] += 1;
  }
  it->second = count;
}

bool ultimate_ready(const LivePlayer& local, float now) {
  auto it = std::find_if(local.abilities.begin(), local.abilities.end(),
                         [](const reader::LiveAbility& a) { return a.slot == kUltimateSlot; });
  // A cooldown end of 0 is not taken as ready. The 0.001 absorbs rounding: an end of 120 counts as
  // reached at 119.9995.
  return it != local.abilities.end() && 0 < it->cooldown_end && it->cooldown_end <= now + 0.001F;
}

void fold_walkers(EnrichedPending& record, TickScratch& s, std::span<const reader::LiveWalker> walkers,
                  const LivePlayer& local) {
  s.walker_health.clear();
  for (const auto& w : walkers) {
    s.walker_health[{w.team, w.lane}] = w.health;
  }
  std::int64_t enemy_loss = 0;
  for (const auto& [team_lane, health] : s.walker_health) {
    if (team_lane.first == local.team) {
      continue;
    }
    // Only a walker seen on both readings can add a loss, and a rise in health adds nothing.
    auto before = record.previous_walker_health.find(team_lane);
    if (before != record.previous_walker_health.end() && before->second > health) {
      enemy_loss += std::int64_t{before->second} - health;
    }
  }
  std::swap(record.previous_walker_health, s.walker_health);
  if (record.last_object_damage) {
    const std::int64_t d = rise(local.object_damage, *record.last_object_damage);
    // The walkers may have been hit by others, and the player may have hit other objects, so the
    // smaller figure is credited: a loss of 300 and a rise of 200 give 200, a loss of 300 and a
    // rise of 500 give 300.
    const std::int64_t credited = std::min(enemy_loss, d);
    if (credited >= 1) {
      record.walker_damage += static_cast<float>(credited);
    }
  }
  record.last_object_damage = local.object_damage;
}

std::string_view tag_metric_for_event(FightTag tag, std::string_view kind) {
  const auto& names = tag_metric_names(tag);
  return kind == "kill" ? names.kills : kind == "death" ? names.deaths : names.assists;
}

void fold_events(EnrichedPending& record, const TickScratch& s, std::span<const reader::LiveEvent> events,
                 bool local_present, bool ult_ready, float now) {
  for (const auto& event : events) {
    const bool kill = event.kind == "kill";
    const bool death = event.kind == "death";
    const bool assist = event.kind == "assist";
    if (!(kill || death || assist) || !event.slot) {
      continue;
    }
    const std::int32_t slot = *event.slot;
    if (death && slot == record.local_slot && ult_ready) {
      record.died_with_ult_ready += 1;
    }
    // The kill or assist must come at most 4 seconds after the cast: with a cast at 100, one at
    // 103.5 counts and one at 104.5 does not. A last_ult_cast of 0 stands for no cast.
    if ((kill || assist) && slot == record.local_slot && local_present && record.last_ult_cast > 0 &&
        now - record.last_ult_cast <= kTakedownWindow) {
      record.takedowns_after_ult += 1;
    }
    // Looked up with find because operator[] would create an empty player for a slot that was not
    // folded.
    auto entry = record.players.find(slot);
    if (entry == record.players.end()) {
      continue;
    }
    auto tags = std::find_if(s.tags_by_slot.begin(), s.tags_by_slot.end(),
                             [&](const auto& t) { return t.first == slot; });
    // A player known from earlier ticks but absent from this one has no tags here, so the event
    // goes under open.
    const TagSet set = tags == s.tags_by_slot.end() ? kOpenOnly : tags->second;
    for_each_tag(set, [&](FightTag tag) { metric_add(entry->second.metrics, tag_metric_for_event(tag, event.kind), 1); });
  }
}

}  // namespace

bool tick_match_current(const reader::MatchState& state) {
  // An empty id and "0" both mean that there is no match to record. Once this is false, the next
  // call to enriched_analyze_match flushes the pending record.
  return state.game_phase == "GameInProgress" && !state.match_id.empty() && state.match_id != "0";
}

void enriched_flush_pending(PendingState& state, const EnrichedFlush& flush) {
  if (!state.pending) {
    return;
  }
  // The copy has to be made before the move below empties the record. pending is also reset before
  // the callback runs, so the callback finds the state already settled.
  state.last_flushed = *state.pending;
  EnrichedPending record = std::move(*state.pending);
  state.pending.reset();
  if (flush) {
    flush(std::move(record));
  }
}

void enriched_analyze_match(PendingState& state, const reader::LiveTick& tick,
                            std::span<const reader::LiveEvent> events, const EnrichedFlush& flush) {
  const reader::MatchState& match = tick.roster->match_state;
  const std::span<const LivePlayer> players = tick.roster->players;

  // 1. Match change.
  const bool current = tick_match_current(match);
  // Flushed before a new record is made, so the ticks of two matches do not mix.
  if (state.pending && (!current || match.match_id != state.pending->match_id)) {
    enriched_flush_pending(state, flush);
  }
  if (!current) {
    return;
  }
  if (!state.pending) {
    // If the phase leaves GameInProgress for a while and returns with the same match id, the
    // flushed record is taken up again with its totals and baselines. A later flush then hands
    // over the same match with the totals continued, not started afresh.
    if (state.last_flushed && state.last_flushed->match_id == match.match_id) {
      state.pending = std::move(state.last_flushed);
    } else {
      state.pending = new_record(match);
    }
    state.last_flushed.reset();
  }
  EnrichedPending& record = *state.pending;
  TickScratch& s = state.scratch;

  // 2. Clock.
  const float now = tick_clock(match).value_or(record.last_clock);
  // A missing clock repeats the last one and gives 0, and so does a clock that runs backwards. A
  // gap is cut to 5 seconds: from 100 to 130 adds 5, so time that was not observed is not credited
  // to the current tags.
  const double dt = std::clamp(now - record.last_clock, 0.0F, kMaxTickLength);
  record.last_clock = now;

  // 3. Lookups.
  const auto local_it = std::find_if(players.begin(), players.end(), [](const LivePlayer& p) { return p.is_local; });
  const LivePlayer* local = local_it == players.end() ? nullptr : &*local_it;
  // Must run before the player loop: it empties the lists the loop fills, and finding a caster
  // needs the heroes of the whole roster.
  build_lookups(s, players, local);
  const bool urn_active = std::any_of(players.begin(), players.end(), [](const LivePlayer& p) {
    return std::any_of(p.modifiers.begin(), p.modifiers.end(),
                       [](const reader::LiveModifier& m) { return m.name == kUrnCarrier; });
  });

  // 4. Players. A slot read twice in one tick is folded once: a second
  // reading would be measured against the first one's baselines.
  for (const auto& p : players) {
    if (std::find(s.seen_slots.begin(), s.seen_slots.end(), p.slot) != s.seen_slots.end()) {
      continue;
    }
    s.seen_slots.push_back(p.slot);
    const TagSet tags = tags_of(p);
    EnrichedPlayer& entry = record.players[p.slot];
    fold_counters(entry, p, tags, dt);
    fold_cc_received(record, s, entry, p, dt);
    fold_rejuv(record, s, p);
    fold_signatures(record, s, p, local);
    fold_local_hits(record, s, p, local);
    // Kept for fold_events, which puts kills, deaths and assists under the tags the player had on
    // this tick.
    s.tags_by_slot.emplace_back(p.slot, tags);
  }

  // 5. This tick's sets become the previous ones; the old buffers are
  // reused by the next tick.
  sorted_finish(s.local_hits);
  sorted_finish(s.signature);
  sorted_finish(s.cc);
  sorted_finish(s.rejuv_holders);
  // The next tick searches these lists with sorted_contains, so they are finished before the swap.
  // Swapping earlier, inside the player loop, would make new effects look old.
  std::swap(record.previous_local_hits, s.local_hits);
  std::swap(record.previous_signature, s.signature);
  std::swap(record.previous_cc, s.cc);
  std::swap(record.previous_rejuv_holders, s.rejuv_holders);

  // 6. Team rejuvenator counters.
  fold_team_rejuv(record, 2, match.amber_rejuv_count);
  fold_team_rejuv(record, 3, match.sapphire_rejuv_count);

  // 7 and 8. Hits, clustered by cast.
  if (local != nullptr) {
    for (const auto& hit : s.pending_local) {
      const LocalAbility& ability = s.local_abilities[hit.ability];
      // Searched with a view of the name, so the owning key is built only for the first hit of an
      // ability.
      auto it = record.local_hits.find(std::pair<std::int32_t, std::string_view>{local->slot, ability.match_name});
      if (it == record.local_hits.end()) {
        it = record.local_hits.emplace(SlotName{local->slot, ability.match_name}, HitClusterStats{}).first;
      }
      cluster_fold(it->second, now, ability.window, hit.stacks);
    }
  }
  for (const auto& hit : s.pending_signature) {
    cluster_fold(record.signature_hits[{hit.caster, hit.key}], now, hit.window);
  }

  // 9. The local player.
  bool ult_ready = false;
  if (local != nullptr) {
    // Kept when a later tick has no local player, so fold_events still compares deaths with the
    // last known slot.
    record.local_slot = local->slot;
    ult_ready = ultimate_ready(*local, now);
    enriched_player_rollup(record, *local, players, now);
    ult_hits_track(record, players, local->slot, local->team, now);
    cc_applied_rollup(record, players, local->slot, local->team, s.local_abilities, dt, s.normalised, s.cc_applied);
    fold_walkers(record, s, tick.roster->walkers, *local);
  }

  // 10. Urn periods.
  if (urn_active && !record.urn_active) {
    // A period runs from the first tick with a carrier to the first tick without one: carried from
    // 300 and gone at 320 gives 300 to 320. The test asks whether anyone carries the urn, so a
    // change of carrier between two ticks does not split the period.
    record.urn_start = now;
  } else if (!urn_active && record.urn_active) {
    record.urn_intervals.push_back({record.urn_start, now});
  }
  record.urn_active = urn_active;

  // 11. Events.
  fold_events(record, s, events, local != nullptr, ult_ready, now);
}

}  // namespace qm::enriched
