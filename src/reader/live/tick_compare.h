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

// What the previous ticks left to compare against: what the reader keeps
// for the game attached to, and the event numbering, which goes on across
// attaches.
struct TickState : TickMemory {
  std::uint64_t event_seq = 0;
};

struct TickInput {
  const LiveSnapshot& roster;
  std::optional<std::string> game_state_name;  // from the census; none when unreadable
  ModifierSampleSource modifiers;              // this tick's roster read's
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
