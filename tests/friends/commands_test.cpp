/*
 * Runs the friends commands through the dispatcher and checks both ends of the manager's channel.
 * `friends_set_active` and `friends_refresh` put a message into the channel and answer without
 * waiting for a scan; `get_friends_status` reads the shared snapshot. The worker takes the
 * messages, scans, replaces that snapshot and sends the same document as an event. Some tests take
 * the receiver and stand in for the worker, while one runs the real worker with a scan it can hold
 * back. The last test covers the poller's side, which feeds game targets into the same channel.
 */
#include <gtest/gtest.h>

#include <future>

#include "commands/dispatcher.h"
#include "fixtures/dispatch.h"
#include "fixtures/eventually.h"
#include "friends/commands.h"
#include "friends/manager.h"
#include "friends/poller_target.h"
#include "friends/worker.h"
#include "friends_entries.h"
#include "support/event_recorder.h"
#include "support/test_host.h"
#include "util/owned_threads.h"
#include "util/thread.h"

namespace qm::friends {
namespace {

using Answer = qm::testing::CommandAnswer;
using Kind = FriendsScanResult::Kind;

// What the getter answers until a first snapshot is published, also while the first scan is still
// running.
constexpr const char* kEmpty =
    R"({"v":0,"seq":0,"attached":false,"local_account_id":0,"party":[],"friends":[],"parked":false})";

class FriendsCommandsTest : public ::testing::Test {
 protected:
  // The commands look the manager up in the app's managed state, so it has to be registered there
  // before the first call.
  FriendsCommandsTest() {
    register_friends_commands(table);
    app.manage(manager);
  }
  Answer call(const std::string& name, const char* args = "{}") {
    return qm::testing::dispatch_and_wait(table, app, name, Json::parse(args));
  }

  std::shared_ptr<FriendsManager> manager = friends_manager_new();
  shell::AppHandle app = qm::test::test_app_handle();
  commands::CommandTable table;
};

TEST_F(FriendsCommandsTest, TheArmsSendTheirMessageAndTheGetterAnswersTheEmptySnapshotFirst) {
  // With the receiver in hand the test sees each message exactly as the worker would.
  auto rx = manager->take_receiver();
  const Answer status = call("get_friends_status");
  ASSERT_TRUE(status.ok);
  EXPECT_EQ(json_dump(status.value), kEmpty);

  EXPECT_EQ(call("friends_set_active", R"({"active":true})"), (Answer{true, nullptr}));
  EXPECT_TRUE(manager->active);
  // The message is already in the channel when the command answers, so no wait is needed here.
  EXPECT_EQ(rx->try_recv(), FriendsCommand(SetActive{true}));
  EXPECT_EQ(call("friends_set_active", R"({"active":false})"), (Answer{true, nullptr}));
  EXPECT_FALSE(manager->active);
  EXPECT_EQ(rx->try_recv(), FriendsCommand(SetActive{false}));
  EXPECT_EQ(call("friends_refresh"), (Answer{true, nullptr}));
  EXPECT_EQ(rx->try_recv(), FriendsCommand(Refresh{}));

  // A wrong type is refused while the arguments are read, and so is null. Nothing reaches the
  // channel, as the empty receive below shows.
  const Answer wrong = call("friends_set_active", R"({"active":"yes"})");
  EXPECT_FALSE(wrong.ok);
  EXPECT_TRUE(wrong.value.get<std::string>().starts_with("invalid args `active` for command `friends_set_active`"));
  EXPECT_FALSE(call("friends_set_active", R"({"active":null})").ok);
  EXPECT_FALSE(rx->try_recv());

  // With the worker gone the commands still answer.
  rx.reset();
  EXPECT_EQ(call("friends_refresh"), (Answer{true, nullptr}));
  EXPECT_EQ(call("friends_set_active", R"({"active":true})"), (Answer{true, nullptr}));
}

// The page reads the published document as it was written: nulls for what a
// friend is not doing, and texts from game memory made well-formed.
TEST_F(FriendsCommandsTest, TheGetterAnswersThePublishedSnapshotAsText) {
  // The name ends in the first byte of a two-byte UTF-8 character with the second missing; the
  // answer carries U+FFFD in its place.
  FriendEntry playing = test::friend_entry(7, "in_game", "Deadlock: Haze (12 min)", "Al\xc3");
  playing.hero_name = "Haze";
  playing.minutes = 12;
  manager->shared->replace(FriendsSnapshot{.v = 1, .seq = 3, .attached = true, .local_account_id = 99,
                                           .party = {"7"}, .friends = {playing, test::friend_entry(8, "away", "Away")}});
  // Compared as text, since parsed values would hide the order of the keys. The raw strings with
  // `j` need that delimiter because "(12 min)" is followed by a quote, which would end a plain raw
  // string.
  EXPECT_EQ(call("get_friends_status").text,
            R"({"v":1,"seq":3,"attached":true,"local_account_id":99,"party":["7"],"friends":[)"
            R"({"account_id":7,"steam_id":"76561197960265735","persona_name":"Al)"
            "\xef\xbf\xbd"
            R"j(","kind":"in_game","hero_name":"Haze","minutes":12,"raw_status":"Deadlock: Haze (12 min)"},)j"
            R"({"account_id":8,"steam_id":"76561197960265736","persona_name":"Friend","kind":"away",)"
            R"("hero_name":null,"minutes":null,"raw_status":"Away"}],"parked":false})");
}

TEST_F(FriendsCommandsTest, WithoutTheManagerTheRequestIsRejected) {
  commands::CommandTable bare;
  register_friends_commands(bare);
  const Answer answer = qm::testing::dispatch_and_wait(bare, qm::test::test_app_handle(), "get_friends_status", Json::object());
  EXPECT_EQ(answer, (Answer{false, "state not managed for field `mgr` on command `get_friends_status`. You must call "
                                   "`.manage()` before using this command"}));
}

