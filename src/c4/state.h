#pragma once
// The board game as the "c4-ws" worker keeps it, and the `c4` document the
// interface sees: what the page draws of the service's game (its board,
// last move and times, each only when it has the shape the page draws),
// flags derived from it (whose turn, game over, swap asked, room for a new
// game), and the service's own objects (the game, the open games, the
// ratings) passed on as they came.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/event.h"
#include "util/json.h"
#include "util/record_codec.h"
#include "util/record_json_kinds.h"
#include "wsclient/link_retry.h"

namespace qm::c4 {

// The service's verdict on a finished ranked game, member for member.
struct C4RankedResult {
  Json winner;
  Json your_rating_change;
  Json your_new_rating;
  Json opponent_rating_change;
  Json opponent_new_rating;
};
const record::Codec& codec_for(record::Tag<C4RankedResult>);

struct C4State {
  std::string connection_status = "disconnected";
  ws::LinkRetry retry;
  Json game_code = nullptr;  // null while in no game, else the code text
  Json game = nullptr;       // the service's latest game document
  Json queue_position = nullptr;
  Json ranked_match_id = nullptr;
  Json ranked_opponent = nullptr;
  std::optional<C4RankedResult> ranked_game_result;
  Json active_games = Json::array();
  bool in_ranked_queue = false;
};

// A cell of the board: row 0 is the top one.
struct C4Move {
  std::int64_t row = 0;
  std::int64_t col = 0;
};
const record::Codec& codec_for(record::Tag<C4Move>);

// The board as the page draws it: 6 rows of 7 cells, 0 empty, 1 or 2 a
// player's piece.
using C4Board = std::vector<std::vector<std::int64_t>>;
inline constexpr std::size_t kBoardRows = 6;
inline constexpr std::size_t kBoardColumns = 7;

// The 29 members of the game, then the connection's retry members.
struct C4Document {
  std::string connection_status;
  std::optional<std::string> game_code;
  std::optional<record::JsonObject> game_state;
  std::optional<std::int64_t> my_player_number;
  bool is_my_turn = false;
  bool is_waiting = false;
  bool is_game_over = false;
  bool is_in_game = false;
  bool my_swap_requested = false;
  bool opponent_swap_requested = false;
  std::optional<C4Board> game_board;
  std::int64_t player_turn = 1;
  std::optional<C4Move> last_move;
  std::int64_t player1_hero_id = 15;
  std::int64_t player2_hero_id = 2;
  bool is_persistent_game = false;
  std::optional<record::JsonNumber> last_move_timestamp;
  bool is_ranked_game = false;
  std::optional<record::JsonNumber> expires_at;
  Json player1_rating;
  Json player2_rating;
  bool is_in_ranked_queue = false;
  Json queue_position;
  Json ranked_match_id;
  Json ranked_opponent;
  std::optional<C4RankedResult> ranked_game_result;
  std::vector<record::JsonObject> active_games;
  std::int64_t active_game_count = 0;
  bool can_start_new_game = true;
  // Why the last connect failed and when the next try is due (ms).
  std::optional<std::string> connection_error;
  std::optional<std::uint64_t> next_attempt_at;
};
const record::Codec& codec_for(record::Tag<C4Document>);

// The document for `state` as seen by the installation whose browser
// session id is `browser_session_id`. Pure; never fails. The `c4` event
// carries it.
inline constexpr Event<C4Document> kC4Event{"c4"};
C4Document c4_document(const C4State& state, std::string_view browser_session_id);

}  // namespace qm::c4
