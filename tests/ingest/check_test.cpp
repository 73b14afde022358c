// The ingest check against the fake backend, the metadata cache of the
// test's data folder and a real app.db.
#include <condition_variable>
#include <mutex>

#include "fixtures/match_endpoints.h"
#include "ingest/check.h"
#include "ingest_fixture.h"
#include "matches/tracking.h"
#include "reader/metadata/cache_files.h"
#include "reader/metadata/gzip.h"
#include "reader/protoobj/match_metadata_ops.h"
#include "store/history_queries.h"

namespace qm::ingest::testing {
namespace {

using namespace std::chrono_literals;
using qm::testing::MatchEndpoints;

// Runs the bulk ingest check from start to finish and compares its status, events, records, log
// and requests. ingest_check_all answers while the work goes on in the background, so the tests
// wait for check_running to clear before they read the final state. The fixture puts in its own
// match tracking and a sleep that records the pause instead of waiting. Its destructor waits for
// the check, then for the availability polls listed in polled_, because both still use members of
// the fixture.
class CheckTest : public IngestTest {
 protected:
  CheckTest() {
    shared_->work.matches.tracking_state = tracking_;
    shared_->sleep = [this](Millis pause) {
      // The check calls this from its own thread while the test may read the list.
      std::lock_guard lock(sleeps_mutex_);
      sleeps_.push_back(pause);
    };
  }
  ~CheckTest() override {
    EXPECT_TRUE(eventually([&] { return !shared_->check_running.load(); }));
    // A test that leaves matches to the availability poll must list them in polled_, or the
    // fixture goes away under a running poll.
    for (MatchId id : polled_) EXPECT_TRUE(tracking_->avail_inflight().wait_absent(id, 10s));
  }

  void on_public_service(MatchId id) {
    // '123' is the test account's id as text, as in the statuses below.
    ASSERT_TRUE(store_->exec("INSERT INTO ingest_community_ids VALUES (?1, '123', 0)", {std::to_string(id)}));
  }
  void cached(MatchId id) {
    reader::CMsgMatchMetaDataContents contents;
    auto& info = contents.match_info.emplace();
    info.match_id = id;
    info.duration_s = 1800;
    info.players.emplace_back().account_id = 77;
    // Encoded first, then compressed, and stored under the match's own cache path, where the check
    // looks for it.
    auto bytes = reader::gzip_compress(reader::match_metadata_encode_contents(contents)).value();
    ASSERT_TRUE(reader::metadata_cache_write(reader::metadata_pb_file(id), bytes));
  }
  void populate(MatchId id, int status, std::string reply) {
    // The populate request itself succeeds here; status and reply belong to the read of the match
    // that follows it.
    backend().reply(MatchEndpoints::match(id) + "/populate", 200, "{}");
    backend().reply(MatchEndpoints::match(id), status, std::move(reply));
  }
  std::string status_text(const IngestCheckStatus& status) { return record::interface_text(status); }
  std::vector<Millis> sleeps() {
    std::lock_guard lock(sleeps_mutex_);
    return sleeps_;
  }
  std::optional<Json> record(MatchId id) { return matches::match_record_load(*store_, std::to_string(id)); }

