/*
 * Checks the match history queries against an opened store: rows go in through the upsert function
 * or raw SQL and come back through the list, count and JSON readers or plain SELECTs. Raw SQL
 * supplies what the typed row cannot hold, such as text in a number column or an id of 'abc', to
 * show how the readers treat it. The last two tests turn to the connection beneath the queries,
 * with its statement cache and transactions. Each test gets its own fixture object, which opens
 * the store before the body runs.
 */
#include "store/app_store.h"
#include "store/history_queries.h"
#include "store_fixture.h"

namespace qm::store::testing {
namespace {

class HistoryTest : public StoreTest {
 protected:
  // Gives rows that differ just in id, account and source, so whole rows can be compared with ==.
  // low_pri starts as true to let a later write of false show up as a change.
  static InGameHistoryRow row(std::uint64_t match_id, std::uint32_t account = 7, const char* source = "scan") {
    InGameHistoryRow r;
    r.match_id = match_id;
    r.account_id = account;
    r.source = source;
    r.hero_id = 12;
    r.match_result = 1;
    r.player_team = 0;
    r.start_time = 1'700'000'000;
    r.kills = 3;
    r.low_pri = true;
    return r;
  }

  // The column name is formatted into the SQL because a placeholder can stand for a value but not
  // for an identifier, so callers pass literals. A failed query and a missing row both give
  // nullopt.
  std::optional<std::int64_t> column(std::string_view name, std::string_view match_id) {
    auto rows = store_->query(fmt::format("SELECT {} FROM in_game_history WHERE match_id = ?1", name), {match_id});
    if (!rows || rows->empty()) return std::nullopt;
    return (*rows)[0][0].integer();
  }

  // Initialised after the StoreTest base is built, since open() belongs to it, and released before
  // the base is torn down.
  std::shared_ptr<AppStore> store_ = open();
};

TEST_F(HistoryTest, UpsertCountsNewRowsAndKeepsFirstSightings) {
  EXPECT_EQ(in_game_history_upsert_rows(*store_, {}), 0u);
  EXPECT_EQ(in_game_history_upsert_rows(*store_, {row(100, 7, "played")}), 1u);
  auto first_seen = column("first_seen_at", "100");
  ASSERT_TRUE(first_seen);

  // Same match id, but another account, source and kill count: the conflict overwrites kills and
  // low_pri, while account_id, source and first_seen_at stay as first written.
  InGameHistoryRow again = row(100, 8, "scan");
  again.kills = 9;
  again.low_pri = false;
  // Row 100 is updated but not counted, because the result is the number of new rows.
  EXPECT_EQ(in_game_history_upsert_rows(*store_, {again, row(0), row(101)}), 1u);  // 0 is skipped, 101 is new

  EXPECT_EQ(column("kills", "100"), 9);
  EXPECT_EQ(column("low_pri", "100"), 0);
  EXPECT_EQ(column("first_seen_at", "100"), first_seen);
  auto kept = store_->query("SELECT account_id, source FROM in_game_history WHERE match_id = '100'").value();
  EXPECT_EQ(*kept[0][0].text(), "7");
  EXPECT_EQ(*kept[0][1].text(), "played");
  EXPECT_EQ(store_->query("SELECT COUNT(*) FROM in_game_history WHERE match_id = '0'").value()[0][0].integer(), 0);

  // A scan row keeps "scan" when the match end writes it as played.
  EXPECT_EQ(in_game_history_upsert_rows(*store_, {row(101, 7, "played")}), 0u);
  EXPECT_EQ(*store_->query("SELECT source FROM in_game_history WHERE match_id = '101'").value()[0][0].text(), "scan");
  // Rows 100 and 101 both belong to account 7; the rewrite of 100 under account 8 did not move it.
  EXPECT_EQ(in_game_history_count(*store_, 7), 2u);
  EXPECT_EQ(in_game_history_count(*store_, 8), 0u);
}

TEST_F(HistoryTest, IdListsAreNumericDescendingAndSkipBadText) {
  // Text order would put "9" before "10", so these ids tell a numeric sort from a textual one. The
  // largest is the top of the unsigned 64-bit range and does not fit SQLite's signed integers. Row
  // 5 counts as new but belongs to account 99, so the list for account 7 leaves it out.
  EXPECT_EQ(in_game_history_upsert_rows(*store_, {row(9), row(10), row(18446744073709551615ULL), row(5, 99)}), 4u);
  EXPECT_EQ(in_game_history_match_ids(*store_, 7), (std::vector<std::uint64_t>{18446744073709551615ULL, 10, 9}));
  EXPECT_TRUE(in_game_history_match_ids(*store_, 1).empty());

  // Of these, '+11' still parses, as 11. Letters, a minus sign, an empty text, a blob and a number
  // too large for 64 bits are skipped one by one without failing the list, and '1' belongs to
  // account 8.
  ASSERT_TRUE(store_->exec(
      "INSERT INTO ingest_backend_ids (match_id, account_id, synced_at) VALUES "
      "('9', '7', 1), ('10', '7', 1), ('+11', '7', 1), ('x1', '7', 1), ('-3', '7', 1), ('', '7', 1), "
      "(x'3132', '7', 1), ('99999999999999999999', '7', 1), ('1', '8', 1)"));
  EXPECT_EQ(ingest_backend_ids_list(*store_, 7), (std::vector<std::uint64_t>{11, 10, 9}));
}

// A NULL is a value that could not be read when the row was written: it
// comes back as unknown, never as a number, and goes in as NULL again.
TEST_F(HistoryTest, ListReadsNullsAsUnknownAndSkipsBrokenRows) {
  EXPECT_TRUE(in_game_history_list(*store_, 7).empty());
  ASSERT_EQ(in_game_history_upsert_rows(*store_, {row(9), row(10, 7, "played")}), 2u);
  // Row 20 is readable with unknown fields. Rows 21 to 23 hold a text, 2^32 (one past the 32-bit
  // unsigned range) and a fraction as match_result, and the last two have unusable ids. Those five
  // are dropped, so 20, 10 and 9 remain.
  ASSERT_TRUE(store_->exec(
      "INSERT INTO in_game_history (match_id, account_id, source, first_seen_at, match_result, player_team, kills) VALUES "
      "('20', '7', 'other', 1, NULL, NULL, NULL), "
      "('21', '7', 'scan', 1, 'text', 0, 0), "
      "('22', '7', 'scan', 1, 4294967296, 0, 0), "
      "('23', '7', 'scan', 1, 1.5, 0, 0), "
      "('0', '7', 'scan', 1, 0, 0, 0), "
      "('abc', '7', 'scan', 1, 0, 0, 0)"));
  auto list = in_game_history_list(*store_, 7);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].match_id, 20u);
  EXPECT_EQ(list[0].match_result, std::nullopt);
  EXPECT_EQ(list[0].player_team, std::nullopt);
  EXPECT_EQ(list[0].kills, std::nullopt);
  EXPECT_EQ(list[0].hero_id, std::nullopt);
  // A flag has no unknown state here: low_pri was left out of the INSERT and reads as false. The
  // unlisted source 'other' likewise reads as "scan".
  EXPECT_FALSE(list[0].low_pri);
  EXPECT_EQ(list[0].source, "scan");
  EXPECT_EQ(list[1], row(10, 7, "played"));
  EXPECT_EQ(list[2], row(9));

