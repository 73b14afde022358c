/*
 * Builds C4State values in memory, turns them into the document the interface receives and
 * compares that with literal JSON. No worker, socket or store takes part: the session id is a
 * plain argument and the game is parsed from text. The table cases go through helpers that write
 * the document out and parse it again, so they judge what a reader gets. Two tests compare the
 * whole text instead, which also fixes the order of the members.
 */
#include <gtest/gtest.h>

#include "c4/state.h"
#include "util/record_codec.h"

namespace qm::c4 {
namespace {

// The document as the interface reads it.
Json shown(const C4State& state, std::string_view session) {
  // The document goes through its text form and back, so the checks see nulls and numbers as
  // written and not as the builder held them.
  return Json::parse(record::interface_text(c4_document(state, session)));
}

// Sets a game code next to the game, and everything else keeps its default. The code is there even
// when the game is refused: the array case below expects gameState null together with isInGame
// true.
Json payload_for(const char* game, std::string_view session = "me") {
  C4State state;
  state.game_code = "G1";
  state.game = Json::parse(game);
  return shown(state, session);
}

// An exact text comparison, so a member that is added, renamed or moved fails here first. It also
// shows the fallbacks that later cases expect for unusable input: playerTurn 1, player1HeroId 15
// and player2HeroId 2.
TEST(C4Payload, AFreshStateForNobodyIsTheFirstDocument) {
  EXPECT_EQ(record::interface_text(c4_document(C4State{}, "")),
            R"({"connectionStatus":"disconnected","gameCode":null,"gameState":null,"myPlayerNumber":null,)"
            R"("isMyTurn":false,"isWaiting":false,"isGameOver":false,"isInGame":false,"mySwapRequested":false,)"
            R"("opponentSwapRequested":false,"gameBoard":null,"playerTurn":1,"lastMove":null,"player1HeroId":15,)"
            R"("player2HeroId":2,"isPersistentGame":false,"lastMoveTimestamp":null,"isRankedGame":false,)"
            R"("expiresAt":null,"player1Rating":null,"player2Rating":null,"isInRankedQueue":false,)"
            R"("queuePosition":null,"rankedMatchId":null,"rankedOpponent":null,"rankedGameResult":null,)"
            R"("activeGames":[],"activeGameCount":0,"canStartNewGame":true,"connectionError":null,"nextAttemptAt":null})");
}

// Each case names only the members it is about. A value of the wrong type never fails the
// document; the member falls back to its default or to null, and the rest is still built.
TEST(C4Payload, DerivedFlagsFollowTheGameDocument) {
  struct Case {
    const char* what;
    const char* game;
    std::string_view session;
    const char* expected;  // members that must read so
  };
  // The rules for numbers differ by member. currentPlayer 2.0 is no player, so playerTurn falls
  // back to 1, but a board cell 2.0 counts as 2 and a col of 0.0 is written as 0. The board row
  // [1,2,2.0,3,"1",true,null] therefore reads [1,2,2,0,0,0,0]. A row of 9007199254740992, which is
  // 2^53, is already too large. Hero 18446744073709551615 does not fit a signed 64-bit number and
  // gives 15, while -4 is kept.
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
      {"times copied as the numbers they are", R"({"lastMoveTimestamp":1797674171864,"expiresAt":2.5})", "me",
       R"({"lastMoveTimestamp":1797674171864,"expiresAt":2.5})"},
      {"what the page cannot draw is none",
       R"({"board":[[0]],"lastMove":{"c":1},"lastMoveTimestamp":"5","expiresAt":[1]})", "me",
       R"({"gameBoard":null,"lastMove":null,"lastMoveTimestamp":null,"expiresAt":null})"},
      {"a board of 6 rows of 7, cells other than 1 and 2 empty",
       R"({"board":[[1,2,2.0,3,"1",true,null],[0,0,0,0,0,0,0],[0,0,0,0,0,0,0],[0,0,0,0,0,0,0],[0,0,0,0,0,0,0],[0,0,0,0,0,0,1]]})",
       "me",
       R"({"gameBoard":[[1,2,2,0,0,0,0],[0,0,0,0,0,0,0],[0,0,0,0,0,0,0],[0,0,0,0,0,0,0],[0,0,0,0,0,0,0],[0,0,0,0,0,0,1]]})"},
      {"a board with a short row is none",
       R"({"board":[[0,0,0,0,0,0,0],[0,0,0,0,0,0,0],[0,0,0,0,0,0,0],[0,0,0,0,0,0,0],[0,0,0,0,0,0,0],[0,0,0,0,0,0]]})", "me",
       R"({"gameBoard":null})"},
      {"the last move as its row and column", R"({"lastMove":{"row":5,"col":0.0,"by":2}})", "me",
       R"({"lastMove":{"row":5,"col":0}})"},
      {"a last move beyond exact numbers is none", R"({"lastMove":{"row":9007199254740992,"col":1}})", "me",
       R"({"lastMove":null})"},
      {"heroes and ratings", R"({"player1":{"heroId":7,"rating":1500.5},"player2":{"heroId":"3","rating":null}})", "me",
       R"({"player1HeroId":7,"player2HeroId":2,"player1Rating":1500.5,"player2Rating":null})"},
      {"hero too large", R"({"player1":{"heroId":18446744073709551615},"player2":{"heroId":-4}})", "me",
       R"({"player1HeroId":15,"player2HeroId":-4})"},
      {"flags only as booleans", R"({"persistentGame":"true","rankedGame":1})", "me",
       R"({"isPersistentGame":false,"isRankedGame":false})"},
      {"flags", R"({"persistentGame":true,"rankedGame":true})", "me", R"({"isPersistentGame":true,"isRankedGame":true})"},
      {"a game as it came", R"({"status":"ACTIVE","z":{"deep":[1.5]},"player1":{"displayName":"A"}})", "me",
       R"({"gameState":{"status":"ACTIVE","z":{"deep":[1.5]},"player1":{"displayName":"A"}}})"},
      {"an array game is none", R"([{"status":"ACTIVE","currentPlayer":2,"board":1}])", "me",
       R"({"gameState":null,"isMyTurn":false,"gameBoard":null,"playerTurn":1,)"
       R"("player1HeroId":15,"player2HeroId":2,"isInGame":true})"},
      {"a text game is none", R"("WAITING")", "me",
       R"({"gameState":null,"isWaiting":false,"gameBoard":null,"playerTurn":1,"myPlayerNumber":null})"},
  };
  // The swap case shows how to read a row: with "me" as player 1, the list ["1",1.0,2] loses its
  // text and its float, only 2 is left, and so the request is the opponent's and not mine.
  for (const Case& c : cases) {
    Json payload = payload_for(c.game, c.session);
    // The loop below looks only at the expected members, so this count is what catches one that
    // was added or lost. It must be changed together with the document, and as an ASSERT it ends
    // the test at the first wrong size.
    ASSERT_EQ(payload.size(), 31u);  // 29 of the game, 2 of the connection
    Json expected = Json::parse(c.expected);
    // Both sides are written to text before they are compared, so the check is on what a reader
    // would see and not on Json's own idea of equality.
    for (auto it = expected.begin(); it != expected.end(); ++it)
      EXPECT_EQ(json_dump(payload[it.key()]), json_dump(*it)) << c.what << ": " << it.key();
  }
}

// The count and the list follow different rules. In [{"gameCode":"A"},2,"x"] three elements are
// counted, which leaves no room for a new game, yet only the one object is listed. A value that is
// not an array counts as 0 and is listed as [].
TEST(C4Payload, ThreeActiveGamesLeaveNoRoomForANewOne) {
  struct Case {
    const char* games;
    int count;
    bool room;
    const char* listed;
  };
  // The temporary list lives until the loop ends, so the reference stays valid in the body.
  for (const Case& c : {Case{R"([{"gameCode":"A"},{"gameCode":"B","n":1}])", 2, true, R"([{"gameCode":"A"},{"gameCode":"B","n":1}])"},
                        Case{R"([{"gameCode":"A"},2,"x"])", 3, false, R"([{"gameCode":"A"}])"},
                        Case{R"({"a":1})", 0, true, "[]"}}) {
    // A new state per case, so that only active_games differs between them.
    C4State state;
    state.active_games = Json::parse(c.games);
    Json payload = shown(state, "me");
    EXPECT_EQ(payload["activeGameCount"], c.count) << c.games;
    EXPECT_EQ(payload["canStartNewGame"], c.room) << c.games;
    EXPECT_EQ(json_dump(payload["activeGames"]), c.listed) << c.games;
  }
}

// Fills the members that the fresh state leaves null and compares the whole text again. A finished
// game is still a game: isGameOver and isInGame are both true. canStartNewGame stays true because
// it follows active_games, which is empty here, and not the game held.
TEST(C4Payload, ARankedGameWrittenWithItsResultAndTheLinkTrouble) {
  C4State state;
  state.connection_status = "error";
  // These two fields come out as the last members of the document, connectionError and
  // nextAttemptAt. The time is passed on in milliseconds, unchanged.
  state.retry = {.error = "refused", .next_attempt_ms = 1797674171864};
  state.game_code = "R1";
  // There is no player1 here, so its rating is null and its hero the default 15. myPlayerNumber is
  // 2 because player2 carries the session id "me" that is passed to c4_document below.
  state.game = Json::parse(R"({"status":"PLAYER2_WON","rankedGame":true,"player2":{"browserSessionId":"me","rating":1510}})");
  state.ranked_opponent = Json::parse(R"({"name":"Opp"})");
  // The initialiser goes by position: winner, own change, own new rating, opponent's change,
  // opponent's new rating. Swapping two numbers would still compile, and only the text comparison
  // below would show it. The nullptr is written as null and not left out.
  state.ranked_game_result = C4RankedResult{"PLAYER2", 12, 1510, -12, nullptr};
  EXPECT_EQ(record::interface_text(c4_document(state, "me")),
            R"({"connectionStatus":"error","gameCode":"R1","gameState":{"status":"PLAYER2_WON","rankedGame":true,)"
            R"("player2":{"browserSessionId":"me","rating":1510}},"myPlayerNumber":2,"isMyTurn":false,"isWaiting":false,)"
            R"("isGameOver":true,"isInGame":true,"mySwapRequested":false,"opponentSwapRequested":false,"gameBoard":null,)"
            R"("playerTurn":1,"lastMove":null,"player1HeroId":15,"player2HeroId":2,"isPersistentGame":false,)"
            R"("lastMoveTimestamp":null,"isRankedGame":true,"expiresAt":null,"player1Rating":null,"player2Rating":1510,)"
            R"("isInRankedQueue":false,"queuePosition":null,"rankedMatchId":null,"rankedOpponent":{"name":"Opp"},)"
            R"("rankedGameResult":{"winner":"PLAYER2","yourRatingChange":12,"yourNewRating":1510,)"
            R"("opponentRatingChange":-12,"opponentNewRating":null},"activeGames":[],"activeGameCount":0,)"
            R"("canStartNewGame":true,"connectionError":"refused","nextAttemptAt":1797674171864})");
}

}  // namespace
}  // namespace qm::c4
