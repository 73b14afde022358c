/*
 * Drives a C4Worker by hand against a test server, a store and a list of published events that the
 * fixture's world holds. A test sends commands, lets pass() or the pump helpers run the worker,
 * and then looks at the frames the server received, the documents published and the rows in
 * c4_games. Reconnect delays and the wait for an answer run on a clock the tests move themselves.
 * The session id has to be in the store before the worker is restarted, because the expected
 * frames carry it.
 */
#include <gtest/gtest.h>

#include "c4/saved_games.h"
#include "c4/session_id.h"
#include "c4/worker.h"
#include "fixtures/log_capture.h"
#include "socket_worker_test.h"

namespace qm::c4 {
namespace {

using namespace std::chrono_literals;

// Serves two purposes in the expected frames: the answer to RefreshActiveGames, and the connect
// message when neither a game nor the ranked queue is held. The account id is a number here
// although the sign-in takes it as text.
constexpr const char* kActiveGames = R"({"type":"GET_ACTIVE_GAMES","browserSessionId":"sess-1","accountId":4242})";

// The installation's session id is "sess-1".
class C4WorkerTest : public qm::testing::SocketWorkerTest<C4Worker, C4Command> {
 protected:
  C4WorkerTest() : SocketWorkerTest(C4Document{}) {
    (void)store::settings_set(*world.store, kBrowserSessionIdKey, "sess-1");
    world.sign_in("4242");
    // Comes last, so that the worker used by the tests starts with the session id stored and the
    // account signed in.
    restart();
  }

  // The frames of the newest connection once it holds `count`.
  std::vector<std::string> newest_frames(std::size_t count) {
    // The wait promises at least `count` frames, not exactly that many. Callers compare the whole
    // list, so a surplus frame sent during the two further passes makes them fail. Only the newest
    // connection is read, which keeps frames from before a reconnect out of the result.
    EXPECT_TRUE(world.server.wait_for([&](const auto& all) { return !all.empty() && all.back().frames.size() >= count; }));
    for (int i = 0; i < 2; ++i) worker->pass();  // anything more would show now
    return world.server.connections().back().frames;
  }
  // Ordered by code, so the comparison does not depend on the order in which rows were written.
  std::vector<std::string> saved_codes() {
    std::vector<std::string> out;
    auto rows = world.store->query("SELECT game_code FROM c4_games ORDER BY game_code");
    EXPECT_TRUE(rows);
    for (const auto& row : *rows) out.push_back(*row[0].text());
    return out;
  }

