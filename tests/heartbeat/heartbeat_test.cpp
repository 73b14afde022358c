/*
 * Drives the heartbeat loop on the test's own thread against a scripted backend, with a callback
 * that returns at once in place of a real wait. The loop hands the callback each pause and stops
 * when it returns false, so the callback ends the run and may change the account between beats.
 * The tests then read the recorded requests and the captured log lines.
 */
#include <gtest/gtest.h>

#include <vector>

#include "backend/install_token.h"
#include "diag/session_identity.h"
#include "fixtures/backend_world.h"
#include "fixtures/log_capture.h"
#include "heartbeat/heartbeat.h"

namespace qm::heartbeat {
namespace {

using qm::testing::BackendWorld;
using std::chrono::seconds;

constexpr const char* kBeat = "/api/rarivuzaz/heartbeat";

class HeartbeatTest : public ::testing::Test {
 protected:
  // run() takes the number of recorded requests as the number of beats done, so leftovers from an
  // earlier test must be cleared first.
  HeartbeatTest() : w(BackendWorld::get()) {
    w.backend.clear();
    w.backend.reply(kBeat, 200, "{}");
    w.sign_out();
    backend::install_token_replace("install-secret");
  }

  // Runs the loop for `beats` beats; `between(n)` runs in the pause after beat n.
  std::vector<Millis> run(int beats, const std::function<void(int)>& between = {}, bool with_store = true) {
    std::vector<Millis> sleeps;
    // A run of n beats sees n + 1 pauses: run(3) is called with 0, 1, 2 and 3 requests done, and
    // the last call returns false.
    heartbeat_run(with_store ? w.store : nullptr, [&](Millis pause) {
      int done = static_cast<int>(w.backend.requests_to(kBeat).size());
      sleeps.push_back(pause);
      if (done > 0 && between) between(done);
      return done < beats;
    });
    return sleeps;
  }

  std::vector<std::string> bodies() {
    std::vector<std::string> out;
    for (const auto& r : w.backend.requests_to(kBeat)) out.push_back(r.body);
    return out;
  }

  BackendWorld& w;
  qm::testing::LogCapture log;
};

// The session id is read once, when the thread starts: before diagnostics set
// it, the whole run says "unknown".
TEST_F(HeartbeatTest, BodiesFollowTheAccountAndKeepTheSession) {
  EXPECT_EQ(heartbeat_body(w.store.get(), "unknown"),
            R"({"sessionId":"unknown","appVersion":"1.0.4","platform":"linux","product":"rarivuzaz","accountId":-1})");
  std::vector<Millis> sleeps = run(1, [&](int) { diag::set_session_identity("late-session", 0, false); });
  EXPECT_EQ(bodies().back().find(R"("sessionId":"unknown")"), 1u);

  // Without this clear the second run would begin at one beat done and send two beats instead of
  // three.
  w.backend.clear();
  w.backend.reply(kBeat, 200, "{}");
  diag::set_session_identity("0123456789abcdef-fedcba9876543210", 0, false);
  sleeps = run(3, [&](int done) {
    // The account is read anew for each beat: this sign-in shows in the second body, the sign-out
    // below in the third.
    if (done == 1) w.sign_in("76561197960265738");
    if (done == 2) w.sign_out();
  });
  auto sent = bodies();
  ASSERT_EQ(sent.size(), 3u);
  const std::string head = R"({"sessionId":"0123456789abcdef-fedcba9876543210","appVersion":"1.0.4","platform":"linux",)"
                           R"("product":"rarivuzaz","accountId":)";
  EXPECT_EQ(sent[0], head + "-1}");
  // 76561197960265738 less the Steam ID base 76561197960265728 is 10.
  EXPECT_EQ(sent[1], head + "10}");
  EXPECT_EQ(sent[2], head + "-1}");
  auto first = w.backend.requests_to(kBeat)[0];
  EXPECT_EQ(first.method, "POST");
  EXPECT_EQ(first.header("Content-Type"), "application/json");
  EXPECT_EQ(first.header("Authorization"), "Bearer install-secret");
  EXPECT_EQ(log.matching(log::Level::Debug, "rarivuzaz heartbeat sent").size(), 4u);  // both runs
}

TEST_F(HeartbeatTest, AMinuteToTheFirstBeatThenFiveMinutePauses) {
  // Each pause with the number of beats sent before it.
  std::vector<std::pair<Millis, std::size_t>> pauses;
  heartbeat_run(w.store, [&](Millis pause) {
    pauses.emplace_back(pause, w.backend.requests_to(kBeat).size());
    return pauses.size() < 4;
  });
  EXPECT_EQ(pauses, (std::vector<std::pair<Millis, std::size_t>>{
                        {seconds(60), 0}, {seconds(300), 1}, {seconds(300), 2}, {seconds(300), 3}}));
}

TEST_F(HeartbeatTest, AnUnreachableBackendCostsOneDebugLineABeat) {
  w.backend.reply(kBeat, 502, "gateway");
  std::vector<Millis> sleeps = run(3);
  // A failed beat neither shortens nor lengthens the pause after it.
  EXPECT_EQ(sleeps, (std::vector<Millis>{seconds(60), seconds(300), seconds(300), seconds(300)}));
  auto failed = log.matching(log::Level::Debug, "rarivuzaz heartbeat failed (next beat retries): HTTP 502: gateway");
  EXPECT_EQ(failed.size(), 3u);
  EXPECT_TRUE(log.matching(log::Level::Warn, "heartbeat").empty());
}

TEST_F(HeartbeatTest, WithoutAStoreTheAccountIsMinusOne) {
  // Somebody is signed in, so the -1 below comes from the null store alone.
  w.sign_in("76561197960265738");
  run(1, {}, false);
  EXPECT_NE(bodies()[0].find(R"("accountId":-1})"), std::string::npos);
}

}  // namespace
}  // namespace qm::heartbeat
