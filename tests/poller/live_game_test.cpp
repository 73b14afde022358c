// The poller over the real reader and a running fake game: the attach, the
// status it reports, the live ticks, and the detach when the game is
// killed. The reader only looks at the game this test started.
#include <gtest/gtest.h>
#include <signal.h>


#include "diag/timing.h"
#include "fake_game/fake_game.h"
#include "fake_game/live_match.h"
#include "fixtures/eventually.h"
#include "platform/proc_info.h"
#include "platform/ptrace_access.h"
#include "matches/record_store.h"
#include "poller/poller_fixture.h"
#include "matches/postmatch_inflight.h"
#include "poller/postmatch_worker.h"
#include "reader/core/reader_core.h"
#include "store/app_store.h"
#include "support/scoped_env.h"
#include "support/environment.h"

namespace qm::poller::test {
namespace {
using namespace std::chrono_literals;

// Counts the live ticks timed so far, 0 if there was none. The count may include ticks of earlier
// tests in the same process, so callers compare two readings.
std::uint64_t tick_spans() {
  auto stats = diag::timing_span_stats_of("tick_live");
  return stats ? stats->count : 0;
}

// Polls the log instead of looking once, so that a line written by another thread after the pass
// is still found.
bool wait_logged(const qm::testing::LogCapture& logs, const std::string& text) {
  return qm::testing::eventually([&] {
    for (const std::string& m : logs.messages())
      if (m.find(text) != std::string::npos) return true;
    return false;
  });
}

// A reader that only looks at the game this test started.
std::shared_ptr<reader::GameReader> reader_of(std::uint32_t pid) {
  // Lists the processes anew at each call and keeps the one with this pid. Once the game is gone
  // the list is empty, and another game on the same machine is never picked up.
  return std::make_shared<reader::GameReader>(reader::GameSource{.processes = [pid] {
    std::vector<platform::ProcessInfo> listed;
    for (const auto& p : platform::process_list())
      if (p.pid == pid) listed.push_back(p);
    return listed;
  }});
}

TEST(PollerLiveGame, AttachesTicksAndDetachesWhenTheGameIsKilled) {
  auto started = fake_game::FakeGame::start(fake_game::live_match());
  ASSERT_TRUE(started) << started.error();
  // Held in an optional so that the test can destroy the game halfway through.
  std::optional<fake_game::FakeGame> game(std::move(*started));
  const auto pid = static_cast<std::uint32_t>(game->pid());

  auto shared = reader_of(pid);
  PollerRig rig;
  // Replaces the rig's scripted reader and its recorded classify step with the real ones; the
  // clock, the sleeps and the host slots stay the rig's.
  rig.context.reader = shared_game_reader(shared);
  rig.context.classify = detach_classify_start;
  Poller poller(rig.context);

  const std::uint64_t spans_before = tick_spans();
  rig.run_pass(poller);
  // Not being attached is a reason to skip only where the system refuses to let one process read
  // another. Anywhere else the checks below fail the test.
  if (!shared->status().attached && platform::game_access_denied())
    QM_NEEDS("reading another process's memory") << fake_game::reading_forbidden_reason();
  rig.run_pass(poller);
  rig.run_pass(poller);
  // Three passes give three ticks, so the pass that attaches also ticks.
  EXPECT_EQ(tick_spans() - spans_before, 3u);

  for (const char* line : {"found deadlock.exe", "located client.dll", "game build id", "schema resolved"})
    EXPECT_TRUE(wait_logged(rig.logs, line)) << line;
  ASSERT_FALSE(rig.status_events.events().empty());
  const Json attached = rig.status_events.payloads().front();
  EXPECT_EQ(attached["attached"], true);
  EXPECT_EQ(attached["pid"], pid);
  EXPECT_TRUE(attached["client_base"].is_number_unsigned());
  EXPECT_GT(attached["schema_classes"].get<std::uint64_t>(), 0u);

  ::kill(game->pid(), SIGKILL);
  // A killed child stays in the process list as a zombie until its parent waits for it, so this
  // has to come before the pass that must find the game gone.
  game.reset();  // reaps it

  // The failed read is handled within the pass: it detaches, sends the status and asks for a sleep
  // of 5 s.
  EXPECT_EQ(rig.run_pass(poller), 5s);
  EXPECT_TRUE(wait_logged(rig.logs, "tick read failed, detaching: "));
  EXPECT_TRUE(wait_logged(rig.logs, "game process gone after the failed read (routine exit)"));
  const Json detached = rig.status_events.payloads().back();
  EXPECT_EQ(detached["attached"], false);
  EXPECT_TRUE(detached["last_error"].is_string());

  // Clears the lines of the attached game, so the single line counted below comes from the next
  // attach attempt.
  rig.logs.clear();
  EXPECT_EQ(rig.run_pass(poller), 5s);
  EXPECT_EQ(rig.logs.matching(log::Level::Info, "not attached: deadlock.exe process not found").size(), 1u);
}

TEST(PollerLiveGame, AGameWhoseSchemaNeverResolvesIsStillDetachedWhenItExits) {
  // A game with client.dll but no schema system: attached, never resolved.
  auto started = fake_game::FakeGame::start();
  ASSERT_TRUE(started) << started.error();
  std::optional<fake_game::FakeGame> game(std::move(*started));
  // The reader's process source refers to this variable, so storing another pid here points the
  // same reader at another game. It is declared before the reader, which uses it by reference.
  std::atomic<std::uint32_t> current{static_cast<std::uint32_t>(game->pid())};
  auto shared = std::make_shared<reader::GameReader>(reader::GameSource{.processes = [&current] {
    std::vector<platform::ProcessInfo> listed;
    for (const auto& p : platform::process_list())
      if (p.pid == current.load()) listed.push_back(p);
    return listed;
  }});
  PollerRig rig;
  rig.context.reader = shared_game_reader(shared);
  rig.context.classify = detach_classify_start;
  Poller poller(rig.context);

  rig.run_pass(poller);
  if (!shared->status().attached && platform::game_access_denied())
    QM_NEEDS("reading another process's memory") << fake_game::reading_forbidden_reason();
  ASSERT_TRUE(shared->status().attached);
  rig.run_pass(poller);
  const Json unresolved = rig.status_events.payloads().back();
  EXPECT_EQ(unresolved["attached"], true);
  // Being attached and having a schema are reported apart: the game counts as attached with 0
  // classes, and last_error says which resolution attempt failed.
  EXPECT_EQ(unresolved["schema_classes"], 0);
  EXPECT_TRUE(unresolved["last_error"].get<std::string>().starts_with("game schema not resolved yet (attempt 1)"))
      << unresolved;

  ::kill(game->pid(), SIGKILL);
  game.reset();
  // The exit has to be noticed without a resolved schema, or the poller would stay attached to a
  // dead process and miss the next game.
  EXPECT_EQ(rig.run_pass(poller), 5s);
  EXPECT_FALSE(shared->status().attached);
  EXPECT_TRUE(wait_logged(rig.logs, "tick read failed, detaching: game process exited"));
  EXPECT_EQ(rig.status_events.payloads().back()["last_error"], "game process exited");

  // The next game is attached as usual.
  auto next = fake_game::FakeGame::start();
  ASSERT_TRUE(next) << next.error();
  current = static_cast<std::uint32_t>(next->pid());
  rig.run_pass(poller);
  EXPECT_TRUE(shared->status().attached);
  EXPECT_EQ(shared->status().pid, current.load());
}

// The game states that end a match, as the game rules hold them.
struct EndState {
  const char* name;
  std::int32_t value;
};
// GoogleTest finds this overload by the argument's type and prints the state's name instead of the
// raw bytes of the struct.
void PrintTo(const EndState& state, std::ostream* os) { *os << state.name; }

class PollerMatchEndState : public ::testing::TestWithParam<EndState> {};

// Runs a live match to its end by writing the final state into the game's memory, then lets the
// post-game worker run through all its tries in no real time.
TEST_P(PollerMatchEndState, EndsTheMatchOnceAndStartsItsWorker) {
  auto started = fake_game::FakeGame::start(fake_game::live_match());
  ASSERT_TRUE(started) << started.error();
  fake_game::FakeGame game(std::move(*started));
  const auto pid = static_cast<std::uint32_t>(game.pid());
  auto shared = reader_of(pid);
  PollerRig rig;
  qm::test::TempDir dir;
  // Set before the store and the poller exist, so whatever looks up this variable during the test
  // lands in the temporary directory.
  qm::test::ScopedEnv local("LOCALAPPDATA", dir.path().string());
  auto store = store::app_store_open_at(dir.path() / "app.db");
  rig.use_store(store);
  qm::test::EventRecorder ended(rig.app, {"match_ended"});
  rig.context.reader = shared_game_reader(shared);

  // The real worker with its game-facing steps written down and its time
  // under the test's hand.
  ManualClock worker_clock;
  // Atomic because the worker counts on its own thread while the test thread reads.
  std::atomic<int> captures{0};
  rig.context.postmatch_spawn = [&](const PostmatchWork& work, std::uint32_t game_pid, std::uint64_t base,
                                    std::uint64_t match_id) {
    PostmatchOps ops = postmatch_ops_real(std::make_shared<reader::ScanMemory>());
    ops.clock = &worker_clock;
    // Moves the worker's clock on and returns at once, so the waits between its tries cost no
    // time.
    ops.sleep = [&worker_clock](std::chrono::nanoseconds d) {
      worker_clock.advance(std::chrono::duration_cast<Millis>(d));
    };
    // Answers with an error each time, and the pass and the fetch below find nothing either, so
    // the worker has no success to stop at early and uses up its tries.
    ops.capture = [&captures](std::uint32_t, std::uint64_t, std::uint64_t) {
      ++captures;
      return Json{{"error", "not resident"}};
    };
    ops.pass = [](std::uint32_t, std::uint64_t, std::uint64_t) { return Json{{"scanned", false}}; };
    ops.meta_fetch = [](std::uint64_t) { return false; };
    postmatch_worker_spawn(work, game_pid, base, match_id, ops);
  };
  Poller poller(rig.context);

  rig.run_pass(poller);
  if (!shared->status().attached && platform::game_access_denied())
    QM_NEEDS("reading another process's memory") << fake_game::reading_forbidden_reason();
  rig.run_pass(poller);
  EXPECT_TRUE(ended.events().empty());

  ASSERT_TRUE(game.write_value("rules", GetParam().value, fake_game::live_match_layout::kGameState));
  // Two passes over the same final state, and one event: the end is announced when it is reached,
  // not for as long as the state lasts.
  rig.run_pass(poller);
  rig.run_pass(poller);
  ASSERT_EQ(ended.payloads().size(), 1u);
  EXPECT_EQ(ended.payloads()[0]["match_id"], std::to_string(fake_game::kLiveMatchId));
  const auto record = matches::match_record_load(*store, std::to_string(fake_game::kLiveMatchId));
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ((*record)["status"], "played");

  // The worker's operations refer to worker_clock and captures, which are locals of this test, so
  // the test waits here for the worker to finish. Only then is the number of captures final: six
  // tries.
  EXPECT_TRUE(qm::testing::eventually([] { return !matches::postmatch_inflight_contains(fake_game::kLiveMatchId); }));
  EXPECT_EQ(captures.load(), 6);
}

// An abandoned match never needs to reach "End" to be over.
INSTANTIATE_TEST_SUITE_P(States, PollerMatchEndState,
                         ::testing::Values(EndState{"PostGame", 8}, EndState{"Abandoned", 10}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::poller::test
