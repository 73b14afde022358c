/*
 * Tests the Discord worker over real Unix sockets, with a fake Discord in the test's own folders.
 * DiscordWorkerState carries the client, the last activity, the last attempt and the match start
 * from one call to the next, so the order of calls within a test matters. A manual clock drives
 * the back-off and the match start, while the handshake timeout runs in real time and is measured
 * as such. The last test puts the worker behind a manager to see what a status query gets while it
 * is blocked.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <future>

#include "discord/manager.h"
#include "discord/worker.h"
#include "fixtures/eventually.h"
#include "fixtures/fake_discord.h"
#include "fixtures/log_capture.h"
#include "support/scoped_env.h"
#include "util/product_hosts.h"
#include "support/environment.h"
#include "support/other_user.h"

namespace qm::discord {
namespace {

using qm::testing::FakeDiscord;

PresenceUpdate update(bool on, std::string phase = "", bool game_running = true) {
  PresenceUpdate u;
  u.rich_presence = on;
  u.game_running = game_running;
  u.input.game_phase = std::move(phase);
  return u;
}

// Every socket name the worker may try lies in this test's own folders.
class DiscordWorkerTest : public ::testing::Test {
 protected:
  std::filesystem::path socket_path(int index) const { return dir.path() / ("discord-ipc-" + std::to_string(index)); }
  std::string activity_details(const FakeDiscord::Frame& frame) const {
    return frame.json["args"]["activity"]["details"].get<std::string>();
  }

  test::TempDir dir;
  test::TempDir other_tmp;
  test::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path().string()};
  // The second folder the worker may search; it stays empty.
  test::ScopedEnv tmp{"TMPDIR", other_tmp.path().string()};
  ManualClock clock;
  DiscordWorkerState state;
};

TEST_F(DiscordWorkerTest, HandshakeThenOnlyChangedActivitiesAndAClearThatKeepsTheConnection) {
  FakeDiscord discord(socket_path(0));
  discord_set_activity(state, update(true), clock);
  discord_set_activity(state, update(true), clock);  // the same activity: nothing sent
  discord_set_activity(state, update(false), clock);
  discord_set_activity(state, update(false), clock);  // nothing left to clear
  // Four calls make three frames: handshake, activity and clear. The repeated calls add none.
  ASSERT_TRUE(discord.wait_frames(3));
  // The text is "In Menus" once more, yet it is sent, because the clear also dropped the
  // remembered activity.
  discord_set_activity(state, update(true, "PreGameWait"), clock);
  ASSERT_TRUE(discord.wait_frames(4));

  auto frames = discord.frames();
  ASSERT_EQ(frames.size(), 4U);
  EXPECT_EQ(frames[0].opcode, 0U);
  // The doubled braces are fmt's way of writing a single one.
  EXPECT_EQ(json_dump(frames[0].json), fmt::format(R"({{"v":1,"client_id":"{}"}})", kDiscordAppId));
  EXPECT_EQ(frames[1].opcode, 1U);
  EXPECT_EQ(frames[1].json["cmd"], "SET_ACTIVITY");
  EXPECT_EQ(frames[1].json["args"]["pid"], ::getpid());
  EXPECT_EQ(activity_details(frames[1]), "In Menus");
  EXPECT_EQ(frames[1].json["nonce"].get<std::string>().size(), 36U);
  EXPECT_TRUE(frames[2].json["args"]["activity"].is_null());
  EXPECT_NE(frames[2].json["nonce"], frames[1].json["nonce"]);
  EXPECT_EQ(activity_details(frames[3]), "In Menus");
  // Clearing and setting again went over the first connection.
  EXPECT_EQ(discord.connections(), 1);
  EXPECT_TRUE(state.client.has_value());
}

TEST_F(DiscordWorkerTest, PresenceOffFromTheStartNeverConnects) {
  FakeDiscord discord(socket_path(0));
  for (int i = 0; i < 3; ++i) discord_set_activity(state, update(false, "GameInProgress"), clock);
  // A Discord is listening here, so an unset time means that no connect was tried, not that one
  // failed.
  EXPECT_FALSE(state.last_connect_attempt.has_value());
  EXPECT_FALSE(state.client.has_value());
  EXPECT_FALSE(state.enabled);
}

TEST_F(DiscordWorkerTest, WithoutDiscordOneAttemptAndOneLineEveryFifteenSeconds) {
  qm::testing::LogCapture logs;
  // The calls run from second 0 to 39, so the fourth attempt, due at 45, is not reached.
  for (int second = 0; second < 40; ++second) {
    discord_set_activity(state, update(true), clock);
    clock.advance(std::chrono::seconds(1));
  }
  auto lines = logs.matching(log::Level::Debug, "discord connect failed: Couldn't connect to the Discord IPC socket");
  EXPECT_EQ(lines.size(), 3U);  // at 0, 15 and 30 s
  EXPECT_TRUE(state.enabled);
  // Nothing was delivered, so nothing is remembered as sent.
  EXPECT_FALSE(state.last_activity.has_value());
}

TEST_F(DiscordWorkerTest, OnlyWhenInGameClearsWithoutAGameAndSetsAgainWithIt) {
  FakeDiscord discord(socket_path(0));
  auto in_game = update(true, "GameInProgress");
  // With this preference a missing game clears the activity; without it a line for no game would
  // be shown.
  in_game.only_when_in_game = true;
  auto no_game = update(true, "", false);
  no_game.only_when_in_game = true;
  discord_set_activity(state, in_game, clock);
  discord_set_activity(state, no_game, clock);
  discord_set_activity(state, in_game, clock);
  ASSERT_TRUE(discord.wait_frames(4));
  auto frames = discord.frames();
  EXPECT_FALSE(frames[1].json["args"]["activity"].is_null());
  EXPECT_TRUE(frames[2].json["args"]["activity"].is_null());
  EXPECT_FALSE(frames[3].json["args"]["activity"].is_null());
}

TEST_F(DiscordWorkerTest, MatchStartFromTheClockIsRecomputedOnceAndDroppedOutsideTheMatch) {
  // The manual clock's starting time in Unix seconds.
  const std::int64_t now = 1'700'000'000;
  PresenceInput input;
  input.game_phase = "GameInProgress";
  match_start_update(state, input, clock);
  EXPECT_EQ(state.match_start, now);  // no clock yet: now

  clock.advance(std::chrono::seconds(10));
  input.has_clock = true;
  input.clock_secs = 90.7F;
  match_start_update(state, input, clock);
  // The fraction of 90.7 is cut, so the start is now + 10 - 90, or 1,699,999,920. It replaces the
  // first guess, which had no clock to go by.
  EXPECT_EQ(state.match_start, now + 10 - 90);

  clock.advance(std::chrono::seconds(10));
  // Taken again, this would move the start to now + 20 - 500.
  input.clock_secs = 500;
  match_start_update(state, input, clock);
  EXPECT_EQ(state.match_start, now + 10 - 90);  // kept once taken from the clock

  input.game_phase = "PostGame";
  // Leaving the match drops the start and also the note that it came from the clock, so the next
  // match begins afresh.
  match_start_update(state, input, clock);
  EXPECT_EQ(state.match_start, std::nullopt);
  input.game_phase = "GameInProgress";
  input.clock_secs = -3.5F;  // a negative clock counts as none on the first update
  match_start_update(state, input, clock);
  EXPECT_EQ(state.match_start, now + 20);
}

TEST_F(DiscordWorkerTest, AnOversizedAnswerFailsTheHandshake) {
  qm::testing::LogCapture logs;
  FakeDiscord discord(socket_path(0), FakeDiscord::Mode::Oversized);
  EXPECT_FALSE(discord_connect(state, clock));
  // The size in the message is the one the answer announced, 1 MiB.
  EXPECT_EQ(logs.matching(log::Level::Debug, "discord connect failed: Discord announced a frame of 1048576 bytes").size(),
            1U);
}

TEST_F(DiscordWorkerTest, AnAnswerThatTricklesInEndsTheHandshakeAtItsDeadline) {
  qm::testing::LogCapture logs;
  FakeDiscord slow(socket_path(0), FakeDiscord::Mode::Trickle);
  // Measured on the real clock, as the manual one stands still during the handshake. The margin
  // below allows for timer rounding, the one above for a slow machine.
  const auto began = std::chrono::steady_clock::now();
  // Bytes keep arriving, so a limit renewed at each read might never expire; the deadline has to
  // cover the whole handshake.
  EXPECT_FALSE(discord_connect(state, clock));
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_GE(took, kHandshakeTimeout - std::chrono::milliseconds(100));
  EXPECT_LT(took, kHandshakeTimeout + std::chrono::seconds(2));
  EXPECT_EQ(logs.matching(log::Level::Debug, "discord connect failed: timed out waiting for Discord").size(), 1U);
  EXPECT_TRUE(slow.wait_closed(1, std::chrono::seconds(5)));
  EXPECT_FALSE(state.client.has_value());
  // Tried again on its back-off, not before.
  clock.advance(std::chrono::seconds(14));
  // At 14 seconds the call returns without connecting, as the unchanged count shows; at 15 the
  // second attempt is made.
  EXPECT_FALSE(discord_connect(state, clock));
  EXPECT_EQ(slow.connections(), 1);
  clock.advance(std::chrono::seconds(1));
  EXPECT_FALSE(discord_connect(state, clock));
  EXPECT_EQ(slow.connections(), 2);
}

// Another user's socket of Discord's name in a shared folder, listening and
// never accepting, its queue full: a blocking connect to it would wait for
// as long as it stays. It is passed over without a connect, and the
// player's own Discord after it is reached at once.
TEST_F(DiscordWorkerTest, ASocketOfAnotherUserIsSkipped) {
  if (!test::OtherUser::possible()) QM_NEEDS("root") << "to listen as another user";
  // Lets the other user create a socket in this folder.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address was zeroed and its last byte is left alone, so the path stays terminated.
  std::strncpy(address.sun_path, socket_path(0).c_str(), sizeof(address.sun_path) - 1);
  test::OtherUser stranger([&] {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 0) != 0) return 3;
    // Fills its own queue, so that nobody else's connect finds room.
    for (int i = 0; i < 4; ++i) {
      // Non-blocking, so that a full queue makes the connect fail and ends the loop instead of
      // hanging it. The fillers stay open to keep their places.
      int filler = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
      if (::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) break;
    }
    // Keeps the process, and with it the listening socket, alive without ever accepting.
    for (;;) ::pause();
  });
  ASSERT_TRUE(stranger.started());
  ASSERT_TRUE(qm::testing::eventually([&] { return std::filesystem::exists(socket_path(0)); }));
  // On the next index, so it is reached only after the stranger's socket has been passed over.
  FakeDiscord ours(socket_path(1));
  // On a thread of its own, so that a connect that blocks fails the test after three seconds
  // instead of stopping it.
  auto connected = std::async(std::launch::async, [&] { return discord_connect(state, clock); });
  const bool in_time = connected.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
  ::kill(stranger.pid(), SIGKILL);  // frees a connect that still waits
  EXPECT_TRUE(in_time) << "the connect waited on the other user's socket";
  // Asked for only after the kill, since get waits until the connect has returned.
  EXPECT_TRUE(connected.get());
  ASSERT_TRUE(ours.wait_frames(1));
  EXPECT_EQ(ours.connections(), 1);
}

TEST_F(DiscordWorkerTest, StatusAnswersWithinItsBoundWhileDiscordNeverAnswers) {
  FakeDiscord silent(socket_path(0), FakeDiscord::Mode::Silent);
  auto manager = discord_manager_new();
  ASSERT_TRUE(manager);
  discord_send(**manager, update(true));
  ASSERT_TRUE(silent.wait_frames(1));  // the worker now waits for the handshake answer
  auto asked = std::chrono::steady_clock::now();
  // The busy worker cannot reply within the query's own shorter bound, so the answer is off on
  // both counts although presence was switched on.
  DiscordStatus status = discord_status_query(**manager);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, kHandshakeTimeout);
  EXPECT_FALSE(status.connected);
  EXPECT_FALSE(status.enabled);
  // Once the handshake has timed out the worker answers again: on, but not connected.
  DiscordStatus later = discord_status_query(**manager, std::chrono::seconds(10));
  EXPECT_FALSE(later.connected);
  EXPECT_TRUE(later.enabled);
}

}  // namespace
}  // namespace qm::discord