  ManualClock tracking_clock_;
  // Pauses advance the manual clock instead of waiting. The clock is declared above because this
  // initialiser uses it.
  std::shared_ptr<matches::MatchTracking> tracking_ =
      std::make_shared<matches::MatchTracking>(tracking_clock_, [this](Millis pause) { tracking_clock_.advance(pause); });
  std::mutex sleeps_mutex_;
  std::vector<Millis> sleeps_;
  std::vector<MatchId> polled_;
};

TEST_F(CheckTest, WithoutAnAccountNothingStarts) {
  history({1});
  auto started = ingest_check_all(shared_, std::optional<AccountId>{});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "Sign in or launch Deadlock first.");
  // A refused start sends no event and leaves the running flag clear, so a later start is not
  // blocked.
  EXPECT_TRUE(events("ingest_check").empty());
  EXPECT_FALSE(shared_->check_running);
}

TEST_F(CheckTest, NothingToCheckSendsOneFinishedStatus) {
  history({5});
  // The backend already holds the account's one match, which leaves nothing to check.
  ASSERT_TRUE(store_->exec("INSERT INTO ingest_backend_ids VALUES ('5', '123', 0)"));
  auto started = ingest_check_all(shared_, kAccount);
  ASSERT_TRUE(started);
  // One reading serves both times: an empty check starts and finishes at the same moment.
  const std::string now = std::to_string(now_ms());
  EXPECT_EQ(status_text(*started), R"({"accountId":"123","running":false,"cancelled":false,"total":0,"done":0,"found":0,)"
                                   R"("ingested":0,"needsAction":0,"failed":0,"startedAt":)" + now +
                                       R"(,"finishedAt":)" + now + "}");
  ASSERT_EQ(events("ingest_check").size(), 1u);
  // The caller and the event's listeners get the same status.
  EXPECT_EQ(json_dump(events("ingest_check")[0]), status_text(*started));
  EXPECT_FALSE(shared_->check_running);
  EXPECT_FALSE(ingest_check_cancel(*shared_));
}

TEST_F(CheckTest, EachMatchTakesTheCheapestRoadAndTheCountsAddUp) {
  // 3006 is already held by the backend and drops out, leaving five. 3001 is in the cache, 3002 to
  // 3004 are on the public service, and 3005 is nowhere.
  history({3001, 3002, 3003, 3004, 3005, 3006});
  ASSERT_TRUE(store_->exec("INSERT INTO ingest_backend_ids VALUES ('3006', '123', 0)"));
  cached(3001);
  // The upload of the cached 3001 fails, yet that match counts as found and goes to the poll, not
  // as failed.
  backend().reply(MatchEndpoints::kMetadataIngest, 500, "down");
  for (MatchId id : {3002, 3003, 3004}) on_public_service(id);
  populate(3002, 200, MatchEndpoints::finished_match(3002));
  populate(3003, 200, "<html>");
  // Readable but empty: no players and no duration, so 3004 is neither ingested nor failed.
  populate(3004, 200, R"({"players":[],"matchDurationSeconds":0})");
  polled_ = {3001, 3004};

  auto started = ingest_check_all(shared_, kAccount);
  ASSERT_TRUE(started);
  // The answer is made before the matches are counted, so total and startedAt are still 0; the
  // first event carries 5.
  EXPECT_EQ(status_text(*started), R"({"accountId":"123","running":true,"cancelled":false,"total":0,"done":0,"found":0,)"
                                   R"("ingested":0,"needsAction":0,"failed":0,"startedAt":0,"finishedAt":0})");
  ASSERT_TRUE(eventually([&] { return !shared_->check_running.load(); }));

  const auto sent = events("ingest_check");
  ASSERT_EQ(sent.size(), 7u);  // the start, one a match, the end
  EXPECT_EQ(sent[0]["running"], true);
  EXPECT_EQ(sent[0]["total"], 5);
  EXPECT_EQ(sent[0]["startedAt"], now_ms());
  EXPECT_EQ(sent[3]["done"], 3);
  const IngestCheckStatus last = ingest_check_get(*shared_);
  // Found are 3001 to 3004. Of these 3002 is ingested, 3003 failed on its HTML reply, and 3001 and
  // 3004 are unconfirmed. 3005 is the one that needs action.
  EXPECT_EQ(status_text(last), R"({"accountId":"123","running":false,"cancelled":false,"total":5,"done":5,"found":4,)"
                               R"("ingested":1,"needsAction":1,"failed":1,"startedAt":)" +
                                   std::to_string(now_ms()) + R"(,"finishedAt":)" + std::to_string(now_ms()) + "}");
  EXPECT_EQ(json_dump(sent.back()), status_text(last));
  // Not an equality, because unconfirmed matches are found but in neither other count: here 4
  // against 1 + 1.
  EXPECT_GE(last.found, last.ingested + last.failed);

  // Each got its record; only the one found nowhere waits for the game.
  EXPECT_EQ(json_bool(*record(3005), "needsHistoryOpen"), true);
  // The flag is absent, not false, in a record that does not need the game.
  EXPECT_EQ(json_bool(*record(3001), "needsHistoryOpen"), std::nullopt);
  EXPECT_EQ(json_string(*record(3002), "status"), "available");
  // The failed populate leaves the match at played.
  EXPECT_EQ(json_string(*record(3003), "status"), "played");
  // A match the backend already holds is not touched, so no record is written for it.
  EXPECT_FALSE(record(3006));
  // A populate, whatever came of it, is followed by the pause; nothing else is.
  EXPECT_EQ(sleeps(), (std::vector<Millis>{250ms, 250ms, 250ms}));
  EXPECT_EQ(log_.matching(log::Level::Warn, "ingest check: match 3003: populate failed: bad JSON: ").size(), 1u);
  EXPECT_EQ(log_.matching(log::Level::Info, "ingest check: account 123: 5/5 checked, 4 found (1 ingested, 1 failed), "
                                            "1 need action (")
                .size(),
            1u);
  // The unconfirmed ones are left to the availability poll.
  EXPECT_TRUE(backend().wait_for(MatchEndpoints::match(3001), 1));
  // The check reads 3004 once after its populate, so the second request is the poll's. 3001 was
  // not populated, so its first read is already the poll's.
  EXPECT_TRUE(backend().wait_for(MatchEndpoints::match(3004), 2));
}

TEST_F(CheckTest, ACheckThatThrowsDoesNotBlockTheNextOne) {
  history({5001});
  auto listener = app_.listen("ingest_check", [](const Json& payload) {
    // Throws on a running status, so the check breaks on its very first event.
    if (payload["running"] == true) throw std::runtime_error("listener failed");
  });
  ASSERT_TRUE(ingest_check_all(shared_, kAccount));
  // The flag must clear even though the work ended in an exception; otherwise the next start would
  // be answered as already running.
  ASSERT_TRUE(eventually([&] { return !shared_->check_running.load(); }));
  // Removed before the second start, which would otherwise break in the same way.
  app_.unlisten(listener);
  EXPECT_FALSE(record(5001));  // it ended before its first match
  auto again = ingest_check_all(shared_, kAccount);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->running);
  ASSERT_TRUE(eventually([&] { return !shared_->check_running.load(); }));
  // 5001 is known to no source, so the second run, now complete, counts it as needing action.
  EXPECT_EQ(ingest_check_get(*shared_).needs_action, 1u);
}

