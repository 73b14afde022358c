// The paste watch over the fake game: owed matches opened in the game's
// match history, their metadata in the cache, the loopback backend and a
// real app.db, on a manual clock that the full scan moves by the time the
// test says it took.
#include "ingest/paste_watch.h"

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "backend/install_token.h"
#include "fake_game/fake_game.h"
#include "fixtures/match_endpoints.h"
#include "ingest_fixture.h"
#include "matches/tracking.h"
#include "paste_watch_scene.h"
#include "reader/metadata/cache_files.h"
#include "reader/metadata/metadata_test_support.h"
#include "reader/reader_test_support.h"
#include "reader/memory_scans/scan_memory.h"
#include "util/thread.h"

namespace qm::ingest::testing {
namespace {

using namespace std::chrono_literals;
using qm::testing::MatchEndpoints;

constexpr std::uint64_t kClientBase = fake_game::kClientImage.base;
constexpr MatchId kFirst = kResidentMatches[0];
const std::string kIngestPath = MatchEndpoints::kMetadataIngest;

// The suite shares one fake game process, while the clock, gate, scan memory and operations belong
// to each test. The operations are the real ones with counters around them, so a watch really
// scans the fake game and reads the cache unless a test swaps an operation out.
class PasteWatchTest : public IngestTest {
 protected:
  // This function hides the base class's one of the same name, and googletest calls only the
  // hiding one, so the base setup has to be called by hand. If the game doesn't start, the
  // assertion returns with game_ still null, and SetUp then fails each test instead of
  // dereferencing it.
  static void SetUpTestSuite() {
    IngestTest::SetUpTestSuite();
    auto started = fake_game::FakeGame::start(build_paste_watch_scene());
    ASSERT_TRUE(started) << started.error();
    game_ = new fake_game::FakeGame(std::move(*started));
  }
  static void TearDownTestSuite() {
    delete game_;
    game_ = nullptr;
  }

  // Each wrapper copies the operation it replaces into `real` before the assignment overwrites it,
  // so the work still happens and the wrapper only adds a count or moves the clock.
  PasteWatchTest() {
    MatchEndpoints::clear();
    backend::install_token_replace("install-token-of-the-test");
    shared_->work.matches.tracking_state = tracking_;
    // The operations hold a plain pointer to this test's gate, which is one more reason the
    // destructor waits for a running watch.
    ops_.gate = &gate_;
    ops_.scoreboard = [this, real = ops_.scoreboard](std::uint32_t pid) {
      ++full_scans_;
      auto found = real(pid);
      // The clock moves after the scan but before its result is returned, so the watch measures
      // exactly scan_time_ as the length of the scan.
      clock_.advance(scan_time_);
      return found;
    };
    ops_.capture = [this, real = ops_.capture](std::uint32_t pid, std::uint64_t base, MatchId id) {
      ++captures_;
      return real(pid, base, id);
    };
    // Counts the watches on the ingest state's own threads, as the real
    // operations start them.
    ops_.spawn = [this](std::string name, std::function<void()> body) {
      // The count rises before the thread is started, so a watch that ends at once is still seen
      // by watch().
      if (name == kPasteWatchThread) ++watches_;
      return shared_->threads.start(std::move(name), std::move(body));
    };
  }
  // The wrappers capture `this` and the watch runs on another thread. Members are destroyed after
  // this body, so waiting here keeps a late watch from using a dead clock, gate or counter.
  ~PasteWatchTest() override { EXPECT_TRUE(eventually([&] { return !shared_->paste_watch_running.load(); })); }

  void SetUp() override {
    ASSERT_NE(game_, nullptr);
    QM_OPEN_OR_SKIP(opened, game_->pid());
  }

  static std::uint32_t pid() { return static_cast<std::uint32_t>(game_->pid()); }
  // Puts the match in the account's queue of owed matches without storing a match record; tests
  // that need a record store one themselves.
  void owe(MatchId id) { ingest_copy_record(*shared_, kAccount, id); }
  // The owed account played the match on hero 1.
  static void cache_metadata(MatchId id) {
    auto contents = reader::test::sample_match(id, 2, false);
    contents.match_info->players[0].account_id = kAccount;
    const std::string gz = reader::test::gzipped(reader::test::encoded(contents));
    // A failed assertion returns from this helper only; the calling test goes on and fails later
    // for want of the metadata.
    ASSERT_TRUE(reader::metadata_cache_write(reader::metadata_pb_file(id),
                                             std::span(reinterpret_cast<const std::uint8_t*>(gz.data()), gz.size())));
  }
  // The backend builds every match it is sent.
  static void backend_builds() {
    // The reply is built from the matchId in the request, so one handler answers for whichever
    // match is uploaded.
    MatchEndpoints::backend().on(kIngestPath, [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(MatchEndpoints::finished_match(std::stoull(req.get_param_value("matchId"))), "application/json");
    });
  }

