/*
 * Runs the post-game worker against replaced operations, so that a window of 180 s passes without
 * real waiting. The fixture's operations forward to the capture, pass and bans functions, which a
 * test swaps before it calls run(); each receives the number of its call, counted from 1. Sleeping
 * moves the fake clock that the worker reads, and this is what ends the window. The results are
 * then read from the log, the recorded sleeps, the events and the stored records. The later tests
 * cover the set of ids in flight and call the follow-up and the event directly.
 */
#include "poller/postmatch_worker.h"

#include <algorithm>

#include "fixtures/eventually.h"
#include "matches/avail_fixture.h"
#include "matches/enrichment_events.h"
#include "matches/postmatch_inflight.h"
#include "reader/core/reader_core.h"
#include "reader/metadata/enrich_record.h"

namespace qm::poller::test {
namespace {
using namespace std::chrono_literals;
using matches::testing::MatchEndpoints;

// The same id appears as text in the stored row and in the expected log lines, so they have to
// change together.
constexpr std::uint64_t kMatch = 900;

// The salts are always done here; the parameters choose what is new and whether the paths are
// there. A "changed" flag brings a report, while paths_present is what lets the worker finish. The
// numbers 5, 7 and 6 come back as text in the merged record.
Json salts_result(bool changed, bool paths_present, bool paths_changed = false) {
  return Json{{"scanned", true},   {"salts_changed", changed}, {"paths_changed", paths_changed},
              {"salts_done", true}, {"paths_present", paths_present}, {"cluster", 5},
              {"replay_salt", 7},   {"metadata_salt", 6},          {"valid_through", 100},
              {"processing_through", 200}};
}

// A pass that did not scan has no other keys, so the worker must look at "scanned" before it reads
// any of them.
Json not_scanned() { return Json{{"scanned", false}}; }

class PostmatchTest : public matches::testing::AvailTest {
 protected:
  // The lambdas hold the fixture and look up its functions at each call, so a test can replace
  // capture, pass or bans after this constructor has run.
  PostmatchTest() {
    ops_.capture = [this](std::uint32_t, std::uint64_t, std::uint64_t) { return capture(++captures_); };
    ops_.pass = [this](std::uint32_t, std::uint64_t, std::uint64_t) { return pass(++passes_); };
    ops_.bans = [this](std::uint32_t, std::uint64_t, std::uint32_t) { return bans(++ban_calls_); };
    ops_.meta_fetch = [this](std::uint64_t) { return meta_fetch_; };
    // Names a holder while the count of captures is at most holder_until_. With 2, failures 1 and
    // 2 find one and failure 3 does not.
    ops_.gate_holder = [this]() -> std::optional<reader::ScanHolder> {
      if (captures_ > holder_until_) return std::nullopt;
      return reader::ScanHolder{"history", 1.5};
    };
    // Runs the body before it returns, so work started this way is over when the call comes back.
    ops_.start_thread = [](std::function<void()> body) -> Result<void> {
      body();
      return {};
    };
    ops_.clock = &clock_;
    // The clock has to move with each sleep, or the worker would never see its window end. The
    // sleeps are kept in whole seconds for the comparisons.
    ops_.sleep = [this](std::chrono::nanoseconds d) {
      worker_sleeps_.push_back(std::chrono::duration_cast<std::chrono::seconds>(d));
      clock_.advance(std::chrono::duration_cast<Millis>(d));
    };
    insert_raw("900", R"({"matchId":"900","status":"played"})");
  }

  // The match records and the metadata event of the fixture's application.
  PostmatchWork work() const {
    return {matches::match_work(app_), shell::EventSender(app_, matches::kMatchMetadataCachedEvent)};
  }
  // Calls the worker itself rather than the spawn function, so it returns once the worker has
  // finished.
  void run() { postmatch_worker(PostmatchJob{work(), kMatch, 0x180000000, 4242}, ops_); }
  std::size_t lines(log::Level level, std::string_view part) { return log_.matching(level, part).size(); }
  // Keeps the order of the events and leaves out the metadata event, whose payload has no "what".
  std::vector<std::string> enriched() {
    std::vector<std::string> out;
    for (const Json& p : events_.payloads())
      if (p.contains("what")) out.push_back(p["what"].get<std::string>());
    return out;
  }

