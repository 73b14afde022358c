// The panel over the fake game with the real scan: the worker on a thread
// of its own, as the program starts it, finds the friends list.
#include <gtest/gtest.h>

#include <future>

#include "fake_game/friend_records.h"
#include "fixtures/dispatch.h"
#include "fixtures/eventually.h"
#include "friends/worker.h"
#include "reader/fake_game_suite.h"
#include "support/event_recorder.h"
#include "support/test_host.h"
#include "util/owned_threads.h"
#include "util/thread.h"

namespace qm::friends {
namespace {

// Also placed in the list as a record of its own, so that the scan has something to leave out.
constexpr std::uint32_t kLocalAccount = 123'456'789;
constexpr std::uint64_t kListRegion = 0x5'8000'0000;

// Empty, since the test needs no addresses back from the layout.
struct Scene {};

fake_game::Layout build_scene(Scene&) {
  fake_game::Layout layout;
  layout.add_region({"friends.list", kListRegion, 1u << 20, fake_game::kProtRW});
  auto text = [&](std::string_view t) { return layout.add_cstr(t); };
  std::uint64_t at = kListRegion + 0x1000;
  // Each call places one record and moves `at` on by 64 bytes, so the four lie at offsets 0x1000,
  // 0x1040, 0x1080 and 0x10c0 of the region.
  auto add = [&](fake_game::FriendRecordValues values) {
    fake_game::friend_record_place(layout, values, at);
    at += 64;
  };
  // Bob lies before Alice in memory but must come after her in the result, since "in_game" sorts
  // before "away". Their order there comes from the merge and not from the scan.
  add({.account_id = 100'000'002, .name = text("Bob"), .presence = text("Away"), .status_time = 1'700'000'500});
  add({.account_id = 100'000'001, .name = text("Alice"), .presence = text("Deadlock: Haze (12 min)"), .status_time = 1'700'000'500});
  add({.account_id = 100'000'003, .name = text("Carol"), .presence = 0, .status_time = 1'700'000'500});
  add({.account_id = kLocalAccount, .name = text("Me"), .presence = text("Online"), .status_time = 1'700'000'500});
  return layout;
}

using FriendsOverFakeGame = reader::FakeGameSuite<Scene, build_scene>;

TEST_F(FriendsOverFakeGame, TheOpenPanelGetsTheListOfTheAttachedGame) {
  shell::AppHandle app = qm::test::test_app_handle();
  qm::test::EventRecorder events(app, {"friends"});
  auto manager = friends_manager_new();
  // Receiver and promise are held by shared pointers, so the thread's function can be copied and
  // still own what it uses.
  auto rx = std::make_shared<Receiver<FriendsCommand>>(std::move(*manager->take_receiver()));
  auto ended = std::make_shared<std::promise<void>>();
  ThreadOwner threads("test");
  ASSERT_TRUE(threads.start("friends", [app, rx, shared = manager->shared, ended] {
    // No scan is passed, so the worker uses its default one, which reads the fake game's memory.
    friends_worker({.friends_event = shell::EventSender(app, kFriendsEvent)}, std::move(*rx), shared);
    ended->set_value();
  }));

  manager->commands.send(SetActive{true});
  // The worker needs the open panel and this target before it can read the process.
  manager->commands.send(GameTarget{static_cast<std::uint32_t>(game_->pid()), kLocalAccount, 0});
  // The scan runs on the other thread, so the test polls for the first event.
  ASSERT_TRUE(qm::testing::eventually([&] { return !events.payloads().empty(); }));
  const Json published = events.payloads().at(0);
  EXPECT_EQ(published["local_account_id"], kLocalAccount);
  EXPECT_EQ(published["parked"], false);
  // Carol has no presence text, and the player is never a friend.
  EXPECT_EQ(published["friends"].dump(),
            R"([{"account_id":100000001,"steam_id":"76561198060265729","persona_name":"Alice","kind":"in_game",)"
            R"j("hero_name":"Haze","minutes":12,"raw_status":"Deadlock: Haze (12 min)"},)j"
            R"({"account_id":100000002,"steam_id":"76561198060265730","persona_name":"Bob","kind":"away",)"
            R"("hero_name":null,"minutes":null,"raw_status":"Away"}])");
  // The shared snapshot holds the same two friends as the event.
  EXPECT_EQ(manager->shared->get().friends.size(), 2u);

  // The worker returns once the channel is closed; waiting for `ended` makes sure that it has.
  manager->commands.close();
  ended->get_future().wait();
}

}  // namespace
}  // namespace qm::friends