  // One trigger; true when it started a watch, which has ended on return.
  bool watch() {
    // True means only that a watch thread was started. A watch that finds the gate busy also
    // returns true here, so tests that care whether it scanned check full_scans_ or the log.
    const int before = watches_;
    paste_watch_tick(shared_, kClientBase, pid(), ops_);
    EXPECT_TRUE(eventually([&] { return !shared_->paste_watch_running.load(); }));
    return watches_ > before;
  }
  std::vector<std::string> watch_lines() { return log_.matching(log::Level::Info, "paste watch: "); }
  // The success line of an ingest is also an Info line that begins with "paste watch: ", so the
  // closing summary is picked out by its tier text instead.
  std::string last_watch_line() {
    auto lines = log_.matching(log::Level::Info, " tier, ");
    return lines.empty() ? "<none>" : lines.back();
  }
  std::chrono::steady_clock::duration interval() {
    return shared_->state.get().paste_watch_interval;
  }
  Json record(MatchId id) { return matches::match_record_load(*store_, std::to_string(id)).value_or(Json()); }

  static inline fake_game::FakeGame* game_ = nullptr;
  // Pauses in the match tracking move the manual clock rather than sleep, so retries there cost no
  // real time but do show up in measured durations.
  std::shared_ptr<matches::MatchTracking> tracking_ =
      std::make_shared<matches::MatchTracking>(clock_, [this](Millis pause) { clock_.advance(pause); });
  reader::ScanGate gate_{clock_};
  // Must stay declared before ops_, which is built from it. Tests reach into it to drop the
  // anchors that a full scan left behind.
  std::shared_ptr<reader::ScanMemory> scans_ = std::make_shared<reader::ScanMemory>();
  PasteWatchOps ops_ = paste_watch_ops_real(scans_);
  Millis scan_time_{0};
  // The counters are atomic because the wrappers run on watch threads while the test reads them.
  std::atomic<int> full_scans_{0};
  std::atomic<int> captures_{0};
  std::atomic<int> watches_{0};
};

// Both matches are owed, but "available" and "unavailable" are final states, so the tick finds
// nothing to look for. It must then leave the interval at 1 s and record no end of a watch.
TEST_F(PasteWatchTest, SettledMatchesStartNoWatchAndLeaveTheCadenceAlone) {
  // An empty capture result gives nothing to ingest, so a match stays owed from watch to watch and
  // the test sees only the scanning and its timing.
  ops_.capture = [](std::uint32_t, std::uint64_t, MatchId) { return Json::object(); };
  store_record(kResidentMatches[0], "available");
  store_record(kResidentMatches[1], "unavailable");
  owe(kResidentMatches[0]);
  owe(kResidentMatches[1]);
  EXPECT_FALSE(watch());
  EXPECT_FALSE(watch());
  EXPECT_EQ(interval(), 1s);
  EXPECT_FALSE(shared_->state.get().last_paste_watch_end);
  EXPECT_TRUE(watch_lines().empty());

  // Each pass checks again.
  store_record(kResidentMatches[1], "played");
  // "played" is not final, so the second match counts again. The summary says 1 owed, not 2,
  // because the first match is still settled.
  EXPECT_TRUE(watch());
  EXPECT_EQ(last_watch_line(), "paste watch: 1 owed, 1 hit, full tier, 0.0s");
}

// On the manual clock the watches run at 0 s (full), 2 s (fast), 59 s (fast) and 60 s (full
// again). The absent match has no scoreboard in the scene, which is why each summary reads 2 owed
// but 1 hit.
TEST_F(PasteWatchTest, TheFirstWatchIsFullThenFastWhileAnchorsLastAMinute) {
  ops_.capture = [](std::uint32_t, std::uint64_t, MatchId) { return Json::object(); };
  owe(kFirst);
  owe(kAbsentMatch);
  ASSERT_TRUE(watch());
  EXPECT_EQ(last_watch_line(), "paste watch: 2 owed, 1 hit, full tier, 0.0s");
  // The scan took no time on the manual clock, so the interval after a full watch is at its lower
  // limit of 2 s; after a fast watch it is 1 s.
  EXPECT_EQ(interval(), 2s);
  EXPECT_FALSE(watch());  // not before the interval
  clock_.advance(2s);
  ASSERT_TRUE(watch());
  EXPECT_EQ(last_watch_line(), "paste watch: 2 owed, 1 hit, fast tier, 0.0s");
  EXPECT_EQ(interval(), 1s);
  clock_.advance(57s);  // 59 s after the full watch
  ASSERT_TRUE(watch());
  EXPECT_EQ(last_watch_line(), "paste watch: 2 owed, 1 hit, fast tier, 0.0s");
  // This makes exactly 60 s since the full watch, so the limit itself already calls for a full
  // scan.
  clock_.advance(1s);
  ASSERT_TRUE(watch());
  EXPECT_EQ(last_watch_line(), "paste watch: 2 owed, 1 hit, full tier, 0.0s");
  EXPECT_EQ(full_scans_, 2);

  // No anchors: the fast watch turns full within itself.
  scans_->anchors.clear();
  // Only 2 s have passed since the last full watch, so age alone would still allow the fast tier.
  // The full tier in the summary therefore comes from the missing anchors.
  clock_.advance(2s);
  ASSERT_TRUE(watch());
  EXPECT_EQ(last_watch_line(), "paste watch: 2 owed, 1 hit, full tier, 0.0s");
  EXPECT_EQ(full_scans_, 3);
  EXPECT_EQ(interval(), 2s);
}

// The next interval is the length of the full scan held between 2 s and 8 s: 1.2 s is raised to 2
// s, 5.5 s is kept, and 12 s is cut to 8 s.
TEST_F(PasteWatchTest, AFullScanSetsTheNextIntervalBetweenTwoAndEightSeconds) {
  ops_.capture = [](std::uint32_t, std::uint64_t, MatchId) { return Json::object(); };
  owe(kFirst);
  struct Case {
    Millis scan;
    std::chrono::steady_clock::duration interval;
    const char* seconds;
  };
  for (const Case& c : {Case{1200ms, 2s, "1.2"}, Case{5500ms, 5500ms, "5.5"}, Case{12s, 8s, "12.0"}}) {
    // Sixty seconds outlast both the longest interval of 8 s and the minute that anchors last, so
    // each case starts a watch and that watch is full.
    clock_.advance(60s);  // a full watch is due
    scan_time_ = c.scan;
    ASSERT_TRUE(watch());
    EXPECT_EQ(last_watch_line(), fmt::format("paste watch: 1 owed, 1 hit, full tier, {}s", c.seconds));
    EXPECT_EQ(interval(), c.interval) << c.seconds;
  }
  // The next watch waits the whole 8 s.
  scan_time_ = 0ms;
  // The interval counts from the end of the watch. The last scan alone moved the clock by 12 s, so
  // counting from its start would let this tick through; instead it is refused at 7.999 s and
  // accepted at 8 s.
  clock_.advance(7999ms);
  EXPECT_FALSE(watch());
  clock_.advance(1ms);
  EXPECT_TRUE(watch());
}

TEST_F(PasteWatchTest, ABusyGateOrAWaitingCaptureSkipsTheWatchSilently) {
  owe(kFirst);
  {
    // While the test holds the gate, the watch thread starts but cannot enter, so it ends without
    // a scan and without a log line.
    auto held = gate_.try_enter("history");
    ASSERT_TRUE(held);
    ASSERT_TRUE(watch());
  }
  EXPECT_EQ(interval(), 1s);
  // A skipped watch records its end, but not the end of a full watch, since no full scan took
  // place.
  EXPECT_TRUE(shared_->state.get().last_paste_watch_end);
  EXPECT_FALSE(shared_->state.get().last_full_paste_watch_end);

  // A capture waits for the gate: the gate is free, but the watch yields.
  auto held = gate_.try_enter("history");
  std::promise<void> go_on;
  std::shared_future<void> released = go_on.get_future().share();
  // The pause callback blocks until the promise is set, so this thread stays registered as waiting
  // for the gate even after the gate becomes free.
  std::thread capture([&] { auto guard = gate_.enter_priority([&](Millis) { released.wait(); }); });
  // The gate may be released only once the capture is seen waiting. Released earlier, the capture
  // could enter at once and there would be no pending entry for the watch to yield to.
  ASSERT_TRUE(eventually([&] { return gate_.priority_pending() == 1; }));
  held->release();
  clock_.advance(1s);
  ASSERT_TRUE(watch());
  // The capture thread is blocked on this promise, so setting it has to come before the join.
  go_on.set_value();
  capture.join();

  EXPECT_TRUE(watch_lines().empty());
  EXPECT_EQ(full_scans_, 0);
  EXPECT_EQ(interval(), 1s);
}

// Covers both ways a capture can come back without a usable match: an "error" text is passed on
// into the warning as it stands, and a result without one gets the general "metadata capture
// failed".
TEST_F(PasteWatchTest, ACaptureWithoutTheMatchIsLoggedWithItsReason) {
  owe(kResidentMatches[0]);
  owe(kResidentMatches[1]);
  ops_.capture = [](std::uint32_t, std::uint64_t, MatchId id) {
    return id == kResidentMatches[0] ? Json{{"error", "match not resident — open its scoreboard, then scan"}}
                                     : Json{{"matchInfo", 1}};
  };
  ASSERT_TRUE(watch());
  const auto warnings = log_.matching(log::Level::Warn, "paste watch: ");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0],
            "paste watch: match 41600001 is resident but not captured: match not resident — open its scoreboard, then scan");
  EXPECT_EQ(warnings[1], "paste watch: match 41600002 is resident but not captured: metadata capture failed");
  // Neither match was captured, so nothing may reach the backend.
  EXPECT_TRUE(MatchEndpoints::backend().requests_to(kIngestPath).empty());
}

