/*
 * Turns the worker's state into the document the interface shows. The game arrives as loose JSON,
 * so small readers each check one shape and return nothing when it does not fit; c4_document then
 * chooses a default, a null or an empty field. The viewer's seat is found first by session id,
 * since the turn and swap flags depend on it. The codecs describe the result's member names for
 * the wire. Everything is computed from the arguments; only the codecs, built once, persist.
 */
#include "c4/state.h"

#include <cmath>
#include <optional>

#include "util/record_table.h"

namespace qm::c4 {
namespace {

// The value at a JSON pointer, nothing when a step of the path is missing.
const Json* at_pointer(const Json& document, const char* pointer) {
  // For "/player1/heroId" the first round looks up "player1" and leaves "/heroId"; the second
  // looks up "heroId" and leaves nothing. An empty pointer returns the document itself. Steps are
  // plain member names, without array indexes or escapes.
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
  // JSON integers may be stored unsigned, and one above INT64_MAX would turn negative in the
  // conversion below.
  if (value->is_number_unsigned() && value->get<std::uint64_t>() > INT64_MAX) return std::nullopt;
  return value->get<std::int64_t>();
}

// The seat, 1 or 2, whose browser session id equals ours. Seat 1 is tried first, so it wins if
// both carry the same id.
std::optional<int> player_number(const Json& game, std::string_view session_id) {
  // An empty id belongs to nobody; without this test it would match a seat whose id is an empty
  // string.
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

// A whole number the page can count on exactly (within 2^53), written
// with or without a fraction.
std::optional<std::int64_t> safe_integer(const Json* value) {
  // This is 2^53 - 1, the largest value up to which a double holds each whole number distinctly.
  constexpr double kSafe = 9007199254740991.0;
  if (!value || !value->is_number()) return std::nullopt;
  if (value->is_number_float()) {
    double number = value->get<double>();
    // 3.0 passes as 3, while 3.5 is refused. The size test also comes before the cast, which would
    // be undefined for a double outside the 64-bit range.
    if (std::trunc(number) != number || std::fabs(number) > kSafe) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  auto whole = int64_of(value);
  if (!whole || *whole > static_cast<std::int64_t>(kSafe) || *whole < -static_cast<std::int64_t>(kSafe))
    return std::nullopt;
  return whole;
}

// The board only as 6 rows of 7 cells; a cell other than 1 or 2 is empty.
std::optional<C4Board> board_of(const Json* value) {
  // One wrong row rejects the whole board, so a board that is returned can be indexed by the two
  // size constants.
  if (!value || !value->is_array() || value->size() != kBoardRows) return std::nullopt;
  C4Board board;
  for (const Json& row : *value) {
    if (!row.is_array() || row.size() != kBoardColumns) return std::nullopt;
    auto& cells = board.emplace_back();
    for (const Json& cell : row) {
      // Reading as double lets 1.0 count as a piece like 1; a null or text cell becomes 0.
      double piece = cell.is_number() ? cell.get<double>() : 0;
      cells.push_back(piece == 1 ? 1 : piece == 2 ? 2 : 0);
    }
  }
  return board;
}

// Both coordinates are needed, or there is no move. They are not checked against the board's size.
std::optional<C4Move> move_of(const Json* value) {
  if (!value || !value->is_object()) return std::nullopt;
  auto row = safe_integer(json_member(*value, "row"));
  auto col = safe_integer(json_member(*value, "col"));
  if (!row || !col) return std::nullopt;
  return C4Move{*row, *col};
}

std::optional<record::JsonNumber> number_of(const Json* value) {
  if (!value || !value->is_number()) return std::nullopt;
  return record::JsonNumber{*value};
}

std::optional<record::JsonObject> object_of(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  return record::JsonObject{value};
}

using record::defaulted, record::required;

}  // namespace

// The members are raw JSON, so the keys must be present but their values are not tied to one type.
const record::Codec& codec_for(record::Tag<C4RankedResult>) {
  static const record::RecordCodec codec("C4RankedResult",
                                         {required<&C4RankedResult::winner>("winner"),
                                          required<&C4RankedResult::your_rating_change>("yourRatingChange"),
                                          required<&C4RankedResult::your_new_rating>("yourNewRating"),
                                          required<&C4RankedResult::opponent_rating_change>("opponentRatingChange"),
                                          required<&C4RankedResult::opponent_new_rating>("opponentNewRating")});
  return codec;
}

const record::Codec& codec_for(record::Tag<C4Move>) {
  static const record::RecordCodec codec("C4Move", {required<&C4Move::row>("row"), required<&C4Move::col>("col")});
  return codec;
}

// These keys are the interface's contract. A member added to C4Document has to be listed here as
// well to be part of the codec.
const record::Codec& codec_for(record::Tag<C4Document>) {
  static const record::RecordCodec codec(
      "C4Document",
      {
          required<&C4Document::connection_status>("connectionStatus"),
          required<&C4Document::game_code>("gameCode"),
          required<&C4Document::game_state>("gameState"),
          required<&C4Document::my_player_number>("myPlayerNumber"),
          required<&C4Document::is_my_turn>("isMyTurn"),
          required<&C4Document::is_waiting>("isWaiting"),
          required<&C4Document::is_game_over>("isGameOver"),
          required<&C4Document::is_in_game>("isInGame"),
          required<&C4Document::my_swap_requested>("mySwapRequested"),
          required<&C4Document::opponent_swap_requested>("opponentSwapRequested"),
          required<&C4Document::game_board>("gameBoard"),
          required<&C4Document::player_turn>("playerTurn"),
          required<&C4Document::last_move>("lastMove"),
          required<&C4Document::player1_hero_id>("player1HeroId"),
          required<&C4Document::player2_hero_id>("player2HeroId"),
          required<&C4Document::is_persistent_game>("isPersistentGame"),
          required<&C4Document::last_move_timestamp>("lastMoveTimestamp"),
          required<&C4Document::is_ranked_game>("isRankedGame"),
          required<&C4Document::expires_at>("expiresAt"),
          required<&C4Document::player1_rating>("player1Rating"),
          required<&C4Document::player2_rating>("player2Rating"),
          required<&C4Document::is_in_ranked_queue>("isInRankedQueue"),
          required<&C4Document::queue_position>("queuePosition"),
          required<&C4Document::ranked_match_id>("rankedMatchId"),
          required<&C4Document::ranked_opponent>("rankedOpponent"),
          required<&C4Document::ranked_game_result>("rankedGameResult"),
          required<&C4Document::active_games>("activeGames"),
          required<&C4Document::active_game_count>("activeGameCount"),
          required<&C4Document::can_start_new_game>("canStartNewGame"),
          required<&C4Document::connection_error>("connectionError"),
          required<&C4Document::next_attempt_at>("nextAttemptAt"),
      },
      {.absent = record::Absent::null});
  return codec;
}

C4Document c4_document(const C4State& state, std::string_view browser_session_id) {
  const Json& game = state.game;
  std::optional<int> me = player_number(game, browser_session_id);

  std::optional<std::string> status;
  std::optional<std::int64_t> current_player;
  const Json* swap_requested_by = nullptr;
  // Without a game object these three stay empty, and comparing an empty optional with a value
  // gives false, so the status and turn flags below come out false.
  if (game.is_object()) {
    status = json_string(game, "status");
    current_player = json_int(game, "currentPlayer");
    swap_requested_by = json_member(game, "swapRequestedBy");
  }

  C4Document document;
  // Both flags stay false for a viewer who holds no seat. For seat 1 and a list of [2], only the
  // opponent's flag is set.
  if (me && swap_requested_by && swap_requested_by->is_array()) {
    document.my_swap_requested = names_player(*swap_requested_by, *me);
    document.opponent_swap_requested = names_player(*swap_requested_by, *me == 1 ? 2 : 1);
  }
  document.connection_status = state.connection_status;
  if (state.game_code.is_string()) document.game_code = state.game_code.get<std::string>();
  document.game_state = object_of(game);
  if (me) document.my_player_number = *me;
  // The test of me must come before *me, which may not be read when no seat was found.
  document.is_my_turn = status == "ACTIVE" && me && current_player == *me;
  document.is_waiting = status == "WAITING";
  document.is_game_over = status == "PLAYER1_WON" || status == "PLAYER2_WON" || status == "DRAW";
  // Follows the code being non-null, whereas game_code above is filled only from text.
  document.is_in_game = !state.game_code.is_null();
  document.game_board = board_of(json_member(game, "board"));
  // Falls back to player 1, the same default the struct has, when the game names no current
  // player.
  document.player_turn = current_player.value_or(1);
  document.last_move = move_of(json_member(game, "lastMove"));
  // The fallbacks 15 and 2 repeat the defaults in C4Document; change them together.
  document.player1_hero_id = int64_of(at_pointer(game, "/player1/heroId")).value_or(15);
  document.player2_hero_id = int64_of(at_pointer(game, "/player2/heroId")).value_or(2);
  document.is_persistent_game = json_bool(game, "persistentGame").value_or(false);
  // Kept as the JSON number that came, without rounding or conversion; anything else leaves the
  // field empty.
  document.last_move_timestamp = number_of(json_member(game, "lastMoveTimestamp"));
  document.is_ranked_game = json_bool(game, "rankedGame").value_or(false);
  document.expires_at = number_of(json_member(game, "expiresAt"));
  // Ratings pass through in whatever type they came, and a missing player or rating becomes null.
  document.player1_rating = pointer_or_null(game, "/player1/rating");
  document.player2_rating = pointer_or_null(game, "/player2/rating");
  document.is_in_ranked_queue = state.in_ranked_queue;
  document.queue_position = state.queue_position;
  document.ranked_match_id = state.ranked_match_id;
  document.ranked_opponent = state.ranked_opponent;
  document.ranked_game_result = state.ranked_game_result;
  if (state.active_games.is_array()) {
    // With two objects and a null in the list, two games are shown but three are counted, which
    // already blocks a new game.
    for (const Json& entry : state.active_games)
      if (entry.is_object()) document.active_games.push_back({entry});
    // Every entry counts toward the limit, whatever its shape.
    document.active_game_count = static_cast<std::int64_t>(state.active_games.size());
  }
  // Two open games still allow another and three do not. A list that is not an array leaves the
  // count at 0, so a new game is allowed.
  document.can_start_new_game = document.active_game_count < 3;
  document.connection_error = state.retry.error;
  document.next_attempt_at = state.retry.next_attempt_ms;
  return document;
}

}  // namespace qm::c4
