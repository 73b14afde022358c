#include "reader/live/tick_compare.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

namespace qm::reader {

namespace {

// Counters and the ultimate move by float noise between reads; a change
// must clear this margin to count.
constexpr float kFloatMargin = 0.05f;

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

struct EventMaker {
  const LiveSnapshot& roster;
  std::vector<LiveEvent>& events;

  void add(std::string kind, std::optional<std::int32_t> slot = {}, std::optional<std::int32_t> other_slot = {},
           std::optional<std::string> detail = {}) {
    events.push_back({0, std::move(kind), roster.match_state.match_id, roster.match_state.clock, slot, other_slot,
                      std::move(detail)});
  }
};

// The previous tick's modifiers are updated in place rather than built
// anew: a match keeps most of its modifiers from one tick to the next, and
// each would otherwise cost a node and a name. A pawn whose list no read
// wrote since the last comparison, which met it, is passed over: compared
// again it would say nothing and leave its modifiers as they are (unless
// two of them share a serial, whose stacks compare with each other).
void compare_modifiers(const ModifierSampleSource& taken, TickState& state, std::vector<std::string>& notes) {
  ModifierPrev& prev = state.modifier_prev;
  const bool had_any = !prev.empty();
  const std::uint64_t pass = ++state.modifier_pass;
  const std::uint64_t since = state.modifier_read;
  std::vector<std::uint64_t> passed;
  std::size_t passed_modifiers = 0, met = 0;
  auto pass_over = [&](const PawnModifierList& list) {
    if (since == 0 || list.written_read > since || list.serials_repeat ||
        std::ranges::find(state.modifier_pawns, list.pawn) == state.modifier_pawns.end())
      return false;
    passed.push_back(list.pawn);
    passed_modifiers += list.entries.size();
    return true;
  };
  taken.each([&](std::uint64_t pawn, const ModifierSampleView& sample) {
    auto [it, inserted] = prev.try_emplace(ModifierKey{pawn, sample.serial});
    ModifierSeen& seen = it->second;
    if (inserted) seen.new_in_pass = true;
    else if (seen.pass != pass) seen.new_in_pass = false;
    // A serial met again in the same tick compares with the tick before too.
    if (seen.pass != pass) {
      seen.stacks_before = seen.stacks;
      ++met;
    }
    if (!seen.new_in_pass) {
      if (seen.stacks_before != sample.stacks)
        notes.push_back(fmt::format("~ {} stacks {} -> {} on pawn@{:#x}", sample.name, seen.stacks_before,
                                    sample.stacks, pawn));
    } else if (had_any) {
      notes.push_back(fmt::format("+ {}{} on pawn@{:#x}{}", sample.name,
                                  sample.bracket ? fmt::format(" [{}]", *sample.bracket) : "", pawn,
                                  sample.source ? fmt::format(" by {}", *sample.source) : ""));
    }
    seen.pass = pass;
    seen.name.assign(sample.name);
    seen.stacks = sample.stacks;
  }, pass_over);
  state.modifier_read = taken.read_number();
  state.modifier_pawns = taken.pawns();
  // Every modifier kept was met or passed over: none went.
  if (prev.size() == met + passed_modifiers) return;
  for (auto it = prev.begin(); it != prev.end();) {
    if (it->second.pass == pass || std::ranges::find(passed, it->first.pawn) != passed.end()) {
      ++it;
      continue;
    }
    // A pawn that is gone took its modifiers with it; that is no news.
    if (taken.has_pawn(it->first.pawn)) notes.push_back(fmt::format("- {} off pawn@{:#x}", it->second.name, it->first.pawn));
    it = prev.erase(it);
  }
}

void compare_game_state(const TickInput& input, TickState& state, TickComparison& out) {
  if (!input.game_state_name) return;
  const std::string& name = *input.game_state_name;
  const bool had_name = state.last_state_name && !state.last_state_name->empty();
  if (had_name && *state.last_state_name == name) return;
  if (had_name) out.state_notes.push_back(fmt::format("game state -> {}", name));
  state.last_state_name = name;
  if (game_phase_is_finished(name)) {
    if (!state.match_end_seen) {
      state.match_end_seen = true;
      if (input.pid) out.match_end = MatchEnd{*input.pid, state.last_match_id};
    }
  } else if (name == "GameInProgress") {
    state.match_end_seen = false;
  }
}

void compare_counters(const LiveSnapshot& roster, TickState& state, EventMaker& events) {
  if (state.kda_prev.empty()) return;
  for (const auto& player : roster.players) {
    auto before = state.kda_prev.find(player.slot);
    if (before == state.kda_prev.end()) continue;
    const KdaCounts& was = before->second;
    if (player.kills > was.kills)
      events.add("kill", player.slot, {},
                 fmt::format("+{}", std::int64_t{player.kills} - std::int64_t{was.kills}));
    if (player.deaths > was.deaths) events.add("death", player.slot);
    if (player.assists > was.assists) events.add("assist", player.slot);
  }
}

void compare_ultimate(const LiveSnapshot& roster, TickState& state, EventMaker& events) {
  for (const auto& player : roster.players) {
    if (player.slot < 0 || !player.is_local) continue;
    const float value = player.ult_cast_completed;
    if (auto stored = state.ult_prev.find(player.slot); stored != state.ult_prev.end()) {
      if (value < 0) continue;
      if (stored->second >= 0 && value > stored->second + kFloatMargin) events.add("ult", player.slot);
      stored->second = value;
    } else if (value >= 0) {
      state.ult_prev.emplace(player.slot, value);
    }
  }
}

void compare_parries(const LiveSnapshot& roster, TickState& state, EventMaker& events) {
  std::optional<std::int32_t> local_slot;
  for (const auto& player : roster.players)
    if (player.is_local) {
      local_slot = player.slot;
      break;
    }
  for (const auto& player : roster.players) {
    const float parried = player.parried_by_local;
    if (player.slot < 0 || !(parried > 0) || !std::isfinite(parried)) continue;
    auto stored = state.parry_prev.find(player.slot);
    const float threshold = stored == state.parry_prev.end() ? kFloatMargin : stored->second + kFloatMargin;
    if (parried > threshold) {
      events.add("parry", local_slot, player.slot);
      state.parry_prev.insert_or_assign(player.slot, parried);
    }
  }
}

void compare_phase(const LiveSnapshot& roster, const std::optional<std::string>& previous, TickState& state,
                   EventMaker& events) {
  const std::string& phase = roster.match_state.game_phase;
  const bool has_id = roster.match_state.match_id != "0";
  if (phase != "GameInProgress") state.match_start_owed = false;
  if (state.match_start_owed && has_id) {
    state.match_start_owed = false;
    events.add("match_start");
    return;
  }
  if (!previous || previous->empty() || phase == *previous) return;
  if (phase == "GameInProgress") {
    if (has_id) events.add("match_start");
    else state.match_start_owed = true;
  } else if (contains(phase, "Post") || contains(phase, "GameOver") || phase == "End" || phase == "Abandoned") {
    events.add("match_end");
  }
}

}  // namespace

bool game_phase_is_finished(const std::string& name) {
  // An abandoned match is over as surely as one in its post-game: the game
  // need never move on to "End".
  return contains(name, "Post") || contains(name, "GameOver") || contains(name, "End") || name == "Abandoned";
}

TickComparison tick_compare(TickState state, const TickInput& input) {
  TickComparison out;
  const LiveSnapshot& roster = input.roster;
  if (input.match_id != 0) state.last_match_id = input.match_id;

  compare_modifiers(input.modifiers, state, out.modifier_notes);

  const std::optional<std::string> previous_state_name = state.last_state_name;
  compare_game_state(input, state, out);

  EventMaker events{roster, out.events};
  compare_counters(roster, state, events);
  compare_ultimate(roster, state, events);
  compare_parries(roster, state, events);
  if (roster.match_state.paused != state.paused_prev) events.add(roster.match_state.paused ? "pause" : "unpause");
  compare_phase(roster, previous_state_name, state, events);

  state.kda_prev.clear();
  for (const auto& player : roster.players)
    if (player.slot >= 0) state.kda_prev.insert_or_assign(player.slot, KdaCounts{player.kills, player.deaths, player.assists});
  state.paused_prev = roster.match_state.paused;

  for (auto& event : out.events) event.seq = ++state.event_seq;
  out.state = std::move(state);
  return out;
}

}  // namespace qm::reader
