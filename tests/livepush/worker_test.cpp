/*
 * Feeds messages to the live push worker and checks which requests reach a fake backend, which
 * match is left paused and what is logged. In most tests the queue is filled and closed first, the
 * worker runs until it has drained it, and only then are the results read, so no timing is
 * involved. The paused match lives in the fixture and is handed to every worker, so it carries
 * over between two runs in one test. The last test goes through the manager and the command table
 * instead, where requests leave on another thread and have to be waited for.
 */
#include <gtest/gtest.h>

#include <thread>

#include "backend/install_token.h"
#include "commands/dispatcher.h"
#include "fixtures/backend_world.h"
#include "fixtures/dispatch.h"
#include "fixtures/log_capture.h"
#include "livepush/commands.h"
#include "livepush/manager.h"
#include "livepush/payloads.h"

namespace qm::livepush {
namespace {

using qm::testing::BackendWorld;

constexpr const char* kReport = "/api/rarivuzaz/live-report";

class LivePushWorker : public ::testing::Test {
 protected:
  // The world is a reference from a static getter, so recorded requests and canned replies are
  // cleared before each test.
  LivePushWorker() : w(BackendWorld::get()) {
    w.backend.clear();
    backend::install_token_replace("install-secret");
  }

  // Sends the messages through a worker of its own and waits until it ends.
  void serve(const std::vector<LivePushMessage>& messages) {
    auto [sender, receiver] = channel<LivePushMessage>();
    for (const auto& m : messages) sender.send(m);
    { auto done = std::move(sender); }
    // The sender was moved into a block of its own and destroyed there, which closes the channel.
    // Without that the worker would keep waiting for messages and join would not return.
    std::thread(livepush_thread, std::move(receiver), paused).join();
  }

  // The match ids of the requests, "end" marked.
  std::vector<std::string> requested() {
    std::vector<std::string> out;
    for (const auto& r : w.backend.requests_to(kReport)) {
      auto body = json_parse(r.body);
      EXPECT_TRUE(body);
      // A body with ended true and matchId 1 becomes "end 1", a plain report of it "1".
      if (body) out.push_back(fmt::format("{}{}", (*body)["ended"].get<bool>() ? "end " : "", (*body)["matchId"].get<std::uint64_t>()));
    }
    return out;
  }

  static LivePushMessage report(std::uint64_t id) { return {livepush_update({}, id, 10), id, false}; }
  static LivePushMessage end(std::uint64_t id) { return {livepush_end_payload(id, 10), id, true}; }