TEST_F(CheckTest, ASecondStartAnswersTheRunningCheckAndCancelStopsItAfterItsMatch) {
  history({4001, 4002, 4003});
  for (MatchId id : {4001, 4002, 4003}) on_public_service(id);
  std::mutex gate_mutex;
  std::condition_variable gate;
  bool open = false;
  // Holds the reply to the first populate until the test opens the gate, which keeps the check
  // inside one match. The handler uses the test's locals, so the test waits for the check to end
  // before it returns.
  backend().on(MatchEndpoints::match(4003) + "/populate", [&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock lock(gate_mutex);
    gate.wait(lock, [&] { return open; });
    res.status = 503;
  });
  ASSERT_TRUE(ingest_check_all(shared_, kAccount));
  // Once this request has arrived the check is surely in its first match, so total is 3 and done
  // is 0 below.
  ASSERT_TRUE(backend().wait_for(MatchEndpoints::match(4003) + "/populate", 1));

  auto again = ingest_check_all(shared_, kAccount);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->running);
  // A total of 3 shows the status of the running check; a fresh start answers 0.
  EXPECT_EQ(again->total, 3u);
  EXPECT_EQ(again->done, 0u);
  EXPECT_NE(again->started_at, 0);
  EXPECT_TRUE(ingest_check_get(*shared_).running);

  // The cancel comes while the match is still held, so it has to take effect after that match, not
  // in the middle of it.
  EXPECT_TRUE(ingest_check_cancel(*shared_));
  {
    // Changed under the mutex, so the waiting handler cannot miss the wake-up between its test and
    // its sleep.
    std::lock_guard lock(gate_mutex);
    open = true;
  }
  gate.notify_all();
  ASSERT_TRUE(eventually([&] { return !shared_->check_running.load(); }));
  const IngestCheckStatus last = ingest_check_get(*shared_);
  EXPECT_TRUE(last.cancelled);
  // The match in hand is finished and counted, 1 of 3, and its 503 makes it the one failure.
  EXPECT_EQ(last.done, 1u);
  EXPECT_LT(last.done, last.total);
  EXPECT_EQ(last.failed, 1u);
  // The failed match does not count as needing action as well; the line must say 0.
  EXPECT_EQ(log_.matching(log::Level::Info, "1 need action, cancelled (").size(), 0u);
  EXPECT_EQ(log_.matching(log::Level::Info, "0 need action, cancelled (").size(), 1u);
  EXPECT_FALSE(ingest_check_cancel(*shared_));
  // 4003 came first, and after the cancel the next one down is not requested at all.
  EXPECT_TRUE(backend().requests_to(MatchEndpoints::match(4002) + "/populate").empty());
}

}  // namespace
}  // namespace qm::ingest::testing
