#pragma once
// The board game as the "c4-ws" worker keeps it, and the `c4` document the
// interface sees: the service's raw game document with flags derived from
// it (whose turn, game over, swap asked, room for a new game).
#include <string>
#include <string_view>

#include "util/event.h"
#include "util/json.h"
#include "wsclient/link_retry.h"

namespace qm::c4 {

struct C4State {
  std::string connection_status = "disconnected";
  ws::LinkRetry retry;
  Json game_code = nullptr;  // null while in no game, else the code text
  Json game = nullptr;       // the service's latest game document
  Json queue_position = nullptr;
  Json ranked_match_id = nullptr;
  Json ranked_opponent = nullptr;
  Json ranked_game_result = nullptr;
  Json active_games = Json::array();
  bool in_ranked_queue = false;
};

// The 29-member document for `state` as seen by the installation whose
// browser session id is `browser_session_id`, then the connection's retry
// members (`connectionError`, `nextAttemptAt`). Pure; never fails. The
// `c4` event carries it.
inline constexpr Event<Json> kC4Event{"c4"};
Json c4_state_payload(const C4State& state, std::string_view browser_session_id);

}  // namespace qm::c4