  BackendWorld& w;
  // 0 stands for no paused match.
  PausedMatch paused = std::make_shared<std::atomic<std::uint64_t>>(0);
  qm::testing::LogCapture log;
};

TEST_F(LivePushWorker, ARefusedMatchIsPausedForTheRun) {
  // The comma in the searched text matters: without it a match such as 12 would be refused too.
  w.backend.on(kReport, [](const httplib::Request& req, httplib::Response& res) {
    bool refused = req.body.find(R"("matchId":1,)") != std::string::npos;
    res.status = refused ? 403 : 200;
    res.set_content(refused ? "not in match" : "{}", "text/plain");
  });
  // The first report of 1 gets the 403 and sets the pause, so the second report and the end of 1
  // are dropped unsent. The success for 2 does not lift the pause, so the last report of 1 is
  // dropped as well.
  serve({report(1), report(1), end(1), report(2), end(2), report(1)});
  EXPECT_EQ(requested(), (std::vector<std::string>{"1", "2", "end 2"}));
  EXPECT_EQ(paused->load(), 1u);
  EXPECT_EQ(log.matching(log::Level::Info, "live-push: backend refused match 1 (403; signed-in account likely not "
                                           "in the match), pausing reports for this match")
                .size(),
            1u);

  // A 403 for another match takes the pause over, so 1 is asked again.
  w.backend.clear();
  w.backend.reply(kReport, 403, "");
  // One match at a time can be paused. The 403 for 2 replaces 1, so 1 is sent, and its own 403
  // replaces 2. In the next run 2 is therefore sent and 1 is held back.
  serve({report(2), report(1)});
  w.backend.reply(kReport, 200, "{}");
  serve({report(2), report(1)});
  EXPECT_EQ(requested(), (std::vector<std::string>{"2", "1", "2"}));
  EXPECT_EQ(paused->load(), 1u);
}

TEST_F(LivePushWorker, OnlyAChangeOfMatchIsAnnounced) {
  w.backend.reply(kReport, 200, "{}");
  // Going back to 5 after 6 counts as a change and is announced again, while the repeated 5 is
  // not.
  serve({report(5), report(5), end(5), report(6), report(5)});
  EXPECT_EQ(requested(), (std::vector<std::string>{"5", "5", "end 5", "6", "5"}));
  auto announced = log.matching(log::Level::Info, "to Quillmarsh live games");
  EXPECT_EQ(announced, (std::vector<std::string>{"live-push: reporting match 5 to Quillmarsh live games",
                                                 "live-push: reporting match 6 to Quillmarsh live games",
                                                 "live-push: reporting match 5 to Quillmarsh live games"}));
  auto first = w.backend.requests_to(kReport)[0];
  EXPECT_EQ(first.method, "POST");
  EXPECT_EQ(first.header("Content-Type"), "application/json");
  EXPECT_EQ(first.header("Authorization"), "Bearer install-secret");
}

TEST_F(LivePushWorker, OtherFailuresAreLoggedAndDropped) {
  w.backend.reply(kReport, 500, "oops");
  // A 500 neither pauses the match nor leads to a second try: two messages give two requests and
  // two debug lines.
  serve({report(7), end(7)});
  EXPECT_EQ(requested(), (std::vector<std::string>{"7", "end 7"}));
  EXPECT_EQ(log.matching(log::Level::Debug, "live-push report failed: HTTP 500: oops").size(), 2u);
  EXPECT_EQ(paused->load(), 0u);
}

TEST_F(LivePushWorker, TheManagersOwnThreadSendsAndTheCommandAnswers) {
  w.backend.reply(kReport, 200, "{}");
  auto manager = livepush_manager_new(w.store);
  ASSERT_TRUE(manager);
  shell::AppHandle app = qm::test::test_app_handle();
  app.manage(w.store);
  app.manage(*manager);
  // The id signed in here is also the id of the snapshot's one player.
  w.sign_in("76561197960265738");
  ASSERT_TRUE(store::preferences_set(*w.store, Json{{"social", {{"liveGamePush", false}}}}));
  LiveSnapshot s;
  s.match_state = {"99", "GameInProgress", "Normal", "Ranked", std::nullopt, std::nullopt};
  s.players = {{"76561197960265738", "me", 1, 2, 0, 0, 0, 0, 1, true}};
  // This tick must queue nothing, or a further request would stand before "end 99" in the list at
  // the end.
  livepush_on_tick(**manager, s);  // the feature is off
  ASSERT_TRUE(store::preferences_set(*w.store, Json{{"social", Json::object()}}));  // on by default
  livepush_on_tick(**manager, s);

  commands::CommandTable table;
  register_livepush_commands(table);
  ASSERT_TRUE(store::preferences_set(*w.store, Json{{"social", {{"liveGamePush", "yes"}}}}));  // not a boolean: on
  // Applying while the setting counts as on must not end the match. Only the second call, after
  // the switch to false, brings "end 99".
  EXPECT_EQ(qm::testing::dispatch_and_wait(table, app, "livepush_apply", Json::object()),
            (qm::testing::CommandAnswer{true, nullptr}));
  ASSERT_TRUE(store::preferences_set(*w.store, Json{{"social", {{"liveGamePush", false}}}}));
  EXPECT_EQ(qm::testing::dispatch_and_wait(table, app, "livepush_apply", Json::object()),
            (qm::testing::CommandAnswer{true, nullptr}));
  // The command's answer does not mean the request has gone out, so the test waits for two
  // requests before it reads them.
  ASSERT_TRUE(w.backend.wait_for(kReport, 2));
  EXPECT_EQ(requested(), (std::vector<std::string>{"99", "end 99"}));
}

}  // namespace
}  // namespace qm::livepush
