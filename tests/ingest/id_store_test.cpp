// The two id lists written into app.db in batches: the rows they leave are
// the rows of the one transaction that clears the account's old rows and
// inserts the list, and a batch that fails loses no row that was there.
#include <map>

#include "ingest/id_lists.h"
#include "ingest_fixture.h"
#include "store/db.h"

namespace qm::ingest::testing {
namespace {

constexpr std::int64_t kGrace = 600'000;

// Every row of both tables, in one order.
std::string dump(const std::function<Result<std::vector<store::Row>>(std::string_view)>& query) {
  std::string out;
  for (std::string_view table : {"ingest_backend_ids", "ingest_community_ids"}) {
    const std::string sql =
        fmt::format("SELECT account_id, match_id, synced_at FROM {} ORDER BY account_id, match_id", table);
    auto rows = query(sql);
    if (!rows) return "<error: " + rows.error() + ">";
    for (const auto& row : *rows)
      out += fmt::format("{} {} {} {}\n", table, *row[0].text(), *row[1].text(), row[2].integer().value_or(-1));
  }
  return out;
}

class IdStoreTest : public IngestTest {
 protected:
  // Old and young rows of the account, listed and not, and another
  // account's, in both tables of the store and of the reference.
  void seed(store::Connection& reference) {
    const std::int64_t old = now_ms() - kGrace - 1, young = now_ms() - kGrace + 1, edge = now_ms() - kGrace;
    for (std::string_view table : {"ingest_backend_ids", "ingest_community_ids"}) {
      const std::string insert = fmt::format("INSERT INTO {} VALUES (?1, ?2, ?3)", table);
      for (int i = 0; i < 3000; ++i) {
        const std::int64_t at = i % 3 == 0 ? old : i % 3 == 1 ? young : edge;
        const store::Params row{std::to_string(10'000 + i * 2), i % 10 == 0 ? "999" : "123", at};
        ASSERT_TRUE(store_->exec(insert, row));
        ASSERT_TRUE(reference.exec(insert, row));
      }
    }
  }
  // Listed: every fourth seeded id and 1500 new ones.
  static std::vector<MatchId> listed() {
    std::vector<MatchId> ids;
    for (int i = 0; i < 3000; i += 4) ids.push_back(10'000 + i * 2);
    for (int i = 0; i < 1500; ++i) ids.push_back(20'000 + i);
    sort_ids_descending(ids);
    return ids;
  }
  // The list as one transaction writes it: the account's old rows (every
  // row of the public list) go, then each id is inserted unless present.
  static std::uint32_t store_in_one(store::Connection& db, std::string_view table, const std::vector<MatchId>& ids,
                                    std::int64_t now, bool keeps_young) {
    std::uint32_t added = 0;
    EXPECT_TRUE(db.exec("BEGIN"));
    for (MatchId id : ids)
      added += db.query(fmt::format("SELECT 1 FROM {} WHERE account_id = '123' AND match_id = ?1", table),
                        {std::to_string(id)})
                   ->empty();
    if (keeps_young)
      EXPECT_TRUE(db.exec(fmt::format("DELETE FROM {} WHERE account_id = '123' AND synced_at <= ?1", table),
                          {now - kGrace}));
    else EXPECT_TRUE(db.exec(fmt::format("DELETE FROM {} WHERE account_id = '123'", table)));
    for (MatchId id : ids)
      EXPECT_TRUE(db.exec(fmt::format("INSERT INTO {} VALUES (?1, '123', ?2) ON CONFLICT DO NOTHING", table),
                          {std::to_string(id), now}));
    EXPECT_TRUE(db.exec("COMMIT"));
    return added;
  }
  std::map<std::string, std::int64_t> account_rows() {
    std::map<std::string, std::int64_t> rows;
    auto read = store_->query("SELECT match_id, synced_at FROM ingest_backend_ids WHERE account_id = '123'");
    EXPECT_TRUE(read);
    if (read)
      for (const auto& row : *read) rows[*row[0].text()] = row[1].integer().value_or(-1);
    return rows;
  }
  std::string stored() {
    return dump([&](std::string_view sql) { return store_->query(sql); });
  }
};

TEST_F(IdStoreTest, BatchesLeaveTheRowsOfOneTransaction) {
  auto reference = store::Connection::open_memory();
  ASSERT_TRUE(reference && store::app_db_create_schema(*reference));
  seed(*reference);
  const std::vector<MatchId> ids = listed();
  const std::int64_t now = now_ms();
  EXPECT_EQ(backend_ids_store(*store_, kAccount, ids, now),
            store_in_one(*reference, "ingest_backend_ids", ids, now, true));
  EXPECT_EQ(community_ids_store(*store_, kAccount, ids, now),
            store_in_one(*reference, "ingest_community_ids", ids, now, false));
  EXPECT_EQ(stored(), dump([&](std::string_view sql) { return reference->query(sql); }));
}

TEST_F(IdStoreTest, ABatchThatFailsLosesNoRowAndStoresNothingFromItOn) {
  auto reference = store::Connection::open_memory();
  ASSERT_TRUE(reference && store::app_db_create_schema(*reference));
  seed(*reference);
  const std::map<std::string, std::int64_t> before = account_rows();
  const std::vector<MatchId> ids = listed();
  // SQLite ends the transaction of the batch that meets this id, as it may
  // on a full disk.
  const MatchId failing = ids[1500];
  ASSERT_TRUE(store_->exec(fmt::format("CREATE TEMP TRIGGER fail_one BEFORE INSERT ON ingest_backend_ids "
                                       "WHEN NEW.match_id = '{}' BEGIN SELECT RAISE(ROLLBACK, 'disk full'); END",
                                       failing)));
  const std::int64_t now = now_ms();
  EXPECT_EQ(backend_ids_store(*store_, kAccount, ids, now), 0u);

  // Every row there was is still there; what changed are listed ids of the
  // batches before the failing one (the list runs largest first).
  const std::map<std::string, std::int64_t> after = account_rows();
  auto written_before_failure = [&](const std::string& id) {
    const MatchId value = std::stoull(id);
    return value > failing && std::find(ids.begin(), ids.end(), value) != ids.end();
  };
  for (const auto& [id, synced_at] : before) {
    ASSERT_TRUE(after.contains(id)) << id;
    if (after.at(id) != synced_at) {
      EXPECT_TRUE(written_before_failure(id) && after.at(id) == now) << id;
    }
  }
  std::size_t added = 0;
  for (const auto& [id, synced_at] : after)
    if (!before.contains(id)) {
      EXPECT_TRUE(written_before_failure(id)) << id;
      ++added;
    }
  EXPECT_GT(added, 0u);

  // The next write, once the store takes rows again, ends where one
  // transaction over the same rows ends.
  ASSERT_TRUE(store_->exec("DROP TRIGGER temp.fail_one"));
  auto failed_state = store::Connection::open_memory();
  ASSERT_TRUE(failed_state && store::app_db_create_schema(*failed_state));
  for (std::string_view table : {"ingest_backend_ids", "ingest_community_ids"}) {
    auto rows = store_->query(fmt::format("SELECT match_id, account_id, synced_at FROM {}", table));
    ASSERT_TRUE(rows);
    for (const auto& row : *rows)
      ASSERT_TRUE(failed_state->exec(fmt::format("INSERT INTO {} VALUES (?1, ?2, ?3)", table),
                                     {*row[0].text(), *row[1].text(), row[2].integer().value_or(0)}));
  }
  EXPECT_EQ(backend_ids_store(*store_, kAccount, ids, now + 1),
            store_in_one(*failed_state, "ingest_backend_ids", ids, now + 1, true));
  EXPECT_EQ(stored(), dump([&](std::string_view sql) { return failed_state->query(sql); }));
}

}  // namespace
}  // namespace qm::ingest::testing