// The first watch captures the match but its upload is refused with a 400, and the second
// succeeds. In between, the match has to stay owed with a record that isn't final.
TEST_F(PasteWatchTest, AFailedIngestKeepsTheNewRecordOwedAndTheNextWatchTriesAgain) {
  cache_metadata(kFirst);
  owe(kFirst);
  MatchEndpoints::backend().reply(kIngestPath, 400, "refused");
  ASSERT_TRUE(watch());
  // The played record for the owed account came first: the upload needs it.
  const Json created = record(kFirst);
  // These values come from the cached metadata: account 123 is the owed account and hero 1 is its
  // player's hero. They are in the store even though the upload failed.
  EXPECT_EQ(created["status"], "played");
  EXPECT_EQ(created["localPlayerAccountId"], "123");
  EXPECT_EQ(created["summary"]["heroId"], 1);
  EXPECT_EQ(MatchEndpoints::backend().requests_to(kIngestPath).size(), 1u);
  EXPECT_EQ(log_.matching(log::Level::Warn, "paste watch: match 41600001 captured but the Quillmarsh ingest failed; will retry")
                .size(),
            1u);

  // Two seconds is the interval that the first, full watch left behind. Its anchors are only 2 s
  // old, so this second watch uses the fast tier.
  clock_.advance(2s);
  backend_builds();
  ASSERT_TRUE(watch());
  EXPECT_EQ(last_watch_line(), "paste watch: 1 owed, 1 hit, fast tier, 0.0s");
  EXPECT_EQ(MatchEndpoints::backend().requests_to(kIngestPath).size(), 2u);
  // "available" is a final state, which is what makes the tick at the end of the test start
  // nothing.
  EXPECT_EQ(record(kFirst)["status"], "available");
  EXPECT_EQ(log_.matching(log::Level::Info, "paste watch: match 41600001 found in memory and ingested (0.0s after the "
                                            "probe began)")
                .size(),
            1u);
  // Settled now: the next pass starts nothing.
  clock_.advance(2s);
  EXPECT_FALSE(watch());
}