  InGameHistoryRow unknown = row(30);
  unknown.match_result = std::nullopt;
  unknown.outcome = std::nullopt;
  ASSERT_EQ(in_game_history_upsert_rows(*store_, {unknown}), 1u);
  auto stored = store_->query("SELECT match_result IS NULL, outcome IS NULL, player_team FROM in_game_history "
                              "WHERE match_id = '30'");
  ASSERT_TRUE(stored && stored->size() == 1);
  EXPECT_EQ((*stored)[0][0].integer(), 1);
  EXPECT_EQ((*stored)[0][1].integer(), 1);
  // A real 0 must stay apart from NULL, or an unknown team would read as team 0.
  EXPECT_EQ((*stored)[0][2].integer(), 0);
  EXPECT_EQ(in_game_history_list(*store_, 7)[0], unknown);
}

TEST_F(HistoryTest, JsonRowsSkipUnparsableTextAndReportSqlErrors) {
  ASSERT_TRUE(store_->exec("INSERT INTO match_history (match_id, status, stored_at, data) VALUES "
                           "('1', 'played', 3, '{\"a\":1}'), ('2', 'played', 2, 'not json'), "
                           "('3', 'available', 1, ' [2] ')"));
  // Row 2 falls between the other two by stored_at, so dropping it must neither end the walk nor
  // change the order. Spaces around the JSON in row 3 are accepted.
  auto rows = store_query_json_rows(*store_, "SELECT data FROM match_history ORDER BY stored_at DESC", {});
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, (std::vector<Json>{Json::parse(R"({"a":1})"), Json::parse("[2]")}));

  auto bound = store_query_json_rows(*store_, "SELECT data FROM match_history WHERE status = ?1", {"available"});
  EXPECT_EQ(bound.value(), std::vector<Json>{Json::parse("[2]")});

  auto syntax = store_query_json_rows(*store_, "SELEC data FROM match_history", {});
  ASSERT_FALSE(syntax);
  EXPECT_EQ(syntax.error(), "near \"SELEC\": syntax error");

  // A column that is not text fails the whole call and the error names the type found, whereas
  // text that is not JSON merely loses its row.
  auto not_text = store_query_json_rows(*store_, "SELECT stored_at FROM match_history", {});
  ASSERT_FALSE(not_text);
  EXPECT_NE(not_text.error().find("Integer"), std::string::npos);

  auto wrong_count = store_query_json_rows(*store_, "SELECT data FROM match_history WHERE status = ?1", {});
  EXPECT_FALSE(wrong_count);
  // A second statement makes the call fail, and the count below shows that the DELETE did not run.
  auto two = store_query_json_rows(*store_, "SELECT data FROM match_history; DELETE FROM match_history", {});
  EXPECT_FALSE(two);
  EXPECT_EQ(store_->query("SELECT COUNT(*) FROM match_history").value()[0][0].integer(), 3);
}

