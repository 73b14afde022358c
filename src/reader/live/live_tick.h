#pragma once
// What one live tick hands the poller: this tick's roster, the census of the
// entity walk, the events and notes since the previous tick, the end of a
// match when this tick first saw it, and the read error that means the game
// is gone and the reader must detach.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "reader/live/live_event.h"
#include "reader/roster/live_snapshot.h"
#include "reader/roster/shared_snapshot.h"

namespace qm::reader {

// The walk counted for the interface, with the game state read through the
// game-rules proxy. Empty when nothing was walked.
struct LiveCensus {
  std::vector<std::pair<std::string, std::uint64_t>> class_breakdown;
  std::optional<std::string> game_state_name;
  std::optional<std::int32_t> game_state_raw;
  std::uint64_t total_entities = 0;
  std::uint64_t player_controller_count = 0;
  std::uint64_t team_count = 0;
  bool has_game_rules_proxy = false;
  bool operator==(const LiveCensus&) const = default;
};

struct MatchEnd {
  std::uint32_t pid = 0;
  std::uint64_t match_id = 0;  // 0 when no tick ever read one
  bool operator==(const MatchEnd&) const = default;
};

struct LiveTick {
  std::optional<MatchEnd> match_end;
  // This tick's document, shared with the reader, which keeps it.
  SharedSnapshot roster;
  std::vector<LiveEvent> live_events;
  std::vector<std::string> state_notes;
  std::vector<std::string> modifier_notes;
  LiveCensus census;
  std::optional<std::string> read_error;
  bool roster_changed = false;
};

}  // namespace qm::reader
