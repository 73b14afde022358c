#pragma once
// What live match reports read of the poller's live state document (the
// `live` event): the match's phase, modes, clock and brawl score, whether
// the user spectates, and every player's hero, team and counters.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/mode_label.h"

namespace qm::livepush {

struct LivePlayer {
  std::string steam_id;  // decimal 64-bit Steam id
  std::string name;
  std::int32_t hero_id = 0;
  std::int32_t team = 0;
  std::int32_t kills = 0;
  std::int32_t deaths = 0;
  std::int32_t assists = 0;
  std::int32_t net_worth = 0;
  std::int32_t level = 0;
  bool is_local = false;
};

struct BrawlScore {
  std::int32_t team2 = 0;
  std::int32_t team3 = 0;
};

struct LiveMatchState {
  std::string match_id;
  std::string game_phase;
  std::string game_mode;
  std::string match_mode;
  std::optional<float> clock;
  std::optional<BrawlScore> brawl_score;
};

struct LiveSnapshot {
  bool spectating = false;
  LiveMatchState match_state;
  std::vector<LivePlayer> players;
};

}  // namespace qm::livepush
