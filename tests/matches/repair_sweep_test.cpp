/*
 * Runs single repair sweep passes over hand-written match records and checks the outcome through
 * the stored record, the requests received, the log lines and the events sent. The helpers store
 * raw JSON rows and script the backend's answer per match id; both must be in place before sweep()
 * is called, because the pass reads them. A pass can leave availability polls running after it
 * returns, so ids whose polls find no finished match are kept in polled_ and awaited in the
 * destructor.
 */
#include "matches/repair_sweep.h"

#include <fmt/format.h>

#include "backend/response_cache.h"
#include "sweeps_fixture.h"

namespace qm::matches::testing {
namespace {

constexpr auto kWait = std::chrono::seconds(10);

class RepairSweepTest : public SweepsTest {
 protected:
  ~RepairSweepTest() override {
    // These polls work through app_, so they must end before the base fixture is torn down; the
    // body of a derived destructor runs before that.
    for (std::uint64_t id : polled_) EXPECT_TRUE(tracking_->avail_inflight().wait_absent(id, kWait));
  }
  void sweep() { match_repair_sweep_pass(matches::match_work(app_)); }

  // `age` is in milliseconds back from the fixture's current time, and the resulting time goes
  // both into the JSON and into the row beside it. `more` holds extra JSON members without a
  // leading comma, such as "clusterId":0; the comma is added only when there is something to add,
  // so the text stays valid JSON.
  void insert_unfinished(const std::string& id, const std::string& status, std::int64_t age,
                         const std::string& more = "") {
    const std::int64_t stored_at = now_ms() - age;
    insert_raw(id,
               fmt::format(R"({{"matchId":"{}","status":"{}","storedAt":{},"localPlayerAccountId":"77"{}}})", id,
                           status, stored_at, more.empty() ? "" : "," + more),
               stored_at, status, "77");
  }
  // The backend never holds the match while the test runs; the polls the
  // sweep starts ask until their deadline.
  void never_finished(std::uint64_t id) {
    polled_.push_back(id);
    MatchEndpoints::answer_match(id, 404, "");
  }
  std::size_t backend_gets(std::uint64_t id) const {
    return MatchEndpoints::backend().requests_to(MatchEndpoints::match(id)).size();
  }
  // Takes an absolute time instead of an age, so a test can space rows exactly and predict which
  // are the newest.
  void insert_available(std::uint64_t id, std::int64_t played_at, const std::string& more = "") {
    const std::string text = std::to_string(id);
    insert_raw(text,
               fmt::format(R"({{"matchId":"{}","status":"available","playedAt":{},"localPlayerAccountId":"77"{}}})",
                           text, played_at, more.empty() ? "" : "," + more),
               played_at, "available", "77");
  }

