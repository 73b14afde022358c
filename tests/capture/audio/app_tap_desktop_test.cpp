// The program tap against a sound server of the test's own that goes away
// while it records: its streams end, no more blocks come, and the tap can
// still be ended.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "fixtures/eventually.h"
#include "platform/child_process.h"
#include "platform/pulse_app_tap.h"
#include "support/scoped_env.h"
#include "support/proc_state.h"
#include "tone_client/tone_client.h"
#include "support/environment.h"

namespace qm::capture {
namespace {

using qm::testing::eventually;

// The tap's loop (libpulse names its thread "threaded-ml") sleeps with no
// timer armed: it has handled all the server sent and has nothing due.
bool tap_loop_idle() {
  const auto loops = qm::test::threads_named("threaded-ml");
  return !loops.empty() && std::ranges::all_of(loops, [](pid_t tid) {
    return qm::test::sleeps_in_poll_without_limit(::getpid(), tid);
  });
}

bool answers(const std::string& server) {
  auto child = platform::ChildProcess::spawn(
      {{"pactl", "-s", server, "info"}, platform::Stdio::Null, platform::Stdio::Null, platform::Stdio::Null});
  if (!child) return false;
  auto status = child->wait();
  return status && status->success();
}

TEST(AppTapServer, AServerThatGoesAwayEndsTheStreamsQuietly) {
  if (!qm::testing::audio_harness_running()) QM_NEEDS("the audio server") << qm::testing::kNoAudioHarness;
  qm::test::TempDir dir;
  const std::string socket = (dir.path() / "native").string(), server = "unix:" + socket;
  std::filesystem::create_directories(dir.path() / "runtime");
  qm::test::ScopedEnv runtime("XDG_RUNTIME_DIR", (dir.path() / "runtime").string());
  auto pulse = platform::ChildProcess::spawn(
      // Off the session bus, where the harness's server holds the name.
      {{"env", "-u", "DBUS_SESSION_BUS_ADDRESS", "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
        "--load=module-native-protocol-unix socket=" + socket, "--load=module-null-sink sink_name=own"},
       platform::Stdio::Null, platform::Stdio::Null, platform::Stdio::Null});
  ASSERT_TRUE(pulse) << pulse.error();
  ASSERT_TRUE(eventually([&] { return answers(server); }));

  qm::test::ScopedEnv own("PULSE_SERVER", server);
  auto tone = qm::testing::ToneClient::start("voicechat", {.play = true, .frequency = 1000});
  ASSERT_TRUE(tone) << tone.error();
  std::atomic<int> blocks{0};
  auto tap = platform::PulseAppTap::start("voicechat", [&](const float*, std::size_t, std::uint64_t) { ++blocks; });
  ASSERT_TRUE(eventually([&] { return tap->streams() == 1 && blocks.load() > 10; }));

  ::kill(pulse->pid(), SIGKILL);
  (void)pulse->wait();
  EXPECT_TRUE(eventually([&] { return tap->streams() == 0; }));
  const int after = blocks.load();
  EXPECT_TRUE(eventually(tap_loop_idle)) << "the tap's loop still has something to do";
  EXPECT_EQ(blocks.load(), after);
  tap.reset();  // must return with the server gone
}

}  // namespace
}  // namespace qm::capture