  // By default each operation comes back without a result, so a test sets only what it needs and
  // the worker otherwise runs until it times out.
  std::function<Json(int)> capture = [](int) { return Json{{"error", "match 900 not resident"}}; };
  std::function<Json(int)> pass = [](int) { return not_scanned(); };
  std::function<reader::BanScan(int)> bans = [](int) -> reader::BanScan { return Err("replay not there yet"); };
  bool meta_fetch_ = false;
  int holder_until_ = 0;
  int captures_ = 0, passes_ = 0, ban_calls_ = 0;
  std::vector<std::chrono::seconds> worker_sleeps_;
  PostmatchOps ops_;
  qm::test::EventRecorder events_{app_, {"match_enriched", "match_metadata_cached"}};
};

TEST_F(PostmatchTest, CachedMetadataIsTheFirstAttemptAndAnEmptyWindowTimesOut) {
  capture = [](int) { return Json{{"match_info", {{"match_id", 900}}}}; };
  run();
  EXPECT_EQ(captures_, 1);
  EXPECT_EQ(lines(log::Level::Info, "post-game: capturing metadata for match 900 (attempt 1)"), 1u);
  EXPECT_EQ(lines(log::Level::Info, "(attempt 2)"), 0u);
  EXPECT_EQ(lines(log::Level::Info, "metadata captured + cached for match 900"), 1u);
  ASSERT_EQ(events_.payloads().size(), 1u);
  EXPECT_EQ(json_dump(events_.payloads()[0]), R"({"match_id":"900"})");
  EXPECT_EQ(events_.events()[0].name, "match_metadata_cached");

  // 5 s, the first capture's 0 s, then 3 s cycles until the 180 s are up.
  ASSERT_GE(worker_sleeps_.size(), 2u);
  EXPECT_EQ(worker_sleeps_[0], 5s);
  EXPECT_EQ(worker_sleeps_[1], 0s);
  EXPECT_EQ(std::count(worker_sleeps_.begin(), worker_sleeps_.end(), 3s), 60);
  // Each cycle sleeps before its pass. The 60th sleep uses up the 180 s, so only 59 passes run.
  EXPECT_EQ(passes_, 59);
  EXPECT_EQ(lines(log::Level::Info, "match 900: enrichment timed out (bans_done=false)"), 1u);
}

TEST_F(PostmatchTest, AnUncapturableMatchIsTriedSixTimesNamingTheGateHolder) {
  holder_until_ = 2;
  run();
  EXPECT_EQ(captures_, 6);
  EXPECT_EQ(lines(log::Level::Info, "post-game: capturing metadata for match 900 (attempt "), 6u);
  const auto warns = log_.matching(log::Level::Warn, "metadata capture (match 900) failed: match 900 not resident");
  ASSERT_EQ(warns.size(), 6u);
  // Only the first two warnings name the holder, as holder_until_ is 2.
  for (std::size_t i = 0; i < warns.size(); ++i)
    EXPECT_EQ(warns[i].ends_with(" [guard held by: history (held 1.5s)]"), i < 2) << warns[i];
  EXPECT_TRUE(events_.events().empty());
  // After the opening 5 s, each of the six tries has its own wait before it: 0, 5, 15, 30, 60 and
  // 120 s. Only seven sleeps are compared because the enrichment cycles add more.
  EXPECT_EQ(std::vector(worker_sleeps_.begin(), worker_sleeps_.begin() + 7),
            (std::vector<std::chrono::seconds>{5s, 0s, 5s, 15s, 30s, 60s, 120s}));
}

TEST_F(PostmatchTest, SaltsFoundInACycleAreFollowedUpOnceAndSubmittedLessOftenWhileRefused) {
  MatchEndpoints::service().reply(MatchEndpoints::kSalts, 500, "down");
  // The salts are new only in pass 3, so they are reported once although every later pass still
  // returns them. The paths never appear, and the worker runs to its time limit.
  pass = [](int n) { return n < 3 ? not_scanned() : salts_result(n == 3, false); };
  run();
  EXPECT_EQ(lines(log::Level::Info, "match 900: salts resolved"), 1u);
  // Cycles are 3 s apart, so each wait is rounded up to the next cycle: posts fall in cycles 3, 5,
  // 9, 16, 30 and 57, at 9, 15, 27, 48, 90 and 171 s. The next would come after the window.
  EXPECT_EQ(enriched(), std::vector<std::string>{"salts"});
  // Cycles 3 to 59 offer them; a refused post waits 5, 10, 20, 40, then 80 s.
  EXPECT_EQ(MatchEndpoints::service().requests_to(MatchEndpoints::kSalts).size(), 6u);
  const Json record = json_parse(data_text("900")).value();
  EXPECT_EQ(record["clusterId"], "5");
  EXPECT_EQ(record["replaySalt"], "7") << "the follow-up merged the salts";

  const std::string waiting = "match 900: bans not ready yet (replay not there yet)";
  const auto infos = log_.matching(log::Level::Info, waiting);
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0], waiting + "; the details worker retries after the replay processes");
  // Bans are asked for only once there are salts, in cycles 3 to 59. That makes 57 tries: the
  // first is logged at Info and the other 56 at Debug.
  EXPECT_EQ(lines(log::Level::Debug, waiting), 56u);
  EXPECT_EQ(lines(log::Level::Info, "match 900: enrichment timed out (bans_done=false)"), 1u);
}

