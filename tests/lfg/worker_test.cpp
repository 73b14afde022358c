/*
 * Drives LfgWorker against a local WebSocket server and checks what it sends, publishes and logs,
 * and how long it wants to wait. In the fixture tests a call of pass() does one round of work and
 * returns the wait until the next, or nullopt while connected; delays elapse by advancing the
 * test's clock, not by sleeping. Commands go in through send(), and results are read from the
 * shown document, the published events and the frames the server received. The last two tests
 * leave the fixture: one runs the worker on a real thread, the other checks which in-match flags
 * the manager passes on.
 */
#include <gtest/gtest.h>

#include <thread>

#include "fixtures/drain.h"
#include "fixtures/log_capture.h"
#include "lfg/manager.h"
#include "lfg/worker.h"
#include "socket_worker_test.h"

namespace qm::lfg {
namespace {

using qm::testing::SocketWorld;
using qm::testing::WsTestServer;
using namespace std::chrono_literals;

// Compared with whole frames, so spacing and member order count. The account is signed in as the
// text "4242" but goes out as a number.
constexpr const char* kRegister = R"({"type":"REGISTER","accountId":4242})";

// The base class gets the document of a fresh state to start from, and the server options, through
// which the fixtures further down change TLS and the certificate.
class LfgWorkerTest : public qm::testing::SocketWorkerTest<LfgWorker, LfgCommand> {
 protected:
  explicit LfgWorkerTest(WsTestServer::Options options = {})
      : SocketWorkerTest(lfg_document(LfgState{}), std::move(options)) {
    // Members are built before the constructor body runs, so the log capture is already in place
    // here.
    restart();
  }

  // Signs in, turns the finder on and connects.
  void connect() {
    // Signing in comes first: a finder that is switched on without an account waits two seconds
    // before it looks for one again.
    world.sign_in("4242");
    send(SetActive{true});
    // A fatal assertion returns from the function it stands in, which is why this helper returns
    // void.
    ASSERT_TRUE(pump_until_status("connected"));
    // Waits for the registration to arrive, so that later frame counts start from one.
    ASSERT_TRUE(world.server.wait_for_frames(1));
  }
  void serve(const char* message) { world.server.send(message); }
  // Returns a copy of the frames of one connection, counted from 0 in the order of opening. at()
  // throws for a connection that was not opened.
  std::vector<std::string> frames(std::size_t connection) { return world.server.connections().at(connection).frames; }

