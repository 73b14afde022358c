/*
 * Builds live ticks from plain values and runs them through the fold, so that a test can write a
 * match as a short sequence of ticks. The small builders fill players, modifiers and abilities,
 * which are then placed in a tick's roster beside the match state. A Fold keeps one PendingState
 * for its whole life, so the order of its calls is the order of the match. Records that are handed
 * out gather in flushed, while the open one is read in place.
 */
#pragma once
// Live ticks built by hand, and a fold that keeps what it flushed.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "enriched/analyze.h"

namespace qm::enriched::testing {

inline reader::LiveModifier modifier(std::string name, std::string source = "", std::string caster = "",
                                     std::int16_t stacks = 0) {
  reader::LiveModifier m;
  m.name = std::move(name);
  m.source = std::move(source);
  m.caster_name = std::move(caster);
  m.stacks = stacks;
  return m;
}

// The ids are derived from the slot, so slot 2 has hero id 102 and steam id 7650002 in any tick
// that contains it.
inline reader::LivePlayer player(std::int32_t slot, std::int32_t team, std::string hero = "Hero") {
  reader::LivePlayer p;
  p.slot = slot;
  p.team = team;
  p.hero_name = std::move(hero);
  p.hero_id = slot + 100;
  p.steam_id = std::to_string(7650000 + slot);
  return p;
}

// Both floats are clock times, first the cooldown's end and then the last completed cast; the
// compiler does not notice if they are swapped.
inline reader::LiveAbility ability(std::string class_name, std::int32_t slot, float cooldown_end, float cast_completed) {
  reader::LiveAbility a;
  a.class_name = std::move(class_name);
  a.slot = slot;
  a.cooldown_end = cooldown_end;
  a.cast_completed = cast_completed;
  return a;
}

// The defaults describe a match in progress, so a test names an id or phase just to leave it.
// live_events stays empty here, and Fold takes its events as a separate argument.
inline reader::LiveTick tick(std::optional<float> clock, std::vector<reader::LivePlayer> players,
                             std::string match_id = "4711", std::string phase = "GameInProgress") {
  reader::LiveTick t;
  t.roster.edit().match_state.match_id = std::move(match_id);
  t.roster.edit().match_state.game_phase = std::move(phase);
  t.roster.edit().match_state.game_mode = "normal";
  t.roster.edit().match_state.match_mode = "unranked";
  t.roster.edit().match_state.clock = clock;
  t.roster.edit().players = std::move(players);
  return t;
}

inline reader::LiveEvent event(std::string kind, std::optional<std::int32_t> slot) {
  reader::LiveEvent e;
  e.kind = std::move(kind);
  e.slot = slot;
  return e;
}

inline constexpr const char* kUlt = "CCitadel_Ability_Lash_Ultimate";

// The local player, slot 1 on team 2, whose pawn is "0x1000".
inline reader::LivePlayer local_with(std::vector<reader::LiveAbility> abilities) {
  auto me = player(1, 2, "Lash");
  me.is_local = true;
  // This must equal the default attacker in damaged(), or hits on enemies are not traced to the
  // local player.
  me.pawn_addr = "0x1000";
  me.abilities = std::move(abilities);
  return me;
}

// A player last damaged at `when` by the pawn `by`.
inline reader::LivePlayer damaged(std::int32_t slot, std::int32_t team, float when, std::string by = "0x1000") {
  auto p = player(slot, team);
  p.damaged_by_pawn = std::move(by);
  p.damaged_last = when;
  return p;
}

struct Fold {
  PendingState state;
  std::vector<EnrichedPending> flushed;

  void operator()(const reader::LiveTick& t, const std::vector<reader::LiveEvent>& events = {}) {
    // The callback may run during a normal tick, when a changed id or phase closes the record, so
    // flushed can grow without a detach.
    enriched_analyze_match(state, t, events, [this](EnrichedPending r) { flushed.push_back(std::move(r)); });
  }
  void detach() {
    enriched_flush_pending(state, [this](EnrichedPending r) { flushed.push_back(std::move(r)); });
  }
  // Needs a pending record: after a flush that started no new one, the optional is empty and must
  // not be dereferenced. metric() and has_metric() rely on the same condition.
  EnrichedPending& record() { return *state.pending; }
  // A metric of a player in the pending record; 0 when it is missing.
  double metric(std::int32_t slot, const std::string& name) {
    auto p = state.pending->players.find(slot);
    if (p == state.pending->players.end()) {
      return 0;
    }
    auto m = p->second.metrics.find(name);
    return m == p->second.metrics.end() ? 0 : m->second;
  }
  // Tells a metric that was never written from one that is 0, which metric() cannot do.
  bool has_metric(std::int32_t slot, const std::string& name) {
    auto p = state.pending->players.find(slot);
    return p != state.pending->players.end() && p->second.metrics.contains(name);
  }
};

}  // namespace qm::enriched::testing