// The scan lowers its thread's priority and may read for long: it runs on
// the worker's own thread, the commands answer meanwhile, and what they
// send waits in the channel until the scan is over.
TEST_F(FriendsCommandsTest, ScansRunOnTheWorkerThreadWhileCommandsAnswerAndQueue) {
  // Two signals in opposite directions: `entered` tells the test that the first scan has begun,
  // and `release` lets that scan return.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> entered;
  std::mutex mutex;
  std::vector<std::string> scan_threads;
  // `first` is state of the scan itself: the first call blocks and finds one friend, later calls
  // return at once with two. The sizes of the lists thus tell which scan an event came from.
  FriendsScan scan = [&, released, first = true](std::uint32_t, std::uint32_t, bool) mutable {
    {
      std::lock_guard lock(mutex);
      scan_threads.push_back(current_thread_name());
    }
    // Exchanged rather than read, because setting `entered` a second time would throw.
    if (std::exchange(first, false)) {
      entered.set_value();
      released.wait();
      return FriendsScanResult{Kind::Found, {test::friend_entry(1, "online")}};
    }
    return FriendsScanResult{Kind::Found, {test::friend_entry(1, "online"), test::friend_entry(2, "away", "Away")}};
  };
  qm::test::EventRecorder events(app, {"friends"});
  std::promise<void> ended;
  auto rx = manager->take_receiver();
  ThreadOwner threads("test");
  ASSERT_TRUE(
      threads.start("friends", [&, rx = std::make_shared<Receiver<FriendsCommand>>(std::move(*rx))] {
        // The worker gets the manager's own snapshot holder, so the getter sees what this thread
        // publishes.
        friends_worker({.friends_event = shell::EventSender(app, kFriendsEvent)}, std::move(*rx), manager->shared, scan);
        ended.set_value();
      }));

  ASSERT_EQ(call("friends_set_active", R"({"active":true})"), (Answer{true, nullptr}));
  // The panel is open and the worker now has a game to read. Waiting for `entered` makes sure that
  // the refresh below arrives during the scan and not before it.
  ASSERT_TRUE(manager->commands.send(GameTarget{77, 88, 0}));
  entered.get_future().wait();

  // The scan holds the worker; the commands do not wait for it.
  EXPECT_EQ(call("friends_refresh"), (Answer{true, nullptr}));
  EXPECT_EQ(json_dump(call("get_friends_status").value), kEmpty);
  EXPECT_TRUE(events.payloads().empty());

  release.set_value();
  // One event comes from the held scan and one from the refresh that waited in the channel.
  ASSERT_TRUE(qm::testing::eventually([&] { return events.payloads().size() == 2; }));
  const auto published = events.payloads();
  EXPECT_EQ(published[0]["friends"].size(), 1u);
  EXPECT_EQ(published[1]["friends"].size(), 2u);  // the queued refresh came after
  EXPECT_EQ(call("get_friends_status").value, published[1]);
  EXPECT_EQ(published[1]["local_account_id"], 88);

  // Closing the channel is what makes the worker return.
  manager->commands.close();
  ended.get_future().wait();
  std::lock_guard lock(mutex);
  // Exactly two scans ran, both on the thread named "friends" and none on the one that dispatches
  // commands.
  EXPECT_EQ(scan_threads, (std::vector<std::string>{"friends", "friends"}));
}

TEST(FriendsPollerTargetTest, OffersATargetOnlyWhileOpenOutsideARealMatchWithASteamUser) {
  struct Case {
    bool active;
    const char* phase;
    const char* mode;
    bool post_game;
    std::optional<std::uint32_t> user;
    bool sent;
  };
  // A target is offered only if the panel is open, no post-game work is in flight and the user is
  // known and not 0. A game in progress blocks it only with a real match mode: "Ranked" does,
  // while "", "NONE" and "Invalid" do not. After the match "Ranked" no longer matters.
  const Case cases[] = {
      {true, "GameInProgress", "Ranked", false, 55, false},
      {true, "GameInProgress", "", false, 55, true},
      {true, "GameInProgress", "NONE", false, 55, true},
      {true, "GameInProgress", "Invalid", false, 55, true},
      {true, "PostGame", "Ranked", false, 55, true},
      {true, "WaitingForPlayersToJoin", "Unranked", true, 55, false},
      {true, "PostGame", "", false, std::nullopt, false},
      {true, "PostGame", "", false, 0, false},
      {false, "PostGame", "", false, 55, false},
  };
  for (const Case& c : cases) {
    auto manager = friends_manager_new();
    auto rx = manager->take_receiver();
    manager->active = c.active;
    // Counts the lookups of the Steam user; with the panel closed there must be none.
    int asked = 0;
    friends_offer_target(*manager, {.pid = 9, .game_phase = c.phase, .match_mode = c.mode, .post_game_in_flight = c.post_game},
                         [&] { ++asked; return c.user; });
    auto sent = rx->try_recv();
    EXPECT_EQ(sent.has_value(), c.sent) << c.phase << " " << c.mode;
    if (sent) {
      // The target carries the pid 9 and the account 55 from the case.
      EXPECT_EQ(*sent, FriendsCommand(GameTarget{9, 55, 0}));
    }
    if (!c.active) {
      EXPECT_EQ(asked, 0);
    }
  }
  auto manager = friends_manager_new();
  auto rx = manager->take_receiver();
  friends_target_lost(*manager);
  EXPECT_EQ(rx->try_recv(), FriendsCommand(TargetLost{}));
}

}  // namespace
}  // namespace qm::friends
