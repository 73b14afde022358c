// The history scan's gate: its skip order, the 300 s recency rule on an
// injected monotonic clock, what `force` changes, calls at once, and the
// shared in-match test and game target it is built on.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "ondemand_fixture.h"
#include "matches/postmatch_inflight.h"
#include "poller/postmatch_worker.h"
#include "reader/core/game_target.h"
#include "reader/core/reader_attach.h"
#include "reader/attachment_stand_in.h"

namespace qm::matches::testing {
namespace {

using Calls = std::vector<std::string>;
// The scripted history job notes its call as module base in hex, then pid, so this is the
// fixture's kClientBase and kPid passed through the dispatcher.
const Calls kScanned = {"history 0x180000000 4242"};

// The reply shape of a call the gate turned away; a skip is still an ok answer, with the reason as
// its only key.
Json skipped(const std::string& reason) { return Json{{"skipped", reason}}; }
// The scripted pass returns its own call text as the one ingested id, so the expected reply is
// built from the same string as the expected call.
Json scanned_reply() { return Json{{"ingested", Json::array({kScanned[0]})}}; }

// The commands are registered once, with jobs that read the fixture's members through `this`, so a
// test can set a hook, a fault or the clock after construction and the next call sees it.
class HistoryScanTest : public OndemandTest {
 protected:
  HistoryScanTest() { use(scripted()); }
  Answer scan(Json args = Json::object()) { return call("history_scan_ingest", std::move(args)); }
  Answer forced() { return scan({{"force", true}}); }
};

// Each step clears exactly one gate, so the reason that comes back is that of the next gate in
// order. Running the steps once plain and once with `force` shows that force lifts none of these
// four.
TEST_F(HistoryScanTest, EachGateSkipsInItsOrderForcedOrNot) {
  // A snapshot left from the previous attach does not count while detached.
  roster("GameInProgress");
  for (const Json& args : {Json::object(), Json{{"force", true}}}) {
    detach();
    EXPECT_EQ(scan(args), (Answer{true, skipped("not attached")}));
    attach();
    // roster_forget dereferences the attachment, so it has to follow attach().
    roster_forget();
    EXPECT_EQ(scan(args), (Answer{true, skipped("no live snapshot yet")}));
    roster("GameInProgress");
    EXPECT_EQ(scan(args), (Answer{true, skipped("in a match")}));
    roster("PostGame");
    {
      // The id is inserted first and the claim then takes it over. The inner scope ends the claim,
      // which is why the second round can insert 91 again and the last scan gets past this gate.
      ASSERT_TRUE(matches::postmatch_inflight_insert(91));
      matches::InflightClaim worker(91);
      EXPECT_EQ(scan(args), (Answer{true, skipped("post-game enrichment in progress")}));
    }
    EXPECT_EQ(calls_.take(), Calls{});
  }
  // Eight skipped calls came before this one, four of them forced, and none started the recency
  // window, or this plain call would be skipped too.
  EXPECT_EQ(scan(), (Answer{true, scanned_reply()}));
  EXPECT_EQ(calls_.take(), kScanned);
}

// At 299.9 s the age is 299 whole seconds, below 300, so the call is skipped; 100 ms later it is
// exactly 300 s and the scan runs.
TEST_F(HistoryScanTest, RecentMeansLessThanThreeHundredWholeSeconds) {
  attach();
  roster("PostGame");
  EXPECT_EQ(scan().value, scanned_reply());  // the first call is never recent
  clock_.advance(Millis(299'900));
  EXPECT_EQ(scan(), (Answer{true, skipped("scanned recently")}));
  clock_.advance(Millis(100));
  EXPECT_TRUE(scan().value.contains("ingested"));
  // The skipped call in between left no entry, so two scans are listed for three calls.
  EXPECT_EQ(calls_.take(), (Calls{kScanned[0], kScanned[0]}));

  // false, null and no key at all read alike.
  for (const Json& args : {Json{{"force", false}}, Json{{"force", nullptr}}, Json::object()})
    EXPECT_EQ(scan(args), (Answer{true, skipped("scanned recently")})) << args;
  EXPECT_EQ(calls_.take(), Calls{});
}

TEST_F(HistoryScanTest, ForceSkipsOnlyTheRecencyRuleAndRestartsTheWindow) {
  attach();
  roster("PostGame");
  ASSERT_TRUE(scan().value.contains("ingested"));
  // 200 s is inside the first window, so only `force` can get a scan here.
  clock_.advance(Millis(200'000));
  EXPECT_TRUE(forced().value.contains("ingested"));
  clock_.advance(Millis(299'000));  // 499 s after the first, 299 s after the forced one
  EXPECT_EQ(scan(), (Answer{true, skipped("scanned recently")}));
  clock_.advance(Millis(1'000));
  EXPECT_TRUE(scan().value.contains("ingested"));
  // The first, the forced and the last call ran; the one made 299 s after the forced scan did not.
  EXPECT_EQ(calls_.take().size(), 3u);
}

// The argument is checked before the gate takes effect: a text is an error, not a false, and the
// plain call that follows still scans.
TEST_F(HistoryScanTest, AForceThatIsNoBooleanIsRejectedAndChangesNothing) {
  attach();
  roster("PostGame");
  const Answer refused = scan({{"force", "yes"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.value.get<std::string>().starts_with(
      "invalid args `force` for command `history_scan_ingest`"))
      << refused.value;
  EXPECT_EQ(calls_.take(), Calls{});
  EXPECT_TRUE(scan().value.contains("ingested")) << "the refused call started no window";
}

TEST_F(HistoryScanTest, TwoCallsAtOnceStartOneScan) {
  attach();
  roster("PostGame");
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> entered;
  // The hook runs inside the job, on the thread of the first call. A second scan would set
  // `entered` twice and throw, so the hook also catches a gate that lets both through.
  history_scan_hook = [&, released] {
    entered.set_value();
    released.wait();
  };
  auto first = std::async(std::launch::async, [&] { return scan(); });
  entered.get_future().wait();
  // The first scan is still held in its hook here, so this skip shows that the window opens when a
  // scan starts, not when it ends. EXPECT matters: an ASSERT would return with the scan
  // unreleased, and the destructor of `first` would wait for ever.
  EXPECT_EQ(scan(), (Answer{true, skipped("scanned recently")}));
  release.set_value();
  EXPECT_TRUE(first.get().value.contains("ingested"));
  EXPECT_EQ(calls_.take(), kScanned);
}

// The job notes its call and then throws. The caller gets the dispatcher's general text without
// the exception's own, and since the clock has not moved, the next call finds the window already
// started.
TEST_F(HistoryScanTest, APanickingScanRejectsAndStillCountsAsStarted) {
  attach();
  roster("PostGame");
  throw_from_jobs = true;
  EXPECT_EQ(scan(), (Answer{false, "command history_scan_ingest failed unexpectedly"}));
  throw_from_jobs = false;
  EXPECT_EQ(scan(), (Answer{true, skipped("scanned recently")}));
}

// The phase must match exactly, case included, while a mode is trimmed and compared without regard
// to case: " INVALID " counts as Invalid, and a blank mode as none. A match id of "0" or "" means
// no match.
TEST(InMatchTest, OnlyAPlayedMatchWithRealModesCounts) {
  struct Case {
    const char* phase;
    const char* match_id;
    const char* game_mode;
    const char* match_mode;
    bool in_match;
  };
  const Case cases[] = {
      {"GameInProgress", "123", "Normal", "Unranked", true},
      {"GameInProgress", "0", "Normal", "Unranked", false},
      {"GameInProgress", "", "Normal", "Unranked", false},
      {"GameInProgress", "123", "Invalid", "Unranked", false},
      {"GameInProgress", "123", "Normal", " INVALID ", false},
      {"GameInProgress", "123", "  ", "Unranked", false},
      {"gameinprogress", "123", "Normal", "Unranked", false},
      {"PostGame", "123", "Normal", "Unranked", false},
      {"HeroSelection", "123", "Normal", "Unranked", false},
  };
  for (const Case& c : cases) {
    reader::LiveSnapshot snapshot;
    snapshot.match_state.game_phase = c.phase;
    snapshot.match_state.match_id = c.match_id;
    snapshot.match_state.game_mode = c.game_mode;
    snapshot.match_state.match_mode = c.match_mode;
    EXPECT_EQ(reader::roster_shows_match_in_progress(&snapshot), c.in_match)
        << c.phase << " " << c.match_id << " " << c.game_mode << " " << c.match_mode;
  }
  EXPECT_FALSE(reader::roster_shows_match_in_progress(nullptr));
}

// The claim must exist once spawn returns, before the worker has taken a step. The body is
// therefore kept and never run: dropping the function destroys what it captured, and the claim
// with it.
TEST(InMatchTest, APostGameWorkerIsInFlightFromItsSpawnToItsEnd) {
  EXPECT_FALSE(matches::postmatch_inflight_any());
  std::function<void()> worker;
  poller::PostmatchOps ops;
  ops.start_thread = [&](std::function<void()> body) -> Result<void> {
    worker = std::move(body);  // started, and held before its first step
    return Ok();
  };
  poller::postmatch_worker_spawn(poller::PostmatchWork{}, 1, 2, 31337, ops);
  EXPECT_TRUE(matches::postmatch_inflight_any());
  worker = nullptr;  // the worker's end lets its claim go
  EXPECT_FALSE(matches::postmatch_inflight_any());
}

// A target is the pid with the base address of the client module; the module's size, 0x100 here,
// is not part of it. A reset must take the target away again.
TEST(GameTargetTest, OnlyAnAttachedReaderWithItsModuleIsATarget) {
  reader::GameReader game_reader;
  EXPECT_EQ(reader::game_target_get(game_reader), std::nullopt);
  game_reader.with_reader([](reader::ReaderCore& reader) {
    reader::Attached& attachment = qm::test::attachment_stand_in(reader);
    attachment.pid = 7;
    attachment.client_module = reader::ClientModule{0x7ff000, 0x100};
  });
  EXPECT_EQ(reader::game_target_get(game_reader), (reader::GameTarget{7, 0x7ff000}));
  game_reader.with_reader(reader::reader_reset);
  EXPECT_EQ(reader::game_target_get(game_reader), std::nullopt);
}

}  // namespace
}  // namespace qm::matches::testing
