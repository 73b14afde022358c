#pragma once
// The heart of the live tick, apart from memory: this tick's roster, game
// state and modifiers set against what the previous tick saw give the live
// events, the notes and the end of a match, and the state the next tick
// compares against.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "reader/core/reader_caches.h"
#include "reader/live/live_tick.h"
#include "reader/live/modifier_sample.h"
#include "reader/roster/live_snapshot.h"

namespace qm::reader {

// What the previous ticks left to compare against. An attach starts from
// the default value; event_seq keeps counting across attaches.
struct TickState {
  std::optional<std::string> last_state_name;
  ModifierPrev modifier_prev;
  std::unordered_map<std::int32_t, KdaCounts> kda_prev;  // by slot
  std::unordered_map<std::int32_t, float> ult_prev;
  std::unordered_map<std::int32_t, float> parry_prev;
  std::uint64_t last_match_id = 0;
  std::uint64_t event_seq = 0;
  bool paused_prev = false;
  bool match_end_seen = false;
  // The phase and the match id come from two reads: a start seen before
  // its id is raised on the first later tick that has the id.
  bool match_start_owed = false;
};

struct TickInput {
  const LiveSnapshot& roster;
  std::optional<std::string> game_state_name;  // from the census; none when unreadable
  const ModifierSamples& modifiers;            // taken from this tick's roster read
  std::uint64_t match_id = 0;                  // from the game rules; 0 when unread
  std::optional<std::uint32_t> pid;            // the game's, for the match end
};

struct TickComparison {
  std::vector<LiveEvent> events;  // numbered
  std::vector<std::string> state_notes;
  std::vector<std::string> modifier_notes;
  std::optional<MatchEnd> match_end;
  TickState state;
};

TickComparison tick_compare(TickState state, const TickInput& input);

// A finished match's game state: "Post…", "…GameOver…", "…End…" or
// "Abandoned".
bool game_phase_is_finished(const std::string& name);

}  // namespace qm::reader