  // A test that counts exact matches inside a loop must clear this between rounds, or lines from
  // the earlier rounds are counted too.
  qm::testing::LogCapture log;
};

// Without SetActive or a command that needs the service, the worker has no reason to connect. Its
// document does not change either, so no event is published.
TEST_F(C4WorkerTest, AnInactiveStartConnectsToNothingAndPublishesNothing) {
  // Sixty seconds is the wait the worker returns when nothing holds a connection. Later tests use
  // the same value as the sign that it has gone idle.
  EXPECT_EQ(worker->pass(), 60000ms);
  EXPECT_EQ(world.server.accepted(), 0u);
  EXPECT_EQ(world.events.size(), 0u);
  EXPECT_EQ(worker->browser_session_id(), "sess-1");
}

// Commands sent before the connection exists are queued and delivered first. After them comes one
// message chosen from what is held: REJOIN_GAME for a game code, else QUEUE_RANKED for the ranked
// queue, else GET_ACTIVE_GAMES. That is why a queued rejoin reaches the server twice.
TEST_F(C4WorkerTest, QueuedMessagesGoFirstThenExactlyOneConnectMessage) {
  struct Case {
    const char* what;
    std::vector<C4Command> commands;
    std::vector<std::string> frames;
  };
  // In the first case five commands give three frames: the rejoin, the active games, and the
  // rejoin again as connect message. The move, the swap and the rematch send nothing at this
  // point. In the second, QueueRanked's hero 7 replaces the 9 set just before it. In the last,
  // Abandon is followed by a request for the active games, which explains the kActiveGames ahead
  // of CREATE_GAME.
  const std::vector<Case> cases = {
      {"a rejoin is sent twice",
       {Rejoin{" r1 "}, MakeMove{3}, RequestSwap{}, Rematch{}, RefreshActiveGames{}},
       {R"({"type":"REJOIN_GAME","gameCode":" r1 ","browserSessionId":"sess-1","accountId":4242})", kActiveGames,
        R"({"type":"REJOIN_GAME","gameCode":" r1 ","browserSessionId":"sess-1","accountId":4242})"}},
      {"the ranked queue without a game is asked twice",
       {UpdateHero{9}, QueueRanked{"Ann", 7}},
       {R"({"type":"QUEUE_RANKED","accountId":4242,"displayName":"Ann","browserSessionId":"sess-1","heroId":7})",
        R"({"type":"QUEUE_RANKED","accountId":4242,"displayName":"Ann","browserSessionId":"sess-1","heroId":7})"}},
      {"active games with neither are asked twice", {SetActive{true}, RefreshActiveGames{}}, {kActiveGames, kActiveGames}},
      {"a join code is trimmed and upper-cased, an abandoned one is not",
       {Join{"  ab1c\t", "Bo", 3}, Abandon{" x y "}, Create{"Cy", 4, 2, true}},
       {R"({"type":"JOIN_GAME","gameCode":"AB1C","displayName":"Bo","browserSessionId":"sess-1","heroId":3})",
        R"({"type":"ABANDON_GAME","gameCode":" x y ","browserSessionId":"sess-1"})", kActiveGames,
        R"({"type":"CREATE_GAME","displayName":"Cy","browserSessionId":"sess-1","preferredPlayer":2,"heroId":4,"persistentGame":true})",
        kActiveGames}},
  };
  for (const Case& c : cases) {
    // A restarted worker per case, so that a game or queue place held by one case does not choose
    // the connect message of the next.
    restart();
    for (const auto& command : c.commands) send(command);
    ASSERT_TRUE(pump_until_status("connected")) << c.what;
    EXPECT_EQ(newest_frames(c.frames.size()), c.frames) << c.what;
  }
  // Speaks for the last case: sending Join, Abandon and Create does not by itself hold a game
  // code. The server has answered nothing here, so there is no code to show.
  EXPECT_EQ(json_dump(shown()["gameCode"]), "null");
}

// An ERROR with one of these two texts drops a held game altogether: the code, the game document
// and the saved row. Other error texts are only logged as warnings.
TEST_F(C4WorkerTest, RejoinHoldsTheCodeUnchangedAndTheDeadGameTextsDropIt) {
  for (const char* dead : {"Game not found or expired", "You are not a player in this game"}) {
    send(Rejoin{"G1"});
    ASSERT_TRUE(pump_until_status("connected"));
    // The server has sent no game yet, so the code shown comes from the command itself.
    EXPECT_EQ(shown()["gameCode"], "G1");
    world.server.send(R"({"type":"GAME_STATE","gameState":{"gameCode":"G1","persistentGame":true,"status":"ACTIVE"}})");
    // Waits for the row to exist; otherwise the check further down that it is gone would prove
    // nothing.
    ASSERT_TRUE(pump_until([&] { return saved_codes() == std::vector<std::string>{"G1"}; }));

    // Sent ahead of the fatal text on the same connection, so its warning is already in the log
    // once the code has become null.
    world.server.send(R"({"type":"ERROR","message":"Not your turn"})");
    world.server.send(Json{{"type", "ERROR"}, {"message", dead}}.dump());
    ASSERT_TRUE(pump_until([&] { return shown()["gameCode"].is_null(); })) << dead;
    EXPECT_TRUE(saved_codes().empty());
    EXPECT_TRUE(shown()["gameState"].is_null());
    EXPECT_EQ(log.matching(log::Level::Warn, "c4 server error: \"Not your turn\"").size(), 1u);
    EXPECT_EQ(log.matching(log::Level::Info, std::string("c4: dropping dead game after server rejected rejoin (") + dead + ")")
                  .size(),
              1u);
    log.clear();
  }
  // With no game held the same text only warns.
  send(SetActive{true});
  world.server.send(R"({"type":"ERROR","message":"Game not found or expired"})");
  // This message changes nothing in the document, so the log is the only place to see that it was
  // handled.
  ASSERT_TRUE(pump_until([&] { return !log.matching(log::Level::Warn, "c4 server error: ").empty(); }));
  EXPECT_EQ(log.matching(log::Level::Warn, "c4 server error: ")[0], "c4 server error: \"Game not found or expired\"");
}

// Separates the saved row from the game in memory. A final status such as PLAYER1_WON removes the
// row, but the code and the finished game are still shown.
TEST_F(C4WorkerTest, AFinishedGameKeepsNoRowButStaysHeld) {
  send(SetActive{true});
  ASSERT_TRUE(pump_until_status("connected"));
  world.server.send(R"({"type":"GAME_CREATED","gameCode":"F1","gameState":{"gameCode":"F1","rankedGame":true,"status":"WAITING"}})");
  ASSERT_TRUE(pump_until([&] { return saved_codes() == std::vector<std::string>{"F1"}; }));
  world.server.send(R"({"type":"GAME_STATE","gameState":{"gameCode":"F1","rankedGame":true,"status":"PLAYER1_WON"}})");
  ASSERT_TRUE(pump_until([&] { return shown()["isGameOver"] == true; }));
  // Read right after the document shows the game as over, so the row must be gone by the time the
  // new state is visible.
  EXPECT_TRUE(saved_codes().empty());
  EXPECT_EQ(shown()["gameCode"], "F1");

  // A state without a document keeps the code and saves nothing.
  world.server.send(R"({"type":"GAME_STATE"})");
  ASSERT_TRUE(pump_until([&] { return shown()["gameState"].is_null(); }));
  EXPECT_EQ(shown()["gameCode"], "F1");
  EXPECT_TRUE(saved_codes().empty());
}

// Each step changes the state without a connection, and the count of events shows that one changed
// document is published per pass: the queue joined, the queue left, the game held, the game left.
// That makes four, and the step after it adds none.
TEST_F(C4WorkerTest, LeaveAndCancelWhileDisconnectedChangeTheStateAndPublishAtOnce) {
  // With handshakes refused, each attempt fails and the status becomes "error" instead of
  // "connected".
  world.server.refuse_handshakes(true);
  world.sign_out();
  send(QueueRanked{"Ann", 7});  // no account: nothing to send
  worker->pass();
  // The place in the queue and the failed attempt fall into the same pass and are published as one
  // document.
  EXPECT_EQ(world.events.size(), 1u);
  EXPECT_EQ(world.events.last()["connectionStatus"], "error");
  EXPECT_EQ(world.events.last()["isInRankedQueue"], true);

  send(CancelQueue{});
  // Once the queue is cancelled, an inactive worker has nothing left to reconnect for, so the
  // retry delay gives way to the idle wait.
  EXPECT_EQ(worker->pass(), 60000ms);
  EXPECT_EQ(world.events.size(), 2u);
  EXPECT_EQ(world.events.last()["isInRankedQueue"], false);

  send(Rejoin{"G9"});
  worker->pass();  // before the next attempt is due
  EXPECT_EQ(world.events.size(), 3u);
  EXPECT_EQ(world.events.last()["gameCode"], "G9");
  send(Leave{});
  worker->pass();
  EXPECT_EQ(world.events.size(), 4u);
  EXPECT_EQ(world.events.last()["gameCode"], nullptr);
  // Leaving the game does not reset the connection status; it still tells of the last failed
  // attempt.
  EXPECT_EQ(world.events.last()["connectionStatus"], "error");

  // Equal documents publish nothing.
  send(ClearRankedResult{});
  worker->pass();
  EXPECT_EQ(world.events.size(), 4u);
  EXPECT_EQ(json_dump(shown()), json_dump(world.events.last()));
  for (const auto& c : world.server.connections()) EXPECT_FALSE(c.upgraded);
}

// Four messages give two events. PLAYER_JOINED changes nothing, the first ACTIVE_GAMES is
// published, the second differs only in the order of its keys and counts as equal, and the queue
// status is published again.
TEST_F(C4WorkerTest, RepeatedServerMessagesPublishOnce) {
  send(SetActive{true});
  ASSERT_TRUE(pump_until_status("connected"));
  // Taken after connecting, because the change to "connected" is itself published.
  std::size_t before = world.events.size();
  world.server.send(R"({"type":"PLAYER_JOINED"})");
  world.server.send(R"({"type":"ACTIVE_GAMES","games":[{"gameCode":"A","n":1}]})");
  world.server.send(R"({"type":"ACTIVE_GAMES","games":[{"n":1,"gameCode":"A"}]})");
  world.server.send(R"({"type":"RANKED_QUEUE_STATUS","inQueue":true,"queuePosition":4})");
  // The queue position comes from the last message sent, so seeing it means the three before it
  // have been handled.
  ASSERT_TRUE(pump_until([&] { return shown()["queuePosition"] == 4; }));
  EXPECT_EQ(world.events.size(), before + 2);
}

// SetActive is never sent, so only the command itself gives the worker a reason to connect and to
// stay. The answer to the create makes NEW1 the held game, and that holds the connection in turn.
TEST_F(C4WorkerTest, ACreateDeliveredByAnInactiveWorkerWaitsForItsAnswer) {
  world.server.set_responder([](const std::string& frame) -> std::vector<std::string> {
    if (frame.find("CREATE_GAME") == std::string::npos) return {};
    return {R"({"type":"GAME_CREATED","gameCode":"NEW1","gameState":{"gameCode":"NEW1","status":"WAITING"}})"};
  });
  send(Create{"Ann", 7, 1, false});
  ASSERT_TRUE(pump_until([&] { return shown()["gameCode"] == "NEW1"; }));
  EXPECT_EQ(shown()["connectionStatus"], "connected");

  // A join the service never answers holds the connection ten seconds.
  send(Leave{});
  send(Join{"abc", "Ann", 7});
  // No wait is given while the answer is outstanding. The clock stands still during these passes,
  // so the ten seconds are measured by the two advances below.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(worker->pass(), std::nullopt);
  // Tests both sides of the limit: at 9999 ms the connection is still held, and at exactly 10000
  // ms the next pass closes it and returns the idle wait.
  clock.advance(9999ms);
  EXPECT_EQ(worker->pass(), std::nullopt);
  clock.advance(1ms);
  EXPECT_EQ(worker->pass(), 60000ms);
  EXPECT_EQ(shown()["connectionStatus"], "disconnected");
  EXPECT_TRUE(world.server.wait_for([](const auto& all) { return all.back().closed_by_client; }));
}

// An active worker with nothing held reconnects at once, without counting an attempt. As soon as a
// place in the ranked queue is held, a drop is followed by a delay of at least three seconds and
// the attempt count goes to 1.
TEST_F(C4WorkerTest, OnlyAHeldGameOrRankedQueueBacksOff) {
  send(SetActive{true});
  ASSERT_TRUE(pump_until_status("connected"));
  world.server.drop();
  ASSERT_TRUE(pump_until_status("disconnected"));
  ASSERT_TRUE(pump_until_status("connected"));  // at once, the clock never moved
  EXPECT_EQ(worker->attempt(), 0u);

  // The ranked queue with a later hero: the reconnect asks again with it.
  send(QueueRanked{"Ann", 7});
  send(UpdateHero{9});
  worker->pass();
  world.server.drop();
  ASSERT_TRUE(pump_until_status("disconnected"));
  last_wait = worker->pass();
  ASSERT_TRUE(last_wait);
  // Only the lower bound is checked, since the worker may ask for longer. The test then advances
  // the clock by the very wait it was given.
  EXPECT_GE(*last_wait, 3000ms);
  EXPECT_EQ(worker->attempt(), 1u);
  clock.advance(*last_wait);
  ASSERT_TRUE(pump_until_status("connected"));
  // The connect message is built from the state held now and not from the frame sent earlier, so
  // it carries hero 9 where the first request had 7.
  EXPECT_EQ(newest_frames(1), (std::vector<std::string>{
                                  R"({"type":"QUEUE_RANKED","accountId":4242,"displayName":"Ann","browserSessionId":"sess-1","heroId":9})"}));
}

// A message nested far deeper than any the service sends ends the
// connection as a bad frame does; the game shown stays, and a held game
// connects again after the first delay.
TEST_F(C4WorkerTest, AMessageNestedTooDeepEndsTheConnectionAndAHeldGameReconnects) {
  send(Rejoin{"G1"});
  send(SetActive{true});
  ASSERT_TRUE(pump_until_status("connected"));
  world.server.send(R"({"type":"GAME_STATE","gameState":{"gameCode":"G1","status":"PLAYING","board":[[0]]}})");
  ASSERT_TRUE(pump_until([&] { return shown()["gameCode"] == "G1"; }));
  const Json before = shown();
  // The brackets balance, so the text is well-formed JSON and its depth alone makes the worker
  // refuse it: 100,000 levels against the 512 named in the log line.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  // The three types put the deep value under different members, to show that the limit does not
  // depend on which message is being read.
  for (const char* message : {R"({"type":"GAME_STATE","gameState":)", R"({"type":"ACTIVE_GAMES","games":)",
                              R"({"type":"ERROR","message":)"}) {
    log.clear();
    world.server.send(message + deep + "}");
    ASSERT_TRUE(pump_until_status("disconnected")) << message;
    last_wait = worker->pass();
    ASSERT_TRUE(last_wait) << message;
    EXPECT_EQ(log.matching(log::Level::Info, "c4 read error (will reconnect if needed): nested deeper than 512 levels").size(), 1u);
    EXPECT_GE(*last_wait, 3000ms);
    EXPECT_EQ(shown()["gameBoard"], before["gameBoard"]);
    EXPECT_EQ(shown()["gameCode"], "G1");
    clock.advance(*last_wait);
    ASSERT_TRUE(pump_until_status("connected")) << message;
  }
  // One first connection and one reconnect after each of the three messages make four. A higher
  // number would mean that the worker had tried again before its delay was over.
  EXPECT_EQ(world.server.accepted(), 4u);
}

// The token travels in a header of the handshake. The last line checks that no frame sent
// afterwards repeats it.
TEST_F(C4WorkerTest, TheUpgradeCarriesTheUserToken) {
  // Must come before SetActive, so that the very first handshake already has the token.
  world.hold_token("tok-c4-secret");
  send(SetActive{true});
  ASSERT_TRUE(pump_until_status("connected"));
  EXPECT_EQ(world.server.connections()[0].target, "/ws/c4");
  EXPECT_EQ(world.server.connections()[0].headers["x-app-token"], "tok-c4-secret");
  for (const auto& frame : world.server.all_frames()) EXPECT_EQ(frame.find("tok-c4"), std::string::npos);
}

}  // namespace
}  // namespace qm::c4
