/*
 * Checks the functions that change single values inside a stored match record. Each returns true
 * only when it stored a change, and false for a missing row, a record that is not a JSON object,
 * or nothing to fill. The salt setters replace blank values and keep known ones, while the status
 * setter overwrites. Comparing the stored text also checks key order and that an unchanged record
 * is not rewritten.
 */
#include "matches/setters.h"

#include "matches/record_store.h"
#include "matches_fixture.h"

namespace qm::matches::testing {
namespace {

using SettersTest = MatchesTest;

TEST_F(SettersTest, MergeSaltsFillsOnlyBlankValuesAndStoresOnlyAChange) {
  struct Case {
    const char* stored;  // the record's value of each salt key
    bool filled;
  };
  // Blank means null, empty text, the text "0" or the integer 0. Near misses such as 0.0, "00",
  // false and [] count as known and must survive.
  const Case cases[] = {
      {"null", true}, {R"("")", true}, {R"("0")", true}, {"0", true},
      {"0.0", false}, {R"("00")", false}, {R"("123")", false}, {"5", false}, {"false", false}, {"[]", false},
  };
  for (const Case& c : cases) {
    const std::string record = fmt::format(
        R"({{"matchId":"1","clusterId":{0},"metadataSalt":{0},"replaySalt":{0},"validThrough":{0},)"
        R"("processingThrough":{0}}})",
        c.stored);
    insert_raw("1", record);
    auto merged = match_record_merge_salts(*store_, "1", {"c", "m", "r", 10, 20});
    ASSERT_TRUE(merged) << merged.error();
    EXPECT_EQ(*merged, c.filled) << c.stored;
    const std::string expected = c.filled
        ? R"({"matchId":"1","clusterId":"c","metadataSalt":"m","replaySalt":"r","validThrough":10,"processingThrough":20})"
        : record;  // not stored again: still the text written by hand
    EXPECT_EQ(data_text("1"), expected) << c.stored;
    // The next case inserts the same id, so the row has to go first.
    ASSERT_TRUE(store_->exec("DELETE FROM match_history"));
  }
}

TEST_F(SettersTest, MergeSaltsAppendsMissingKeysAndLeavesAbsentArgumentsAlone) {
  insert_raw("1", R"({"matchId":"1","metadataSalt":"known"})");
  // The known salt wins over "other", and validThrough, which was missing, is appended at the end;
  // that one addition makes the result true.
  EXPECT_EQ(match_record_merge_salts(*store_, "1", {.metadata_salt = "other", .valid_through = 9}), true);
  EXPECT_EQ(data_text("1"), R"({"matchId":"1","metadataSalt":"known","validThrough":9})");
  EXPECT_EQ(match_record_merge_salts(*store_, "1", {.metadata_salt = "other"}), false);
  EXPECT_EQ(match_record_merge_salts(*store_, "2", {.cluster_id = "c"}), false);
  insert_raw("3", "[1]");
  EXPECT_EQ(match_record_merge_salts(*store_, "3", {.cluster_id = "c"}), false);
}

TEST_F(SettersTest, SetSaltsFillsBlankClusterAndSaltOnly) {
  insert_raw("1", R"({"matchId":"1","clusterId":null,"metadataSalt":null})");
  EXPECT_EQ(match_record_set_salts(*store_, "1", "12", "34"), true);
  EXPECT_EQ(data_text("1"), R"({"matchId":"1","clusterId":"12","metadataSalt":"34"})");

  insert_raw("2", R"({"matchId":"2","clusterId":"0","metadataSalt":"99"})");
  // The two keys are judged separately: "0" is replaced while "99" stays.
  EXPECT_EQ(match_record_set_salts(*store_, "2", "12", "34"), true);
  EXPECT_EQ(data_text("2"), R"({"matchId":"2","clusterId":"12","metadataSalt":"99"})");

  // The space after the comma would vanish if the record were parsed and written again, so it
  // reveals a needless store.
  insert_raw("3", R"({"matchId":"3", "clusterId":"5","metadataSalt":0.0})");
  EXPECT_EQ(match_record_set_salts(*store_, "3", "12", "34"), false);
  EXPECT_EQ(data_text("3"), R"({"matchId":"3", "clusterId":"5","metadataSalt":0.0})");

  insert_raw("4", R"({"matchId":"4","clusterId":0})");
  // An absent argument adds no key, so metadataSalt does not appear even as null.
  EXPECT_EQ(match_record_set_salts(*store_, "4", "12", std::nullopt), true);
  EXPECT_EQ(data_text("4"), R"({"matchId":"4","clusterId":"12"})");

  EXPECT_EQ(match_record_set_salts(*store_, "4", std::nullopt, std::nullopt), false);
  EXPECT_EQ(match_record_set_salts(*store_, "5", "1", "2"), false);
  // Four inserts, four rows: setting salts on the unknown id 5 created nothing.
  EXPECT_EQ(row_count(), 4);
}

TEST_F(SettersTest, SetStatusKeepsIsIngestedInStepWithAvailable) {
  insert_raw("1", R"({"matchId":"1","status":"played","isIngested":false,"x":1})");
  EXPECT_EQ(match_record_set_status(*store_, "1", "available"), true);
  // isIngested follows the status in both directions, changed in place with the other keys
  // untouched.
  EXPECT_EQ(data_text("1"), R"({"matchId":"1","status":"available","isIngested":true,"x":1})");
  EXPECT_EQ(match_record_set_status(*store_, "1", "unavailable"), true);
  EXPECT_EQ(data_text("1"), R"({"matchId":"1","status":"unavailable","isIngested":false,"x":1})");
  EXPECT_EQ(match_record_set_status(*store_, "2", "available"), false);
  insert_raw("3", R"("text")");
  EXPECT_EQ(match_record_set_status(*store_, "3", "available"), false);
  EXPECT_EQ(row_count(), 2);
  // These setters only write to the store; telling listeners about a new status is left to the
  // caller.
  EXPECT_TRUE(recorder_.events().empty());
}

}  // namespace
}  // namespace qm::matches::testing
