/*
 * Checks how a stage flag is raised in a stored match record and how a stage reaches the ledger. A
 * raw JSON record goes into the store, the mark call rewrites it, and the test compares the exact
 * stored text with the payloads the recorder caught. Ledger rows take a separate path and are read
 * back by query from the events table.
 */
#include "matches/stages.h"

#include "matches/record_store.h"
#include "matches_fixture.h"

namespace qm::matches::testing {
namespace {

using StagesTest = MatchesTest;

TEST_F(StagesTest, RaisingAFlagStoresItAndSendsTheStageLast) {
  insert_raw("9", R"({"matchId":"9","pathsOk":false,"bansOk":"yes","status":"available"})");
  // The text "yes" is not the boolean true, so bansOk still counts as unraised: it is replaced by
  // true and sent.
  match_record_mark_stage(matches::match_work(app_), 9, "bansOk");
  match_record_mark_stage(matches::match_work(app_), 9, "pathsOk");
  match_record_mark_stage(matches::match_work(app_), 9, "saltsSent");
  // Keys already present keep their place, while saltsSent, absent before, is appended at the end.
  EXPECT_EQ(data_text("9"),
            R"({"matchId":"9","pathsOk":true,"bansOk":true,"status":"available","saltsSent":true})");
  std::vector<std::string> sent;
  for (const Json& payload : recorder_.payloads()) sent.push_back(payload.dump());
  EXPECT_EQ(sent, (std::vector<std::string>{
                      R"({"match_id":"9","status":"available","stage":"bansOk"})",
                      R"({"match_id":"9","status":"available","stage":"pathsOk"})",
                      R"({"match_id":"9","status":"available","stage":"saltsSent"})",
                  }));
}

TEST_F(StagesTest, AFlagAlreadyTrueOrNoRecordSendsNothing) {
  // The space after the comma is deliberate: writing the record again would dump it without the
  // space, so the text comparison below catches even a rewrite with equal content.
  insert_raw("9", R"({"matchId":"9", "pathsOk":true})");
  match_record_mark_stage(matches::match_work(app_), 9, "pathsOk");
  match_record_mark_stage(matches::match_work(app_), 10, "pathsOk");
  insert_raw("11", "[true]");
  match_record_mark_stage(matches::match_work(app_), 11, "pathsOk");
  EXPECT_EQ(data_text("9"), R"({"matchId":"9", "pathsOk":true})");  // not written again
  EXPECT_EQ(data_text("11"), "[true]");
  EXPECT_TRUE(recorder_.events().empty());
}

TEST_F(StagesTest, ARecordWithoutATextStatusIsReportedPlayed) {
  insert_raw("9", R"({"matchId":"9","status":3})");
  match_record_mark_stage(matches::match_work(app_), 9, "deadlockIngested");
  ASSERT_EQ(recorder_.payloads().size(), 1u);
  EXPECT_EQ(recorder_.payloads()[0].dump(), R"({"match_id":"9","status":"played","stage":"deadlockIngested"})");
}

TEST_F(StagesTest, LedgerRowsOfAMatchCarryItsIdAndDetail) {
  // The largest unsigned 64-bit id does not fit a signed SQL integer, so the row must hold it as
  // text with no digit lost.
  ledger_match_stage(matches::match_work(app_), 18446744073709551615ull, "salts", false, Json{{"error", "HTTP 500: x"}});
  ledger_match_stage(matches::match_work(app_), 5, "played", true);
  auto rows = store_->query("SELECT subject_kind, subject_id, stage, ok, detail FROM events ORDER BY rowid");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].columns, (std::vector<store::Value>{"match", "18446744073709551615", "salts", 0,
                                                           R"({"error":"HTTP 500: x"})"}));
  EXPECT_EQ((*rows)[1].columns, (std::vector<store::Value>{"match", "5", "played", 1, nullptr}));
}

}  // namespace
}  // namespace qm::matches::testing