  qm::testing::LogCapture log;
};

TEST_F(LfgWorkerTest, RegistersFirstOnEveryConnectionAndKeepsTheStateAcrossALoss) {
  connect();
  EXPECT_EQ(frames(0), (std::vector<std::string>{kRegister}));
  EXPECT_EQ(world.server.connections()[0].target, "/ws/lfg");
  EXPECT_EQ(world.events.statuses(), (std::vector<std::string>{"connecting", "connected"}));

  serve(R"({"type":"PARTIES_LIST","parties":[{"partyId":1}],"totalCount":1,"page":0})");
  ASSERT_TRUE(pump_until([&] { return shown()["totalPartyCount"] == 1; }));

  // A connection that ends right after it opened waits the first delay.
  world.server.drop();
  ASSERT_TRUE(pump_until_lost());
  // The first delay is 3000 ms plus an extra of up to 999 ms, so the tests check a range and then
  // advance the clock by the wait they were given.
  EXPECT_GE(*last_wait, 3000ms);
  EXPECT_LE(*last_wait, 3999ms);
  // The clock has not moved, so another pass gives the same wait and opens no connection.
  EXPECT_EQ(worker->pass(), last_wait);
  EXPECT_EQ(world.server.accepted(), 1u);

  clock.advance(*last_wait);
  ASSERT_TRUE(pump_until_status("connected"));
  // Frames are counted over both connections: one registration on the first and one on the second.
  ASSERT_TRUE(world.server.wait_for_frames(2));
  EXPECT_EQ(frames(1), (std::vector<std::string>{kRegister}));
  // An event carries the whole document, so the party list shows up here as a second "connected":
  // the status was published again without having changed.
  EXPECT_EQ(world.events.statuses(),
            (std::vector<std::string>{"connecting", "connected", "connected", "disconnected", "connecting", "connected"}));
  EXPECT_EQ(shown()["parties"], Json::parse(R"([{"partyId":1}])"));
  // The shown document and the last published event have to agree, or a page that reads one and
  // follows the other would drift.
  EXPECT_EQ(json_dump(shown()), json_dump(world.events.last()));
  EXPECT_EQ(world.events.all().back().first, "lfg");
  EXPECT_TRUE(log.matching(log::Level::Info, "lfg read error (will reconnect): ").size() == 1);
}

TEST_F(LfgWorkerTest, FailedConnectsBackOffThreeSixTwelveSecondsAndASuccessStartsOver) {
  world.sign_in("4242");
  send(SetActive{true});
  world.server.refuse_handshakes(true);
  // The base doubles with each failure in a row. One pass makes one attempt, and the server counts
  // it as accepted even though it refuses the handshake.
  for (std::int64_t base : {3000, 6000, 12000}) {
    std::size_t before = world.server.accepted();
    last_wait = worker->pass();
    EXPECT_EQ(world.server.accepted(), before + 1);
    ASSERT_TRUE(last_wait);
    EXPECT_GE(last_wait->count(), base);
    EXPECT_LE(last_wait->count(), base + 999);
    EXPECT_EQ(shown()["connectionStatus"], "error");
    // The page can say why and when the next try comes.
    EXPECT_TRUE(shown()["connectionError"].is_string() && !shown()["connectionError"].get<std::string>().empty())
        << json_dump(shown());
    // Unix milliseconds on the test's clock: the present time plus the wait, so a wait of 3400 ms
    // gives now + 3400.
    EXPECT_EQ(shown()["nextAttemptAt"], clock.unix_ms() + static_cast<std::uint64_t>(last_wait->count()));
    // Not before the delay is over.
    clock.advance(*last_wait - 1ms);
    // With 1 ms left the pass answers 50 ms instead of 1, and still opens no connection.
    EXPECT_EQ(worker->pass(), 50ms);
    EXPECT_EQ(world.server.accepted(), before + 1);
    clock.advance(1ms);
  }
  // Counts the failures since the last success: three here, and back to 0 once a connection opens.
  EXPECT_EQ(worker->attempt(), 3u);
  EXPECT_EQ(log.matching(log::Level::Warn, "lfg connect failed: ").size(), 3u);
  EXPECT_EQ(world.events.statuses(), (std::vector<std::string>{"connecting", "error", "connecting", "error",
                                                               "connecting", "error"}));

  // The loop has already let the third delay run out, so the next attempt is due without moving
  // the clock.
  world.server.refuse_handshakes(false);
  ASSERT_TRUE(pump_until_status("connected"));
  EXPECT_EQ(worker->attempt(), 0u);
  EXPECT_EQ(shown()["connectionError"], nullptr);
  EXPECT_EQ(shown()["nextAttemptAt"], nullptr);
  world.server.drop();
  ASSERT_TRUE(pump_until_lost());
  // Back in the range of the first delay; without the reset the wait would have gone on from 12
  // seconds.
  EXPECT_GE(*last_wait, 3000ms);
  EXPECT_LE(*last_wait, 3999ms);
}

TEST_F(LfgWorkerTest, WithoutAnAccountNothingConnectsAndNothingIsPublished) {
  send(SetActive{true});
  // Switched on without an account, the worker looks again after two seconds; switched off, it
  // idles for a minute. Neither changes the document, so no event goes out.
  EXPECT_EQ(worker->pass(), 2000ms);
  send(SetActive{false});
  EXPECT_EQ(worker->pass(), 60000ms);
  EXPECT_EQ(world.server.accepted(), 0u);
  EXPECT_EQ(world.events.size(), 0u);

  // The account is looked for again two seconds after the last look.
  world.sign_in("4242");
  send(SetActive{true});
  // The clock has not moved since the last look, so the new account goes unnoticed for now, and
  // switching on again does not cut the wait short.
  EXPECT_EQ(worker->pass(), 2000ms);
  clock.advance(2000ms);
  ASSERT_TRUE(pump_until_status("connected"));
  EXPECT_EQ(world.events.statuses(), (std::vector<std::string>{"connecting", "connected"}));
}

TEST_F(LfgWorkerTest, ANoLongerWantedConnectionClosesPolitelyAndTheNextOpensAtOnce) {
  connect();
  send(SetActive{false});
  EXPECT_EQ(worker->pass(), 60000ms);
  EXPECT_EQ(shown()["connectionStatus"], "disconnected");
  // The server sees the close in its own time, so the test waits for it before reading how the
  // connection ended.
  ASSERT_TRUE(world.server.wait_for([](const auto& all) { return all[0].ended; }));
  EXPECT_TRUE(world.server.connections()[0].closed_by_client);
  // The close frame arrives but carries no status code.
  EXPECT_EQ(world.server.connections()[0].close_code, std::nullopt);
  EXPECT_TRUE(log.events().empty());

  // The clock stands still here: a close the worker chose itself sets no reconnect delay.
  send(SetActive{true});
  ASSERT_TRUE(pump_until_status("connected"));
  EXPECT_EQ(world.server.connections().size(), 2u);
}

TEST_F(LfgWorkerTest, AnOwnPartyKeepsTheConnectionUntilItCloses) {
  connect();
  serve(R"({"type":"MY_PARTY","party":{"partyId":9}})");
  ASSERT_TRUE(pump_until([&] { return shown()["myParty"].is_object(); }));
  send(SetActive{false});
  // Switched off, but party 9 still needs the connection, so the pass neither closes it nor asks
  // for the idle minute. Closing the party removes the last reason to stay.
  EXPECT_EQ(worker->pass(), std::nullopt);
  EXPECT_EQ(shown()["connectionStatus"], "connected");

  serve(R"({"type":"PARTY_CLOSED","partyId":9})");
  ASSERT_TRUE(pump_until_status("disconnected"));
  EXPECT_TRUE(world.server.wait_for([](const auto& all) { return all[0].closed_by_client; }));
}

TEST_F(LfgWorkerTest, IdleReadsAndTextThatIsNoJsonChangeNothing) {
  connect();
  // Forgets the events and log lines of connecting, so the checks below see just what the bad text
  // causes.
  world.events.clear();
  log.clear();
  // Text that does not parse is dropped without an event or a log line, and the connection stays.
  // Nesting beyond the limit, tested further down, ends it instead.
  serve("not json {");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(worker->pass(), std::nullopt);
  EXPECT_EQ(world.events.size(), 0u);
  EXPECT_TRUE(log.events().empty());
  EXPECT_EQ(shown()["connectionStatus"], "connected");
}

TEST_F(LfgWorkerTest, AnUnchangedDocumentIsPublishedOnce) {
  connect();
  std::size_t before = world.events.size();
  serve(R"({"type":"PARTIES_LIST","parties":[{"partyId":1,"a":1,"b":2}],"totalCount":1})");
  // The same party with its members in another order counts as equal, so it causes no event.
  serve(R"({"type":"PARTIES_LIST","parties":[{"b":2,"partyId":1,"a":1}],"totalCount":1})");
  serve(R"({"type":"ERROR","message":"done"})");
  ASSERT_TRUE(pump_until([&] { return shown()["error"] == "done"; }));
  // Three messages, two events: the first list and the error. Messages arrive in order, so once
  // the error shows, both lists have been handled.
  EXPECT_EQ(world.events.size(), before + 2);
}

TEST_F(LfgWorkerTest, SendsGoOutOnlyWhileConnected) {
  world.sign_in("4242");
  // Sent while there is no connection, so the pass takes it from the queue and drops it. The
  // frames checked at the end show that it is not made up for later.
  send(Send{Json{{"type", "LOST"}}});
  EXPECT_EQ(worker->pass(), 60000ms);
  connect();
  send(Send{Json::parse(R"({"type":"FETCH_PARTIES","accountId":4242,"page":-1,"pageSize":12})")});
  worker->pass();
  ASSERT_TRUE(world.server.wait_for_frames(2));
  EXPECT_EQ(frames(0), (std::vector<std::string>{kRegister, R"({"type":"FETCH_PARTIES","accountId":4242,"page":-1,"pageSize":12})"}));
}

TEST_F(LfgWorkerTest, InMatchChangesAreToldOnlyWhenTheyCanBeToldAtOnce) {
  connect();
  serve(R"({"type":"MY_PARTY","party":{"partyId":7}})");
  ASSERT_TRUE(pump_until([&] { return shown()["myParty"].is_object(); }));
  world.server.drop();
  ASSERT_TRUE(pump_until_lost());

  // The change comes while the connection is down. The worker notes it but keeps no report for
  // later.
  send(SetInGame{true});
  worker->pass();
  clock.advance(*last_wait);
  ASSERT_TRUE(pump_until_status("connected"));
  // Gives a late report the chance to go out before the check that registration is still the sole
  // frame.
  for (int i = 0; i < 3; ++i) worker->pass();
  EXPECT_EQ(frames(1), (std::vector<std::string>{kRegister}));

  send(SetInGame{true});  // no change
  send(SetInGame{false});
  worker->pass();
  // The third frame in total, after the two registrations. Party 7 is known from before the loss,
  // and the repeated true has added no frame.
  ASSERT_TRUE(world.server.wait_for_frames(3));
  EXPECT_EQ(frames(1), (std::vector<std::string>{kRegister, R"({"type":"SET_OWNER_IN_GAME","partyId":7,"inGame":false,"gameMode":null})"}));
}

TEST_F(LfgWorkerTest, AMessageOverFourMebibytesIsAReadError) {
  connect();
  // One byte over the limit. The content is blanks, so it is the size that ends the connection;
  // mere non-JSON text would have left it open.
  world.server.send(std::string(ws::kMaxMessageBytes + 1, ' '));
  ASSERT_TRUE(pump_until_lost());
  EXPECT_EQ(log.matching(log::Level::Info, "lfg read error (will reconnect): ").size(), 1u);
  EXPECT_GE(*last_wait, 3000ms);
}

// A message nested far deeper than any the service sends is a broken peer:
// the connection ends as after a bad frame, what the finder showed stays,
// and the next connection comes after the first delay.
TEST_F(LfgWorkerTest, AMessageNestedTooDeepEndsTheConnectionAndTheFinderReconnects) {
  connect();
  serve(R"({"type":"PARTIES_LIST","parties":[{"partyId":1}],"totalCount":1,"page":0})");
  ASSERT_TRUE(pump_until([&] { return shown()["totalPartyCount"] == 1; }));
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  // Starts at the one connection that connect() opened; each round adds one.
  std::size_t connections = 1;
  // The nesting sits in the error text first and in the party list second. The second message also
  // carries totalCount 5, and the count still being 1 shows that nothing of a refused message is
  // applied.
  for (const char* message : {R"({"type":"ERROR","message":)", R"({"type":"PARTIES_LIST","totalCount":5,"parties":)"}) {
    log.clear();
    serve((message + deep + "}").c_str());
    ASSERT_TRUE(pump_until_lost()) << message;
    EXPECT_EQ(log.matching(log::Level::Info, "lfg read error (will reconnect): nested deeper than 512 levels").size(), 1u);
    EXPECT_GE(*last_wait, 3000ms);
    EXPECT_EQ(shown()["totalPartyCount"], 1);
    EXPECT_EQ(shown()["error"], nullptr);
    clock.advance(*last_wait);
    ASSERT_TRUE(pump_until_status("connected")) << message;
    EXPECT_EQ(world.server.accepted(), ++connections);
  }
}

TEST_F(LfgWorkerTest, TheUserTokenRidesTheUpgradeAndNothingElse) {
  world.hold_token("tok-secret-1");
  connect();
  // The server error makes the worker log a line, so the search of the log below has something to
  // look through.
  serve(R"({"type":"ERROR","message":"x"})");
  ASSERT_TRUE(pump_until([&] { return shown()["error"] == "x"; }));
  EXPECT_EQ(world.server.connections()[0].headers["x-app-token"], "tok-secret-1");
  // Searches for the beginning of the token, so a shortened one would be found as well.
  for (const auto& frame : world.server.all_frames()) EXPECT_EQ(frame.find("tok-secret"), std::string::npos);
  for (const auto& event : log.events()) EXPECT_EQ(event.message.find("tok-secret"), std::string::npos);
}

// The same fixture with a server that speaks plain WebSocket; options not named here keep their
// defaults.
class LfgWorkerPlainTest : public LfgWorkerTest {
 protected:
  LfgWorkerPlainTest() : LfgWorkerTest({.tls = false}) {}
};

TEST_F(LfgWorkerPlainTest, APlainLoopbackConnectionCarriesNoToken) {
  world.hold_token("tok-secret-1");
  connect();
  // The header is missing altogether, not merely empty, and the registration goes out all the
  // same.
  EXPECT_FALSE(world.server.connections()[0].headers.contains("x-app-token"));
  EXPECT_EQ(frames(0), (std::vector<std::string>{kRegister}));
}

// Keeps TLS on but gives the server a certificate for another host name, so the connection fails
// before the upgrade.
class LfgWorkerWrongHostTest : public LfgWorkerTest {
 protected:
  LfgWorkerWrongHostTest() : LfgWorkerTest({.tls = true, .certificate_host = "other.example"}) {}
};

TEST_F(LfgWorkerWrongHostTest, ACertificateForAnotherHostIsAConnectFailure) {
  world.sign_in("4242");
  send(SetActive{true});
  worker->pass();
  EXPECT_EQ(world.events.statuses(), (std::vector<std::string>{"connecting", "error"}));
  auto failed = log.matching(log::Level::Warn, "lfg connect failed: ");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_NE(failed[0].find("hostname mismatch"), std::string::npos) << failed[0];
  // Whether the server lists the connection at all may vary; what counts is that none was
  // upgraded. The empty check has to come first, because [0] needs an element.
  EXPECT_TRUE(world.server.connections().empty() || !world.server.connections()[0].upgraded);
}

// The thread as the setup step starts it, on the real clock.
TEST(LfgThread, ACommandEndsTheIdleWaitAndTheThreadEndsWithItsSenders) {
  SocketWorld world;
  world.sign_in("4242");
  auto manager = lfg_manager_new();
  // The receiver can be taken once; the second call below comes back empty.
  auto receiver = manager->take_receiver();
  ASSERT_TRUE(receiver);
  EXPECT_FALSE(manager->take_receiver());
  // The receiver is moved into the thread and on into the worker. Everything else is held by
  // reference, so the world and the manager have to outlive the thread, which is joined before
  // they go.
  std::thread thread([&, rx = std::move(*receiver)]() mutable {
    LfgWorker(world.env(), std::move(rx), manager->ui_state).run();
  });
  // It settles into its 60 s idle wait without connecting; the command must
  // end that wait.
  ASSERT_TRUE(qm::testing::drain_channel(manager->command_tx));
  EXPECT_EQ(world.server.accepted(), 0u);
  manager->command_tx.send(lfg_set_active_message(true));
  // Three seconds is far less than the idle minute, so a frame in that time means that the command
  // ended the wait.
  EXPECT_TRUE(world.server.wait_for_frames(1, 3000ms));

  auto started = std::chrono::steady_clock::now();
  manager->command_tx.close();
  world.server.drop_all();
  thread.join();
  // The limit lies below the shortest reconnect delay of 3000 ms, so a worker that waited to
  // reconnect before noticing the closed channel would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3000ms);
}

TEST(LfgPollerReport, OnlyTheFirstAndChangedFlagsAreSent) {
  auto manager = lfg_manager_new();
  auto rx = manager->take_receiver();
  // Five flags give three commands. The first false is sent because nothing was reported before
  // it, and the repeats are held back.
  for (bool flag : {false, false, true, true, false}) lfg_report_in_match(*manager, flag);
  std::vector<LfgCommand> sent;
  while (auto command = rx->try_recv()) sent.push_back(*command);
  EXPECT_EQ(sent, (std::vector<LfgCommand>{SetInGame{false}, SetInGame{true}, SetInGame{false}}));
  EXPECT_EQ(manager->last_in_game.get(), false);
}

}  // namespace
}  // namespace qm::lfg