  std::vector<std::uint64_t> polled_;
};

TEST_F(RepairSweepTest, AnEightDayOldRecordIsRetiredWithoutARequest) {
  insert_unfinished("900", "played", 8 * kDay);
  sweep();
  EXPECT_EQ(record("900")["status"], "unavailable");
  EXPECT_EQ(backend_gets(900), 0u);
}

TEST_F(RepairSweepTest, ACompleteBackendMatchMakesTheRecordAvailableAndIsCached) {
  // A record already marked deadlock_ingested is still asked about, and one complete reply is
  // enough to finish it.
  insert_unfinished("900", "deadlock_ingested", kHour);
  MatchEndpoints::answer_match(900, 200, MatchEndpoints::finished_match(900));
  sweep();
  EXPECT_EQ(record("900")["status"], "available");
  const auto requests = MatchEndpoints::backend().requests_to(MatchEndpoints::match(900));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/api/match/900?version=3");
  EXPECT_EQ(requests[0].header("Authorization"), kInstallAuth);
  // The cache key is built from the path without the /api prefix, and the cached value is the
  // reply body unchanged.
  EXPECT_EQ(backend::response_cache().lookup("GET:" + backend::response_cache_key("/match/900")),
            MatchEndpoints::finished_match(900));
}

TEST_F(RepairSweepTest, WhenEveryFallbackFailsTheMatchAsksForAnHistoryOpen) {
  // A numeric clusterId of 0 counts as unknown even though the other salt is there, so no salts
  // are posted below. What remains is one request for public metadata, which finds nothing.
  insert_unfinished("900", "played", kHour, R"("clusterId":0,"metadataSalt":"5")");
  MatchEndpoints::answer_match(900, 500, "down");
  sweep();
  EXPECT_EQ(record("900")["needsHistoryOpen"], true);
  EXPECT_EQ(record("900")["status"], "played");
  EXPECT_EQ(log_.matching(log::Level::Info,
                          "match 900: not recoverable headlessly — recommending an in-game history open")
                .size(),
            1u);
  EXPECT_EQ(service().requests_to(metadata_path(900)).size(), 1u);
  EXPECT_TRUE(service().requests_to(MatchEndpoints::kSalts).empty());
}

TEST_F(RepairSweepTest, CachedMetadataTheBackendHasNotFinishedFallsThroughAndPolls) {
  MatchEndpoints::backend().reply(MatchEndpoints::kMetadataIngest, 200, "accepted", "text/plain");
  MatchEndpoints::service().reply(MatchEndpoints::kSalts, 200, "{}");
  // 901 knows its salts, 902 does not and finds public metadata.
  insert_unfinished("901", "played", kHour, R"("clusterId":"4","metadataSalt":"5")");
  insert_unfinished("902", "played", 2 * kHour);
  put_cached(901, captured_match(901, 0, 1800, 0, 3));
  put_cached(902, captured_match(902, 0, 1800, 0, 3));
  service().reply(metadata_path(902), 200,
                  R"({"match_info":{"match_id":902,"duration_s":1800,"players":[{"account_id":77,"hero_id":3}]}})");
  never_finished(901);
  never_finished(902);
  sweep();

  // Both matches upload their cached metadata, and 902 also uploads the public copy it found: 2 +
  // 1 = 3. The 200 replies do not settle either match, because the backend still answers 404 for
  // it.
  EXPECT_EQ(MatchEndpoints::backend().requests_to(MatchEndpoints::kMetadataIngest).size(), 3u);
  EXPECT_EQ(service().requests_to(MatchEndpoints::kSalts).size(), 1u);
  EXPECT_TRUE(service().requests_to(metadata_path(901)).empty());
  EXPECT_EQ(service().requests_to(metadata_path(902)).size(), 1u);
  for (std::uint64_t id : {901u, 902u}) {
    // The count is read only after the poll has ended; it is a lower bound because a poll repeats
    // its question.
    ASSERT_TRUE(tracking_->avail_inflight().wait_absent(id, kWait));
    EXPECT_GE(backend_gets(id), 2u);  // the sweep's question and the poll's
  }
  EXPECT_FALSE(record("902").contains("needsHistoryOpen"));
}

TEST_F(RepairSweepTest, ARecordDeletedBeforeItsTurnIsSkipped) {
  // 900 is the newer one, so it is handled first and its request can remove 901 while the pass is
  // under way.
  insert_unfinished("900", "played", kHour);
  insert_unfinished("901", "played", 2 * kHour);
  MatchEndpoints::backend().on(MatchEndpoints::match(900), [this](const httplib::Request&, httplib::Response& res) {
    (void)store_->exec("DELETE FROM match_history WHERE match_id = '901'");
    res.status = 404;
  });
  sweep();
  EXPECT_EQ(record("900")["needsHistoryOpen"], true);
  EXPECT_EQ(backend_gets(901), 0u);
  EXPECT_TRUE(service().requests_to(metadata_path(901)).empty());
  // The row must stay gone: the sweep may not write back a record it had listed earlier.
  EXPECT_EQ(data_text("901"), "<none>");
}

TEST_F(RepairSweepTest, TheTwelveNewestWithoutACardLineAreFilledASecondApart) {
  const std::int64_t start = now_ms();
  // Ids rise with playedAt, from 1000 at 100 s ago to 1019 at 81 s ago, so the twelve newest are
  // 1008 to 1019.
  for (std::uint64_t i = 0; i < 20; ++i) insert_available(1000 + i, start - 100'000 + static_cast<std::int64_t>(i) * 1000);
  // This row is dated newest but cannot be parsed. It must not use up one of the twelve places, or
  // 1008 would drop out.
  insert_raw("999", "{not json", start, "available", "77");
  // Only the even ones are known to the backend.
  for (std::uint64_t i = 8; i < 20; i += 2) MatchEndpoints::answer_match(1000 + i, 200, MatchEndpoints::finished_match(1000 + i));
  sweep();

  for (std::uint64_t i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    const Json r = record(std::to_string(1000 + i));
    if (i < 8) {
      EXPECT_EQ(backend_gets(1000 + i), 0u);
      EXPECT_FALSE(r.contains("summaryBackfillAt"));
      continue;
    }
    EXPECT_EQ(backend_gets(1000 + i), 1u);
    // The attempt is stamped even when the backend answered 404, which keeps odd ids such as 1009
    // from being asked again on the next pass.
    EXPECT_EQ(r["summaryBackfillAt"], start);
    EXPECT_EQ(r.contains("summary"), i % 2 == 0);
  }
  // Pauses fall between requests only, so twelve requests make eleven.
  EXPECT_EQ(sleeps(), std::vector<Millis>(11, Millis(1000)));
  EXPECT_EQ(log_.matching(log::Level::Info, "summary backfill: 12 available row(s) without a card line").size(), 1u);
  EXPECT_EQ(log_.matching(log::Level::Info, "card line backfilled from Quillmarsh").size(), 6u);
  EXPECT_EQ(log_.matching(log::Level::Debug, "summary backfill: match 1009: HTTP 404").size(), 1u);
  EXPECT_EQ(sent().size(), 6u);
  // The last event belongs to the oldest filled match, which shows that the batch runs from newest
  // to oldest.
  EXPECT_EQ(sent().back(), R"({"match_id":"1008","status":"available"})");
}

TEST_F(RepairSweepTest, TheBackfillSpacingIsADayAndTheBatchComesFirst) {
  const std::int64_t now = now_ms();
  // The twelve newest were tried an hour ago; an older one never was.
  for (std::uint64_t i = 0; i < 12; ++i)
    insert_available(2000 + i, now - static_cast<std::int64_t>(i) * 1000, fmt::format(R"("summaryBackfillAt":{})", now - kHour));
  // This is the thirteenth newest. The batch of twelve is picked before the spacing is checked, so
  // recently tried rows keep their places and this one is not asked.
  insert_available(1999, now - 100'000);
  sweep();
  EXPECT_TRUE(MatchEndpoints::backend().requests().empty());
  EXPECT_TRUE(log_.matching(log::Level::Info, "summary backfill").empty());

  ASSERT_TRUE(store_->exec("DELETE FROM match_history"));
  insert_available(3000, now, fmt::format(R"("summaryBackfillAt":{})", now - 23 * kHour));
  // Exactly 24 hours is already due, while 23 is not. The stamp is written as text here to show
  // that it is read like a number.
  insert_available(3001, now - 1000, fmt::format(R"("summaryBackfillAt":"{}")", now - 24 * kHour));
  sweep();
  EXPECT_EQ(backend_gets(3000), 0u);
  EXPECT_EQ(backend_gets(3001), 1u);
  EXPECT_EQ(record("3001")["summaryBackfillAt"], now);
}

}  // namespace
}  // namespace qm::matches::testing