TEST_F(HistoryTest, CountsByFixedFilter) {
  ASSERT_TRUE(store_->exec(
      "INSERT INTO match_history (match_id, status, data) VALUES "
      "('1', 'played', '{}'), ('2', 'played', '{\"needsHistoryOpen\":true}'), ('3', 'deadlock_ingested', '{}'), "
      "('4', 'available', '{}'), ('5', 'unavailable', '{}')"));
  ASSERT_TRUE(store_->exec("INSERT INTO ingest_backend_ids (match_id, account_id, synced_at) VALUES ('3', '7', 1)"));
  // The filters are not separate shares of the table: All counts the five rows, and Played counts
  // both 'played' rows, including the one whose data carries needsHistoryOpen.
  const std::pair<MatchHistoryFilter, std::int64_t> cases[] = {
      {MatchHistoryFilter::All, 5},       {MatchHistoryFilter::Played, 2},  {MatchHistoryFilter::DeadlockIngested, 1},
      {MatchHistoryFilter::Available, 1}, {MatchHistoryFilter::Pending, 1},
  };
  for (const auto& [filter, count] : cases) EXPECT_EQ(match_history_count_where(*store_, filter), count);
  // The overload taking a Connection lets several counts share one hold of the connection: 2
  // played plus 1 available gives 3.
  std::int64_t both = store_->with_connection([](Connection& db) {
    return match_history_count_where(db, MatchHistoryFilter::Played) +
           match_history_count_where(db, MatchHistoryFilter::Available);
  });
  EXPECT_EQ(both, 3);
}

TEST_F(HistoryTest, StatementCacheSurvivesNestingAndEviction) {
  ASSERT_TRUE(settings_set(*store_, "a", "1"));
  // The same cached text used again from inside its own row callback.
  int inner_rows = 0;
  // Were the outer and inner query to share one prepared statement, the inner run would reset the
  // outer cursor in the middle of its walk. Returning true asks for the next row.
  ASSERT_TRUE(store_->query_each("SELECT value FROM settings WHERE key = ?1", {"a"}, [&](const Row&) {
    inner_rows += static_cast<int>(store_->query("SELECT value FROM settings WHERE key = ?1", {"a"})->size());
    return true;
  }));
  EXPECT_EQ(inner_rows, 1);
  // Each number makes a different SQL text, so twice the capacity forces older statements out;
  // settings_get must then still work.
  for (std::size_t i = 0; i < Connection::kStatementCacheCapacity * 2; ++i)
    ASSERT_TRUE(store_->query(fmt::format("SELECT {} FROM settings", i)));
  EXPECT_EQ(settings_get(*store_, "a"), "1");
}

TEST_F(HistoryTest, TransactionsCommitOrRollBackWhole) {
  // The INSERT itself succeeds; returning Err is what undoes it, and the caller gets that same
  // error text.
  auto failed = store_->transaction([](Connection& db) -> Result<int> {
    TRY(db.exec("INSERT INTO settings (key, value) VALUES ('t1', '1')"));
    return Err("changed my mind");
  });
  EXPECT_EQ(failed.error(), "changed my mind");
  EXPECT_EQ(settings_get(*store_, "t1"), std::nullopt);
  auto done = store_->transaction([](Connection& db) -> Result<std::int64_t> {
    // exec yields the number of rows changed, here 2, and the transaction passes it on once
    // committed.
    return TRY(db.exec("INSERT INTO settings (key, value) VALUES ('t1', '1'), ('t2', '2')"));
  });
  EXPECT_EQ(done.value(), 2);
  EXPECT_EQ(settings_get(*store_, "t2"), "2");
}

}  // namespace
}  // namespace qm::store::testing
