/*
 * Checks how a match record is written to match_history and read back. The whole record goes into
 * `data` as JSON text, and some of its keys are mirrored into columns, with NULL where the type
 * does not fit. The tests store through match_record_store and look at the row with plain SQL, or
 * plant a row and read it through the load and exists calls. The last test drops the table to see
 * how each call reports a database error.
 */
#include "matches/record_store.h"

#include "matches_fixture.h"

namespace qm::matches::testing {
namespace {

// The mirrored columns are kept as raw values so that a test can tell NULL from a text and a text
// from an integer.
struct Columns {
  store::Value account, stored_at, status, game_mode, cluster, salt;
  std::string data;
};

class RecordStoreTest : public MatchesTest {
 protected:
  // Gives nullopt both for a failed query and for a missing row. The indexes below follow the
  // order of the SELECT list, so the two must change together.
  std::optional<Columns> columns(const std::string& match_id) {
    auto rows = store_->query(
        "SELECT local_player_account_id, stored_at, status, game_mode, cluster_id, metadata_salt, data "
        "FROM match_history WHERE match_id = ?1",
        {match_id});
    if (!rows || rows->empty()) return std::nullopt;
    const store::Row& r = (*rows)[0];
    return Columns{r[0], r[1], r[2], r[3], r[4], r[5], *r[6].text()};
  }
};

// The expected value is a successful result holding false: a record without a usable id is no
// database error. Booleans and objects do not count as ids.
TEST_F(RecordStoreTest, ARecordWithoutMatchIdOrNotAnObjectWritesNothing) {
  for (const char* record : {R"({})", R"({"matchId":null,"status":"played"})", R"({"matchId":true})",
                             R"({"matchId":{"id":"1"}})", R"(["matchId","1"])", R"("1")", "1", "null"}) {
    EXPECT_EQ(match_record_store(*store_, Json::parse(record)), false) << record;
  }
  EXPECT_EQ(row_count(), 0);
}

// Ids, account, cluster and salt are text columns, so the number 42 becomes "42". The times and
// modes are integer columns and convert nothing: 1.5 and the text "4" both give NULL. A match id
// given as 123 is found under "123".
TEST_F(RecordStoreTest, MirroredColumnsTakeOnlyIntegersAndTextsAndDataKeepsTheRecordAsItWas) {
  ASSERT_EQ(match_record_store(*store_, Json::parse(R"({"matchId":123,"localPlayerAccountId":42,"storedAt":1.5,)"
                                                    R"("status":"played","gameMode":"4","clusterId":"9",)"
                                                    R"("metadataSalt":77})")),
            true);
  auto stored = columns("123");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->account, store::Value("42"));
  EXPECT_TRUE(stored->stored_at.is_null());
  EXPECT_EQ(stored->status, store::Value("played"));
  EXPECT_TRUE(stored->game_mode.is_null());
  EXPECT_EQ(stored->cluster, store::Value("9"));
  EXPECT_EQ(stored->salt, store::Value("77"));
  // The JSON keeps the original types and key order, including the values that had no place in a
  // column.
  EXPECT_EQ(stored->data, R"({"matchId":123,"localPlayerAccountId":42,"storedAt":1.5,"status":"played",)"
                          R"("gameMode":"4","clusterId":"9","metadataSalt":77})");

  // Beyond the signed range, and a text: neither is an INTEGER.
  ASSERT_EQ(match_record_store(*store_, Json::parse(R"({"matchId":"5","storedAt":18446744073709551615,)"
                                                    R"("gameMode":-3})")),
            true);
  EXPECT_TRUE(columns("5")->stored_at.is_null());
  EXPECT_EQ(columns("5")->game_mode, store::Value(-3));
  ASSERT_EQ(match_record_store(*store_, Json::parse(R"({"matchId":"6","storedAt":"1000"})")), true);
  EXPECT_TRUE(columns("6")->stored_at.is_null());
}

// The second store is a replacement, not a merge: a value the new record lacks must not survive
// from the old row, neither in its column nor in `data`.
TEST_F(RecordStoreTest, AStoreAgainReplacesEveryColumnWithNullWhereAKeyVanished) {
  ASSERT_EQ(match_record_store(*store_, Json::parse(R"({"matchId":"8","localPlayerAccountId":"1","storedAt":10,)"
                                                    R"("status":"played","gameMode":1,"clusterId":"2",)"
                                                    R"("metadataSalt":"3"})")),
            true);
  ASSERT_EQ(match_record_store(*store_, Json::parse(R"({"matchId":"8","status":"available"})")), true);
  EXPECT_EQ(row_count(), 1);
  auto stored = columns("8");
  EXPECT_TRUE(stored->account.is_null());
  EXPECT_TRUE(stored->stored_at.is_null());
  EXPECT_EQ(stored->status, store::Value("available"));
  EXPECT_TRUE(stored->game_mode.is_null());
  EXPECT_TRUE(stored->cluster.is_null());
  EXPECT_TRUE(stored->salt.is_null());
  EXPECT_EQ(stored->data, R"({"matchId":"8","status":"available"})");
}

// Loading asks only for valid JSON, so an array is returned as it is, while existence asks only
// for the row, so "2" exists although it cannot be loaded.
TEST_F(RecordStoreTest, LoadAndExistsReadAnUnreadableRowAsNone) {
  insert_raw("1", R"([1,2])");
  insert_raw("2", "not json");
  EXPECT_EQ(match_record_load(*store_, "1"), Json::parse("[1,2]"));
  EXPECT_EQ(match_record_load(*store_, "2"), std::nullopt);
  EXPECT_EQ(match_record_load(*store_, "3"), std::nullopt);
  EXPECT_TRUE(match_record_exists(*store_, "2"));
  EXPECT_FALSE(match_record_exists(*store_, "3"));
  // Without the table every statement fails. The two readers turn that into false and none, the
  // same answers as for a missing row; only the store passes the error on.
  ASSERT_TRUE(store_->exec("DROP TABLE match_history"));
  EXPECT_FALSE(match_record_exists(*store_, "1"));
  EXPECT_EQ(match_record_load(*store_, "1"), std::nullopt);
  auto failed = match_record_store(*store_, Json::parse(R"({"matchId":"1"})"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "no such table: match_history");
}

}  // namespace
}  // namespace qm::matches::testing
