#include "c4/state.h"

#include <optional>

namespace qm::c4 {
namespace {

// The value at a JSON pointer, nothing when a step of the path is missing.
const Json* at_pointer(const Json& document, const char* pointer) {
  const Json* here = &document;
  std::string_view rest(pointer);
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the "/"
    std::size_t cut = rest.find('/');
    here = json_member(*here, rest.substr(0, cut));
    if (!here) return nullptr;
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut);
  }
  return here;
}

// An integer within 64 signed bits at `value`, nothing otherwise.
std::optional<std::int64_t> int64_of(const Json* value) {
  if (!value || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned() && value->get<std::uint64_t>() > INT64_MAX) return std::nullopt;
  return value->get<std::int64_t>();
}

std::optional<int> player_number(const Json& game, std::string_view session_id) {
  if (session_id.empty()) return std::nullopt;
  for (int player : {1, 2}) {
    const Json* id = at_pointer(game, player == 1 ? "/player1/browserSessionId" : "/player2/browserSessionId");
    if (id && id->is_string() && id->get_ref<const std::string&>() == session_id) return player;
  }
  return std::nullopt;
}

bool names_player(const Json& list, int player) {
  for (const Json& element : list)
    if (int64_of(&element) == player) return true;
  return false;
}

Json pointer_or_null(const Json& game, const char* pointer) {
  const Json* value = at_pointer(game, pointer);
  return value ? *value : Json(nullptr);
}

}  // namespace

Json c4_state_payload(const C4State& state, std::string_view browser_session_id) {
  const Json& game = state.game;
  std::optional<int> me = player_number(game, browser_session_id);

  std::optional<std::string> status;
  std::optional<std::int64_t> current_player;
  const Json* swap_requested_by = nullptr;
  if (game.is_object()) {
    status = json_string(game, "status");
    current_player = json_int(game, "currentPlayer");
    swap_requested_by = json_member(game, "swapRequestedBy");
  }

  bool my_swap = false, opponent_swap = false;
  if (me && swap_requested_by && swap_requested_by->is_array()) {
    my_swap = names_player(*swap_requested_by, *me);
    opponent_swap = names_player(*swap_requested_by, *me == 1 ? 2 : 1);
  }
  std::int64_t active_count = state.active_games.is_array() ? static_cast<std::int64_t>(state.active_games.size()) : 0;
  bool game_over = status == "PLAYER1_WON" || status == "PLAYER2_WON" || status == "DRAW";

  Json payload{
      {"connectionStatus", state.connection_status},
      {"gameCode", state.game_code},
      {"gameState", game},
      {"myPlayerNumber", me ? Json(*me) : Json(nullptr)},
      {"isMyTurn", status == "ACTIVE" && me && current_player == *me},
      {"isWaiting", status == "WAITING"},
      {"isGameOver", game_over},
      {"isInGame", !state.game_code.is_null()},
      {"mySwapRequested", my_swap},
      {"opponentSwapRequested", opponent_swap},
      {"gameBoard", json_member_or_null(game, "board")},
      {"playerTurn", current_player.value_or(1)},
      {"lastMove", json_member_or_null(game, "lastMove")},
      {"player1HeroId", int64_of(at_pointer(game, "/player1/heroId")).value_or(15)},
      {"player2HeroId", int64_of(at_pointer(game, "/player2/heroId")).value_or(2)},
      {"isPersistentGame", json_bool(game, "persistentGame").value_or(false)},
      {"lastMoveTimestamp", json_member_or_null(game, "lastMoveTimestamp")},
      {"isRankedGame", json_bool(game, "rankedGame").value_or(false)},
      {"expiresAt", json_member_or_null(game, "expiresAt")},
      {"player1Rating", pointer_or_null(game, "/player1/rating")},
      {"player2Rating", pointer_or_null(game, "/player2/rating")},
      {"isInRankedQueue", state.in_ranked_queue},
      {"queuePosition", state.queue_position},
      {"rankedMatchId", state.ranked_match_id},
      {"rankedOpponent", state.ranked_opponent},
      {"rankedGameResult", state.ranked_game_result},
      {"activeGames", state.active_games},
      {"activeGameCount", active_count},
      {"canStartNewGame", active_count < 3},
  };
  ws::link_retry_members(payload, state.retry);
  return payload;
}

}  // namespace qm::c4