// Holds back every backend answer to show that the uploads overlap and that the watch isn't over
// before they are.
TEST_F(PasteWatchTest, CapturedMatchesAreIngestedAtOnceAndTheWatchWaitsForTheSlowest) {
  for (MatchId id : kResidentMatches) {
    cache_metadata(id);
    owe(id);
  }
  std::promise<void> answer;
  std::shared_future<void> answered = answer.get_future().share();
  // Each request waits on its own copy of the shared future, so one set_value lets all three
  // answers go; the wait is limited to 10 real seconds.
  MatchEndpoints::backend().on(kIngestPath, [answered](const httplib::Request& req, httplib::Response& res) {
    (void)answered.wait_for(10s);
    res.set_content(MatchEndpoints::finished_match(std::stoull(req.get_param_value("matchId"))), "application/json");
  });
  scan_time_ = 3s;
  // The tick is called directly because watch() waits for the end of the watch, which can't come
  // until the test has set the promise.
  paste_watch_tick(shared_, kClientBase, pid(), ops_);
  // All three are held open by the backend at the same moment.
  ASSERT_TRUE(MatchEndpoints::backend().wait_for(kIngestPath, 3));
  EXPECT_TRUE(shared_->paste_watch_running);
  EXPECT_FALSE(shared_->state.get().last_paste_watch_end);
  answer.set_value();
  ASSERT_TRUE(eventually([&] { return !shared_->paste_watch_running.load(); }));

  // The scan moved the manual clock by 3 s and the held uploads moved it by nothing, so all three
  // lines say 3.0s.
  EXPECT_EQ(log_.matching(log::Level::Info, "found in memory and ingested (3.0s after the probe began)").size(), 3u);
  for (MatchId id : kResidentMatches) EXPECT_EQ(record(id)["status"], "available") << id;
  EXPECT_EQ(interval(), 3s);
}

