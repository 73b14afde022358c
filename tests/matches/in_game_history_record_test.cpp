// A thin record for a match found in the game's own history.
#include <chrono>

#include "fixtures/backend_world.h"
#include "fixtures/eventually.h"
#include "fixtures/log_capture.h"
#include "matches/in_game_history_record.h"
#include "matches/record_store.h"
#include "matches_fixture.h"

namespace qm::matches::testing {
namespace {

class InGameHistoryRecordTest : public MatchesTest {
 protected:
  // Runs before the first fixture object is built, so the shared fake servers are up by the time
  // any test needs them.
  static void SetUpTestSuite() { qm::testing::BackendWorld::get(); }
  // The fake service outlives the single test; without clearing it, requests of an earlier test
  // would be counted in this one.
  InGameHistoryRecordTest() { service().clear(); }

  static qm::testing::FakeHttpServer& service() { return qm::testing::BackendWorld::get().match_data; }
  // A missing or unreadable row becomes null, so a check on it fails as a plain mismatch.
  Json record(const std::string& id) { return json_parse(data_text(id)).value_or(Json(nullptr)); }

  qm::testing::LogCapture log_;
};

TEST_F(InGameHistoryRecordTest, ANewMatchGetsAThinPlayedRecordAndOneEvent) {
  // The history gives the start in seconds and the record keeps milliseconds: 1,700,000,123
  // becomes 1,700,000,123,000.
  insert_in_game("501", 1'700'000'123);
  // After the match id come the cluster id, the metadata salt, a flag and the account id. Zeros
  // for the first two are stored as "0" and not as null.
  EXPECT_TRUE(match_record_from_in_game_history(matches::match_work(app_), 501, 0, 0, true, 77));
  const Json stored = record("501");
  EXPECT_EQ(stored["playedAt"], 1'700'000'123'000);
  EXPECT_GT(stored["storedAt"].get<std::int64_t>(), 0);
  // Both times are checked on their own above and taken out, so that the remaining keys can be
  // compared exactly and in order.
  Json rest = stored;
  rest.erase("storedAt");
  rest.erase("playedAt");
  EXPECT_EQ(json_dump(rest),
            R"({"matchId":"501","status":"played","localPlayerAccountId":"77","gameMode":null,"brawlScore":null,)"
            R"("amberHandWon":null,"clusterId":"0","metadataSalt":"0","summary":null,"source":"in_game_history"})");
  // The values are kept twice, in the JSON and in columns of the row, and the two have to agree.
  // The comparison on stored_at comes back as 1 when it holds.
  auto columns = store_->query("SELECT status, local_player_account_id, cluster_id, metadata_salt, stored_at > 0 "
                               "FROM match_history WHERE match_id = '501'");
  ASSERT_TRUE(columns && columns->size() == 1);
  EXPECT_EQ(*(*columns)[0][0].text(), "played");
  EXPECT_EQ(*(*columns)[0][1].text(), "77");
  EXPECT_EQ(*(*columns)[0][2].text(), "0");
  EXPECT_EQ((*columns)[0][4].integer(), 1);
  ASSERT_EQ(recorder_.payloads().size(), 1u);
  EXPECT_EQ(json_dump(recorder_.payloads()[0]), R"({"match_id":"501","status":"played"})");
  EXPECT_EQ(log_.matching(log::Level::Info, "match 501: discovered in in-game history (played)").size(), 1u);
}

// A start time of 0 and a missing history row both give a null playedAt, so no record claims to be
// from 1970. An account id of 0 becomes null in the same way.
TEST_F(InGameHistoryRecordTest, PlayedAtNeedsAStartTimeAboveZero) {
  insert_in_game("502", 0);
  EXPECT_TRUE(match_record_from_in_game_history(matches::match_work(app_), 502, 0, 0, false, 0));
  EXPECT_TRUE(match_record_from_in_game_history(matches::match_work(app_), 503, 0, 0, false, 0));  // no row at all
  EXPECT_EQ(record("502")["playedAt"], nullptr);
  EXPECT_EQ(record("503")["playedAt"], nullptr);
  EXPECT_EQ(record("503")["localPlayerAccountId"], nullptr);
  // Match id 0 is refused even with both salts given; the row count of 2 shows that it left
  // nothing behind.
  EXPECT_FALSE(match_record_from_in_game_history(matches::match_work(app_), 0, 1, 2, true, 77));
  EXPECT_EQ(row_count(), 2);
}

TEST_F(InGameHistoryRecordTest, AnExistingRecordIsLeftAloneAndAnnouncedNever) {
  insert_raw("504", R"({"matchId":"504","status":"available","summary":{"teamId":2}})", 5, "available");
  // Both salts are given, so a new match would have been submitted. For one that is already
  // recorded, the call has to end without a request or an event.
  EXPECT_FALSE(match_record_from_in_game_history(matches::match_work(app_), 504, 9, 9, true, 77));
  EXPECT_EQ(data_text("504"), R"({"matchId":"504","status":"available","summary":{"teamId":2}})");
  EXPECT_TRUE(recorder_.payloads().empty());
  EXPECT_TRUE(service().requests().empty());
}

TEST_F(InGameHistoryRecordTest, SaltsAreSubmittedOnlyWhenBothAreKnown) {
  // Zero means unknown. With only one of the two values known the record is still made and keeps
  // that value, but nothing is submitted.
  EXPECT_TRUE(match_record_from_in_game_history(matches::match_work(app_), 505, 0, 7, true, 77));
  EXPECT_TRUE(match_record_from_in_game_history(matches::match_work(app_), 506, 7, 0, true, 77));
  EXPECT_EQ(record("505")["metadataSalt"], "7");
  EXPECT_EQ(record("506")["clusterId"], "7");
  EXPECT_TRUE(match_record_from_in_game_history(matches::match_work(app_), 507, 123, 456, true, 77));
  EXPECT_TRUE(service().wait_for("/v1/matches/salts", 1));
  auto sent = service().requests_to("/v1/matches/salts");
  // Three records were made but only one request may have gone out, the one for 507.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].body.find(R"("match_id":507)"), std::string::npos);
  // The submission ends with its own report (the fake refuses it).
  EXPECT_TRUE(qm::testing::eventually(
      [&] { return !log_.matching(log::Level::Warn, "match 507: deadlock-api salts POST failed").empty(); }));
  EXPECT_EQ(log_.matching(log::Level::Warn, "match 507: deadlock-api salts POST failed").size(), 1u);
}

TEST_F(InGameHistoryRecordTest, AFullRecordStoredFirstIsKept) {
  // The match end stores its full record while the thin one is being made:
  // the trigger stands in for it, writing right before the thin insert.
  ASSERT_TRUE(store_->exec(
      "CREATE TEMP TRIGGER finalize_first BEFORE INSERT ON match_history WHEN NEW.match_id = '508' "
      "AND NOT EXISTS (SELECT 1 FROM match_history WHERE match_id = '508') BEGIN "
      "INSERT INTO match_history (match_id, stored_at, status, data) VALUES "
      "('508', 9, 'played', '{\"matchId\":\"508\",\"status\":\"played\",\"summary\":{\"teamId\":3}}'); END"));
  // The check for an existing record has already passed when the trigger writes, so only the
  // insert itself can notice the other row. It must neither replace it nor report success, or an
  // event and a log line would go out for a record that was not stored.
  EXPECT_FALSE(match_record_from_in_game_history(matches::match_work(app_), 508, 1, 2, true, 77));
  EXPECT_EQ(data_text("508"), R"({"matchId":"508","status":"played","summary":{"teamId":3}})");
  EXPECT_TRUE(recorder_.payloads().empty());
  EXPECT_TRUE(log_.matching(log::Level::Info, "discovered").empty());
}

TEST_F(InGameHistoryRecordTest, AStoreFailureIsOneWarningAndNothingElse) {
  ASSERT_TRUE(store_->exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON match_history "
                           "BEGIN SELECT RAISE(ABORT, 'disk refused'); END"));
  EXPECT_FALSE(match_record_from_in_game_history(matches::match_work(app_), 509, 1, 2, true, 77));
  EXPECT_EQ(log_.matching(log::Level::Warn, "match 509: failed to store discovered row: disk refused").size(), 1u);
  // An empty text matches any line, so this counts all warnings: the one above is the only one.
  EXPECT_EQ(log_.matching(log::Level::Warn, "").size(), 1u);
  EXPECT_TRUE(recorder_.payloads().empty());
  EXPECT_EQ(row_count(), 0);
  ASSERT_TRUE(store_->exec("DROP TRIGGER refuse"));
  // A failed store leaves no trace that would make the match look known, so the same call succeeds
  // once inserts work again.
  EXPECT_TRUE(match_record_from_in_game_history(matches::match_work(app_), 509, 0, 0, true, 77));  // tried again next time
}

}  // namespace
}  // namespace qm::matches::testing
