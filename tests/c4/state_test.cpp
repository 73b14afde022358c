#include <gtest/gtest.h>

#include "c4/state.h"

namespace qm::c4 {
namespace {

Json payload_for(const char* game, std::string_view session = "me") {
  C4State state;
  state.game_code = "G1";
  state.game = Json::parse(game);
  return c4_state_payload(state, session);
}

TEST(C4Payload, AFreshStateForNobodyIsTheFirstDocument) {
  EXPECT_EQ(json_dump(c4_state_payload(C4State{}, "")),
            R"({"connectionStatus":"disconnected","gameCode":null,"gameState":null,"myPlayerNumber":null,)"
            R"("isMyTurn":false,"isWaiting":false,"isGameOver":false,"isInGame":false,"mySwapRequested":false,)"
            R"("opponentSwapRequested":false,"gameBoard":null,"playerTurn":1,"lastMove":null,"player1HeroId":15,)"
            R"("player2HeroId":2,"isPersistentGame":false,"lastMoveTimestamp":null,"isRankedGame":false,)"
            R"("expiresAt":null,"player1Rating":null,"player2Rating":null,"isInRankedQueue":false,)"
            R"("queuePosition":null,"rankedMatchId":null,"rankedOpponent":null,"rankedGameResult":null,)"
            R"("activeGames":[],"activeGameCount":0,"canStartNewGame":true,"connectionError":null,"nextAttemptAt":null})");
}

TEST(C4Payload, DerivedFlagsFollowTheGameDocument) {
  struct Case {
    const char* what;
    const char* game;
    std::string_view session;
    const char* expected;  // members that must read so
  };
  const Case cases[] = {
      {"player 1 by session id", R"({"player1":{"browserSessionId":"me"},"player2":{"browserSessionId":"you"}})", "me",
       R"({"myPlayerNumber":1})"},
      {"player 2 by session id", R"({"player1":{"browserSessionId":"you"},"player2":{"browserSessionId":"me"}})", "me",
       R"({"myPlayerNumber":2})"},
      {"player 1 is tested first", R"({"player1":{"browserSessionId":"me"},"player2":{"browserSessionId":"me"}})", "me",
       R"({"myPlayerNumber":1})"},
      {"an empty id is nobody", R"({"player1":{"browserSessionId":""},"player2":{"browserSessionId":""}})", "",
       R"({"myPlayerNumber":null})"},
      {"no text id", R"({"player1":{"browserSessionId":1}})", "1", R"({"myPlayerNumber":null})"},
      {"my turn", R"({"status":"ACTIVE","currentPlayer":2,"player2":{"browserSessionId":"me"}})", "me",
       R"({"isMyTurn":true,"playerTurn":2})"},
      {"a float player is no player", R"({"status":"ACTIVE","currentPlayer":2.0,"player2":{"browserSessionId":"me"}})",
       "me", R"({"isMyTurn":false,"playerTurn":1})"},
      {"status compared exactly", R"({"status":"active","currentPlayer":1,"player1":{"browserSessionId":"me"}})", "me",
       R"({"isMyTurn":false,"playerTurn":1})"},
      {"negative player stays", R"({"currentPlayer":-5})", "me", R"({"playerTurn":-5})"},
      {"waiting", R"({"status":"WAITING"})", "me", R"({"isWaiting":true,"isGameOver":false})"},
      {"draw", R"({"status":"DRAW"})", "me", R"({"isGameOver":true})"},
      {"won", R"({"status":"PLAYER2_WON"})", "me", R"({"isGameOver":true})"},
      {"my swap", R"({"swapRequestedBy":[1],"player1":{"browserSessionId":"me"}})", "me",
       R"({"mySwapRequested":true,"opponentSwapRequested":false})"},
      {"opponent's swap, odd elements skipped", R"({"swapRequestedBy":["1",1.0,2],"player1":{"browserSessionId":"me"}})",
       "me", R"({"mySwapRequested":false,"opponentSwapRequested":true})"},
      {"no swap flags for a non-player", R"({"swapRequestedBy":[1,2]})", "me",
       R"({"mySwapRequested":false,"opponentSwapRequested":false})"},
      {"members copied", R"({"board":[[0]],"lastMove":{"c":1},"lastMoveTimestamp":5,"expiresAt":"t"})", "me",
       R"({"gameBoard":[[0]],"lastMove":{"c":1},"lastMoveTimestamp":5,"expiresAt":"t"})"},
      {"heroes and ratings", R"({"player1":{"heroId":7,"rating":1500.5},"player2":{"heroId":"3","rating":null}})", "me",
       R"({"player1HeroId":7,"player2HeroId":2,"player1Rating":1500.5,"player2Rating":null})"},
      {"hero too large", R"({"player1":{"heroId":18446744073709551615},"player2":{"heroId":-4}})", "me",
       R"({"player1HeroId":15,"player2HeroId":-4})"},
      {"flags only as booleans", R"({"persistentGame":"true","rankedGame":1})", "me",
       R"({"isPersistentGame":false,"isRankedGame":false})"},
      {"flags", R"({"persistentGame":true,"rankedGame":true})", "me", R"({"isPersistentGame":true,"isRankedGame":true})"},
      {"an array game", R"([{"status":"ACTIVE","currentPlayer":2,"board":1}])", "me",
       R"({"gameState":[{"status":"ACTIVE","currentPlayer":2,"board":1}],"isMyTurn":false,"gameBoard":null,"playerTurn":1,)"
       R"("player1HeroId":15,"player2HeroId":2,"isInGame":true})"},
      {"a text game", R"("WAITING")", "me",
       R"({"gameState":"WAITING","isWaiting":false,"gameBoard":null,"playerTurn":1,"myPlayerNumber":null})"},
  };
  for (const Case& c : cases) {
    Json payload = payload_for(c.game, c.session);
    ASSERT_EQ(payload.size(), 31u);  // 29 of the game, 2 of the connection
    Json expected = Json::parse(c.expected);
    for (auto it = expected.begin(); it != expected.end(); ++it)
      EXPECT_EQ(json_dump(payload[it.key()]), json_dump(*it)) << c.what << ": " << it.key();
  }
}

TEST(C4Payload, ThreeActiveGamesLeaveNoRoomForANewOne) {
  for (const auto& [games, count, room] : {std::tuple{"[1,2]", 2, true}, std::tuple{"[1,2,3]", 3, false},
                                           std::tuple{R"({"a":1})", 0, true}}) {
    C4State state;
    state.active_games = Json::parse(games);
    Json payload = c4_state_payload(state, "me");
    EXPECT_EQ(payload["activeGameCount"], count) << games;
    EXPECT_EQ(payload["canStartNewGame"], room) << games;
    EXPECT_EQ(payload["activeGames"], state.active_games);
  }
}

}  // namespace
}  // namespace qm::c4