// Runs the loop on a job built by hand whose match work has no store. The resident match is still
// counted as a hit, but it isn't captured, since its record could not be kept.
TEST_F(PasteWatchTest, WithoutTheStoreHitsAreCountedButNotCaptured) {
  matches::MatchWork storeless = shared_->work.matches;
  storeless.store.reset();
  const PasteWatchJob job{shared_, storeless, {{kAccount, kFirst}, {kAccount, kAbsentMatch}}, kClientBase, pid(), true};
  // Raised by hand because the loop is run without a tick. The last check shows that the loop
  // itself clears the flag.
  shared_->paste_watch_running = true;
  // Joining at once keeps the job and the operations alive for as long as the loop uses them.
  std::thread([&] { paste_watch_loop(job, ops_); }).join();
  EXPECT_EQ(last_watch_line(), "paste watch: 2 owed, 1 hit, full tier, 0.0s");
  EXPECT_EQ(captures_, 0);
  EXPECT_FALSE(shared_->paste_watch_running);
}

TEST_F(PasteWatchTest, AWatchThatFailsToStartOrThrowsStillEndsClear) {
  owe(kFirst);
  cache_metadata(kFirst);
  PasteWatchOps refused = ops_;
  // The thread is refused after the tick has decided to watch. The tick must then lower the
  // running flag again, or no later tick could start a watch, and must record no end.
  refused.spawn = [](std::string, std::function<void()>) -> Result<void> { return Err("Resource temporarily unavailable"); };
  paste_watch_tick(shared_, kClientBase, pid(), refused);
  EXPECT_FALSE(shared_->paste_watch_running);
  EXPECT_FALSE(shared_->state.get().last_paste_watch_end);

  // A capture that throws ends the watch thread; an ingest thread that throws
  // ends only itself. Both are reported as panics and leave the watch's end
  // done.
  std::mutex panics_mutex;
  std::vector<std::string> panics;
  // The handler is shared by the whole process, so the previous one is kept and put back at the
  // end. It runs on the thread that failed, hence the mutex around the list.
  PanicHandler previous = panic_handler_swap([&](const PanicInfo& info) {
    std::lock_guard lock(panics_mutex);
    panics.push_back(info.thread + ": " + info.message);
  });
  ops_.capture = [](std::uint32_t, std::uint64_t, MatchId) -> Json { throw std::runtime_error("capture fault"); };
  ASSERT_TRUE(watch());
  // The interval of a full watch is set even though the capture threw, so the bookkeeping at the
  // end ran during unwinding.
  EXPECT_EQ(interval(), 2s);
  // The fixture's counting wrapper was overwritten above, so a new one is built around a fresh
  // real capture. The throwing capture didn't count, which is why captures_ is 1 after the next
  // watch.
  ops_.capture = [this, real = paste_watch_ops_real(scans_).capture](std::uint32_t p, std::uint64_t b, MatchId id) {
    ++captures_;
    return real(p, b, id);
  };
  // The exception rises on the match's own ingest thread, so the watch itself ends normally as a
  // fast one with a 1 s interval.
  ops_.ingest = [](const CapturedMatch&, MonoTime, const matches::MatchWork&, const Clock&) {
    throw std::runtime_error("ingest fault");
  };
  clock_.advance(2s);
  ASSERT_TRUE(watch());
  EXPECT_EQ(captures_, 1);
  EXPECT_EQ(interval(), 1s);
  // A thread reports its panic after its unwinding has done the bookkeeping.
  EXPECT_TRUE(eventually([&] {
    std::lock_guard lock(panics_mutex);
    return panics.size() == 2;
  }));
  (void)panic_handler_swap(std::move(previous));
  EXPECT_EQ(panics, (std::vector<std::string>{"ingest-paste-watch: capture fault", "paste-ingest-41600001: ingest fault"}));
}

}  // namespace
}  // namespace qm::ingest::testing