TEST_F(PostmatchTest, AReplayWithoutBansStoresAnEmptyListAndCompletesOnceThePathsAreThere) {
  // A success that holds no list means the replay was read and has no bans. This differs from an
  // error, which would be tried again, so one call is enough.
  bans = [](int) -> reader::BanScan { return std::optional<std::vector<std::uint32_t>>{}; };
  pass = [](int n) { return salts_result(n == 1, n >= 3); };
  run();
  EXPECT_EQ(ban_calls_, 1);
  EXPECT_EQ(lines(log::Level::Info, "match 900: replay has no bans"), 1u);
  EXPECT_EQ(json_dump(reader::enrich_record_load(kMatch)["bans"]), "[]");
  EXPECT_EQ(enriched(), (std::vector<std::string>{"salts", "bans"}));
  // The bans are settled in the first pass, but the worker finishes only when the paths are there
  // too, which is in the third.
  EXPECT_EQ(passes_, 3);
  EXPECT_EQ(lines(log::Level::Info, "match 900: enrichment complete (bundle ready)"), 1u);
  EXPECT_EQ(lines(log::Level::Info, "timed out"), 0u);
}

TEST_F(PostmatchTest, BansPathsAndTheReplayServicesPathsAreEachReported) {
  bans = [](int) -> reader::BanScan { return std::optional<std::vector<std::uint32_t>>{{3, 1}}; };
  // The salts are present but not new, so no "salts" event is expected, only one for the paths.
  pass = [](int) { return salts_result(false, true, true); };
  meta_fetch_ = true;
  run();
  EXPECT_EQ(lines(log::Level::Info, "match 900: bans backfilled: [3, 1]"), 1u);
  EXPECT_EQ(lines(log::Level::Info, "match 900: match_paths backfilled"), 1u);
  // One "paths" event comes from the pass and the other from meta_fetch_, with the bans between
  // them. The log line for the paths is written only once.
  EXPECT_EQ(enriched(), (std::vector<std::string>{"paths", "bans", "paths"}));
  EXPECT_EQ(json_dump(reader::enrich_record_load(kMatch)["bans"]), "[3,1]");
}

TEST_F(PostmatchTest, OneWorkerPerMatchAndTheIdIsFreedOnEveryWayOut) {
  std::vector<std::function<void()>> held;
  // Keeps the bodies without running them, so the first worker stays in flight while the second is
  // asked for.
  ops_.start_thread = [&](std::function<void()> body) -> Result<void> {
    held.push_back(std::move(body));
    return {};
  };
  // The match id comes last here, while PostmatchJob in run() takes it first.
  postmatch_worker_spawn(work(), 4242, 0x180000000, 901, ops_);
  EXPECT_TRUE(matches::postmatch_inflight_contains(901));
  postmatch_worker_spawn(work(), 4242, 0x180000000, 901, ops_);
  EXPECT_EQ(held.size(), 1u);
  EXPECT_EQ(lines(log::Level::Debug, "match 901: enrichment already in progress; skipping duplicate"), 1u);
  held.clear();  // a thread that ends without running its body
  // Destroying the body alone frees the id, so the release does not depend on the worker ever
  // running.
  EXPECT_FALSE(matches::postmatch_inflight_contains(901));

  // A thread the system refuses.
  ops_.start_thread = [](std::function<void()>) -> Result<void> { return Err("Resource temporarily unavailable"); };
  postmatch_worker_spawn(work(), 4242, 0x180000000, 902, ops_);
  EXPECT_FALSE(matches::postmatch_inflight_contains(902));
  EXPECT_EQ(lines(log::Level::Warn, "match 902: could not start the post-game worker"), 1u);

  // Records without the tracking state that owns the workers' threads.
  PostmatchOps own_thread = ops_;
  // With no start_thread set, the worker needs the threads of the tracking state, and an empty
  // PostmatchWork has none.
  own_thread.start_thread = nullptr;
  postmatch_worker_spawn(PostmatchWork{}, 4242, 0x180000000, 904, own_thread);
  EXPECT_FALSE(matches::postmatch_inflight_contains(904));
  EXPECT_EQ(lines(log::Level::Warn, "match 904: could not start the post-game worker: no match tracking"), 1u);

  // An operation that throws on a real thread.
  ops_.start_thread = postmatch_ops_real(std::make_shared<reader::ScanMemory>()).start_thread;
  // The worker now runs on another thread, so this sleep neither waits nor touches the fixture's
  // clock and list.
  ops_.sleep = [](std::chrono::nanoseconds) {};
  ops_.capture = [](std::uint32_t, std::uint64_t, std::uint64_t) -> Json { throw std::runtime_error("scan fault"); };
  postmatch_worker_spawn(work(), 4242, 0x180000000, 903, ops_);
  // The thread ends in its own time, so the id is polled for. It has to be freed while the
  // exception leaves the worker.
  EXPECT_TRUE(qm::testing::eventually([] { return !matches::postmatch_inflight_contains(903); }));
}

