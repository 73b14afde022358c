/*
 * Runs discord_apply and discord_status through a command table against a fake Discord on a socket
 * in a temporary folder. The fixture registers the commands and no more; a test that wants a
 * connection adds a store and then a manager to the app handle. The connecting is done by a worker
 * after discord_apply has replied, so tests wait for frames before they ask for the status.
 */
#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "discord/commands.h"
#include "discord/manager.h"
#include "fixtures/dispatch.h"
#include "fixtures/fake_discord.h"
#include "store/app_store.h"
#include "store/settings.h"
#include "support/scoped_env.h"
#include "support/test_host.h"

namespace qm::discord {
namespace {

using Answer = qm::testing::CommandAnswer;

class DiscordCommandsTest : public ::testing::Test {
 protected:
  DiscordCommandsTest() { register_discord_commands(table); }
  Answer call(const std::string& name) { return qm::testing::dispatch_and_wait(table, app, name, Json::object()); }

  test::TempDir dir;
  test::TempDir runtime_dir;
  // Both variables point into the test's folder, which keeps the worker away from a real Discord
  // on the machine.
  test::ScopedEnv runtime{"XDG_RUNTIME_DIR", runtime_dir.path().string()};
  test::ScopedEnv tmp{"TMPDIR", runtime_dir.path().string()};
  shell::AppHandle app = qm::test::test_app_handle();
  commands::CommandTable table;
};

TEST_F(DiscordCommandsTest, WithoutTheManagerApplyIsNullAndStatusIsOff) {
  EXPECT_EQ(call("discord_apply"), (Answer{true, nullptr}));
  EXPECT_EQ(json_dump(call("discord_status").value), R"({"connected":false,"enabled":false})");
}

TEST_F(DiscordCommandsTest, ApplyBeforeAnyTickShowsNoGameWithThePlayersPreferences) {
  // Listening before the command runs, as a failed first attempt would be followed by a back-off.
  qm::testing::FakeDiscord discord(runtime_dir.path() / "discord-ipc-0");
  auto store = store::app_store_open_at(dir / "app.db");
  ASSERT_TRUE(store::preferences_set(*store, Json{{"social", {{"discordRichPresence", true}}}}));
  // A 64-bit Steam id: less the base 76561197960265728 it gives account 4242, the number in the
  // profile address below.
  ASSERT_TRUE(store::settings_set(*store, store::kSteamAccountIdKey, "76561197960269970"));
  app.manage(store);
  auto manager = discord_manager_new();
  ASSERT_TRUE(manager);
  app.manage(*manager);

  EXPECT_EQ(call("discord_apply"), (Answer{true, nullptr}));
  ASSERT_TRUE(discord.wait_frames(2));
  // Frame 0 is the handshake, frame 1 the activity.
  Json activity = discord.frames()[1].json["args"]["activity"];
  EXPECT_EQ(activity["details"], "Touching Grass");
  EXPECT_EQ(activity["buttons"][0]["label"], "View Stats");
  EXPECT_NE(activity["buttons"][0]["url"].get<std::string>().find("/profile/4242"), std::string::npos);
  EXPECT_EQ(json_dump(call("discord_status").value), R"({"connected":true,"enabled":true})");
}

TEST_F(DiscordCommandsTest, StatusDuringASlowHandshakeReportsPresenceAsChosen) {
  qm::testing::FakeDiscord slow(runtime_dir.path() / "discord-ipc-0", qm::testing::FakeDiscord::Mode::Trickle);
  auto store = store::app_store_open_at(dir / "app.db");
  ASSERT_TRUE(store::preferences_set(*store, Json{{"social", {{"discordRichPresence", true}}}}));
  app.manage(store);
  auto manager = discord_manager_new();
  ASSERT_TRUE(manager);
  app.manage(*manager);

  EXPECT_EQ(call("discord_apply"), (Answer{true, nullptr}));
  ASSERT_TRUE(slow.wait_frames(1));  // the worker now waits for the answer
  // The worker is held up in the handshake, so "enabled" has to come from the player's choice and
  // not from the worker's answer.
  EXPECT_EQ(json_dump(call("discord_status").value), R"({"connected":false,"enabled":true})");
}

}  // namespace
}  // namespace qm::discord
