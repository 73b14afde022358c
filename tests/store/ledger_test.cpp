/*
 * Checks the lifecycle ledger, a table of stage events that is also mirrored to the log. Recording
 * writes a row and a log line, and the query hands rows back newest first as JSON. Pruning and the
 * repeat check work on rows already stored, so their tests fill the table by SQL with chosen times
 * and sessions and then read the captured log lines. The fixture supplies the data folder, clock,
 * session identity and log capture that these calls share.
 */
#include "store/ledger.h"
#include "diag/session_identity.h"
#include "diag/session_marker.h"
#include "diag/diag_test_support.h"
#include "store/app_store.h"

namespace qm::store {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;

// The ts column holds Unix milliseconds, so ages in the tests are multiples of this.
constexpr std::int64_t kHourMs = 3'600'000;

// The store is declared last and so released first, while the data folder, clock and log capture
// still exist.
class Ledger : public ::testing::Test {
 protected:
  void SetUp() override {
    store = app_store_open_at(data.root() / "app.db");
    diag::set_session_identity("1111111111111111-2222222222222222", clock.clock.unix_ms(), false);
  }
  // Writes past ledger_record, which takes neither a time nor a session, so a test can place an
  // event in an earlier session. An absent id, ok or detail is stored as NULL. A failed ASSERT
  // here marks the test as failed but returns from this helper alone.
  void insert(std::int64_t ts, const std::string& session, const std::string& kind, std::optional<std::string> id,
              const std::string& stage, std::optional<bool> ok = true, std::optional<std::string> detail = {}) {
    ASSERT_TRUE(store->exec("INSERT INTO events (ts, session_id, subject_kind, subject_id, stage, ok, detail) "
                            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                            {ts, session, kind, id, stage, ok, detail}));
  }
  std::int64_t rows() { return store->query("SELECT COUNT(*) FROM events").value()[0][0].integer().value(); }
  std::int64_t now() { return static_cast<std::int64_t>(clock.clock.unix_ms()); }

  diag::test::ScopedDataDir data;
  diag::test::ScopedClock clock;
  diag::test::ScopedPipeline pipeline;
  std::shared_ptr<AppStore> store;
};

TEST_F(Ledger, RecordsRowsAndLogsEachStage) {
  diag::set_session_identity("", clock.clock.unix_ms(), false);  // before the set-up has given one
  ledger_record(store.get(), "app", std::nullopt, "session_start", true, Json{{"version", "1.0.4"}});
  ledger_record(store.get(), "match", "42", "details_uploaded", false);
  ledger_record(nullptr, "update", "1.0.5", "applied", true);  // no store: only the log line

  // Three calls give two rows, since the one without a store has nowhere to write. Newest comes
  // first, so the session_start event is at index 1.
  auto all = ledger_query_since(*store, 0, 10);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1]["sessionId"], "unknown");
  EXPECT_TRUE(all[1]["subjectId"].is_null());
  EXPECT_EQ(all[1]["detail"], R"({"version":"1.0.4"})");  // the stored text, not parsed
  EXPECT_EQ(all[0]["subjectId"], "42");
  EXPECT_EQ(all[0]["ok"], false);

  // The message is the subject kind followed by ".stage". ok selects the level, Info for true and
  // Warn for false, and a missing id is logged as "-" although the table keeps NULL.
  auto app = pipeline.capture->with_message("app.stage");
  ASSERT_EQ(app.size(), 1u);
  EXPECT_EQ(app[0].level, log::Level::Info);
  EXPECT_EQ(app[0].field("id"), "-");
  EXPECT_EQ(app[0].target, QM_TARGET("diag::ledger"));
  auto match = pipeline.capture->with_message("match.stage");
  ASSERT_EQ(match.size(), 1u);
  EXPECT_EQ(match[0].level, log::Level::Warn);
  EXPECT_EQ(match[0].field("detail"), "");
  EXPECT_EQ(pipeline.capture->count("update.stage"), 1u);

  // A row with no outcome must come back as null and not as false, which would read as a failure.
  insert(now(), "s", "match", "7", "odd", std::nullopt);
  EXPECT_TRUE(ledger_query_since(*store, static_cast<std::uint64_t>(now()), 1)[0]["ok"].is_null());
}

TEST_F(Ledger, PruneKeepsFourteenDaysAndFiveThousandRows) {
  // With nothing to remove, the prune stays silent.
  ledger_prune(*store);
  EXPECT_EQ(pipeline.capture->count("pruned lifecycle ledger"), 0u);
  // One transaction around the 6,001 inserts avoids a separate commit for each row.
  ASSERT_TRUE(store->transaction([&](Connection& db) -> Result<int> {
    for (int i = 0; i < 6000; ++i)
      TRY(db.exec("INSERT INTO events (ts, session_id, subject_kind, stage, ok) VALUES (?1, 's', 'app', 'x', 1)",
                  {now() - i}));
    TRY(db.exec("INSERT INTO events (ts, session_id, subject_kind, stage, ok) VALUES (?1, 's', 'app', 'old', 1)",
                {now() - 15 * 24 * kHourMs}));
    return 0;
  }));
  ledger_prune(*store);
  EXPECT_EQ(rows(), 5000);
  auto pruned = pipeline.capture->with_message("pruned lifecycle ledger");
  ASSERT_EQ(pruned.size(), 1u);
  // 6,000 recent rows plus the one 15 days old, less the 5,000 kept, makes 1,001, reported in a
  // single line.
  EXPECT_EQ(pruned[0].field("removed"), "1001");
  EXPECT_EQ(pruned[0].level, log::Level::Debug);
}

TEST_F(Ledger, RepeatCheckFindsStagesRerunAcrossSessions) {
  // Match 99 is repaired in five sessions, 5 hours to 1 hour ago, and is the one case to report.
  // The app event recurs just as often but has no subject id, match 100 has five sessions too but
  // lies 60 hours back, and match 98 appears in one session.
  for (int s = 0; s < 5; ++s) {
    insert(now() - (5 - s) * kHourMs, "session-" + std::to_string(s), "match", "99", "repair");
    insert(now() - (5 - s) * kHourMs, "session-" + std::to_string(s), "app", std::nullopt, "session_start");
    insert(now() - 60 * kHourMs, "session-" + std::to_string(s), "match", "100", "repair");  // 49+ hours ago
  }
  insert(now(), "session-0", "match", "98", "repair");
  ledger_repeat_check(*store);
  auto warnings = pipeline.capture->events;
  std::vector<diag::test::Captured> repeats;
  // Other log lines may have been captured too, so they are filtered by prefix before counting.
  for (const auto& e : warnings)
    if (e.message.starts_with("ledger.repeat")) repeats.push_back(e);
  ASSERT_EQ(repeats.size(), 1u);
  EXPECT_EQ(repeats[0].message,
            "ledger.repeat: this stage has re-run for the same object across 5 sessions; it is probably a repair "
            "that can never satisfy its own exit condition");
  EXPECT_EQ(repeats[0].field("id"), "99");
  EXPECT_EQ(repeats[0].field("sessions"), "5");
}

}  // namespace
}  // namespace qm::store