// Each of the first three calls breaks one condition: a zero cluster, a present value other than
// 1, and match id 0. The row must stay exactly as it was.
TEST_F(PostmatchTest, TheFollowUpNeedsPresentSaltsOfAMatch) {
  insert_raw("910", R"({"matchId":"910","metadataSalt":"44"})");
  const matches::MatchSalts salts{.cluster = 5, .metadata_salt = 0, .replay_salt = 7, .present = 1};
  matches::match_details_followup(matches::match_work(app_), 910, {.cluster = 0, .replay_salt = 7, .present = 1});
  matches::match_details_followup(matches::match_work(app_), 910, {.cluster = 5, .replay_salt = 7, .present = 2});
  matches::match_details_followup(matches::match_work(app_), 0, salts);
  EXPECT_EQ(data_text("910"), R"({"matchId":"910","metadataSalt":"44"})");

  // The cluster is merged, but the zero metadata salt leaves the stored 44 in place, and a field
  // that was not given is not written.
  matches::match_details_followup(matches::match_work(app_), 910, salts);
  const Json merged = json_parse(data_text("910")).value();
  EXPECT_EQ(merged["clusterId"], "5");
  EXPECT_EQ(merged["metadataSalt"], "44") << "a zero salt is none";
  EXPECT_FALSE(merged.contains("validThrough"));
}

TEST_F(PostmatchTest, AFailedMergeStillUploads) {
  MatchEndpoints::backend().reply(MatchEndpoints::kDetails, 200, "{}");
  insert_raw("920", R"({"matchId":"920","clusterId":"5","replaySalt":"7"})");
  // The trigger refuses updates unless the new text contains "Sent", so the merge of the salts
  // fails while a write that carries such a mark still goes through.
  ASSERT_TRUE(store_->exec("CREATE TRIGGER refuse BEFORE UPDATE ON match_history "
                           "WHEN NEW.data NOT LIKE '%Sent%' BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
  matches::match_details_followup(matches::match_work(app_), 920, {.cluster = 5, .metadata_salt = 6, .replay_salt = 7, .present = 1});
  // Uploads of earlier tests' matches may still arrive: count this match's.
  auto uploads = [] {
    std::size_t n = 0;
    for (const auto& r : MatchEndpoints::backend().requests_to(MatchEndpoints::kDetails))
      if (r.body.find(R"("matchId":"920")") != std::string::npos) ++n;
    return n;
  };
  EXPECT_TRUE(qm::testing::eventually([&] { return uploads() != 0; }));
  EXPECT_EQ(uploads(), 1u);
  // The missing metadataSalt proves that the merge was really refused, so the upload above
  // happened in spite of it.
  EXPECT_FALSE(json_parse(data_text("920")).value().contains("metadataSalt"));
}

TEST_F(PostmatchTest, TheEnrichedEventCarriesTheIdAsText) {
  // This id is 2^53 + 1, the first whole number a double cannot hold. Sent as a number, it could
  // reach the interface as 9007199254740992.
  matches::match_enriched_emit(matches::match_work(app_), 9007199254740993ULL, matches::Enrichment::salts);
  ASSERT_EQ(events_.payloads().size(), 1u);
  EXPECT_EQ(json_dump(events_.payloads()[0]), R"({"match_id":"9007199254740993","what":"salts"})");
}

}  // namespace
}  // namespace qm::poller::test
