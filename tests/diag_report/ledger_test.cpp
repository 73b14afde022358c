/*
 * Tests the ledger of lifecycle stages in the events table, and the crash report that copies part
 * of it. ledger_record writes a row and a log line, ledger_query_since returns rows as JSON with
 * the newest first, ledger_prune bounds the table and ledger_repeat_check warns of stages rerun in
 * several sessions. Tests of the last two plant their rows by SQL, since they need chosen times
 * and sessions. The crash report tests reuse the same fixture and add a lost run's marker and the
 * telemetry queue.
 */
#include "diag_report/crash_report.h"
#include "diag_report/ledger.h"
#include "diag/session_identity.h"
#include "diag/session_marker.h"
#include "diag/diag_test_support.h"
#include "store/app_store.h"
#include "diag/telemetry_test_support.h"

namespace qm::diag {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;

constexpr std::int64_t kHourMs = 3'600'000;

class Ledger : public ::testing::Test {
 protected:
  void SetUp() override {
    store = store::app_store_open_at(data.root() / "app.db");
    set_session_identity("1111111111111111-2222222222222222", clock.clock.unix_ms(), false);
  }
  // By default the row is a success without detail; passing nullopt for ok leaves the outcome
  // unknown.
  void insert(std::int64_t ts, const std::string& session, const std::string& kind, std::optional<std::string> id,
              const std::string& stage, std::optional<bool> ok = true, std::optional<std::string> detail = {}) {
    ASSERT_TRUE(store->exec("INSERT INTO events (ts, session_id, subject_kind, subject_id, stage, ok, detail) "
                            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                            {ts, session, kind, id, stage, ok, detail}));
  }
  // Counts by SQL rather than through ledger_query_since, whose limit could hide rows.
  std::int64_t rows() { return store->query("SELECT COUNT(*) FROM events").value()[0][0].integer().value(); }
  std::int64_t now() { return static_cast<std::int64_t>(clock.clock.unix_ms()); }

  test::ScopedDataDir data;
  test::ScopedClock clock;
  test::ScopedPipeline pipeline;
  std::shared_ptr<store::AppStore> store;
};

TEST_F(Ledger, RecordsRowsAndLogsEachStage) {
  set_session_identity("", clock.clock.unix_ms(), false);  // before the set-up has given one
  ledger_record(store.get(), "app", std::nullopt, "session_start", true, Json{{"version", "1.0.4"}});
  ledger_record(store.get(), "match", "42", "details_uploaded", false);
  ledger_record(nullptr, "update", "1.0.5", "applied", true);  // no store: only the log line

  auto all = ledger_query_since(*store, 0, 10);
  // Three calls but two rows, as the one without a store wrote none.
  ASSERT_EQ(all.size(), 2u);
  // An empty session identity is stored as "unknown", not as empty text.
  EXPECT_EQ(all[1]["sessionId"], "unknown");
  EXPECT_TRUE(all[1]["subjectId"].is_null());
  EXPECT_EQ(all[1]["detail"], R"({"version":"1.0.4"})");  // the stored text, not parsed
  EXPECT_EQ(all[0]["subjectId"], "42");
  EXPECT_EQ(all[0]["ok"], false);

  auto app = pipeline.capture->with_message("app.stage");
  ASSERT_EQ(app.size(), 1u);
  EXPECT_EQ(app[0].level, log::Level::Info);
  // A missing subject id is null in the row but a dash in the log line.
  EXPECT_EQ(app[0].field("id"), "-");
  EXPECT_EQ(app[0].target, QM_TARGET("diag::ledger"));
  auto match = pipeline.capture->with_message("match.stage");
  ASSERT_EQ(match.size(), 1u);
  // A failed stage is logged as a warning, a successful one at info.
  EXPECT_EQ(match[0].level, log::Level::Warn);
  EXPECT_EQ(match[0].field("detail"), "");
  EXPECT_EQ(pipeline.capture->count("update.stage"), 1u);

  // With no outcome stored, the JSON has null, which differs from the false of a failure. The
  // limit of 1 returns just this newest row.
  insert(now(), "s", "match", "7", "odd", std::nullopt);
  EXPECT_TRUE(ledger_query_since(*store, static_cast<std::uint64_t>(now()), 1)[0]["ok"].is_null());
}

TEST_F(Ledger, PruneKeepsFourteenDaysAndFiveThousandRows) {
  // On an empty table there is nothing to remove, and then no line is logged either.
  ledger_prune(*store);
  EXPECT_EQ(pipeline.capture->count("pruned lifecycle ledger"), 0u);
  // One transaction spares a commit for each of the 6001 rows. TRY hands a failed insert back as
  // the lambda's result, so the assertion sees it.
  ASSERT_TRUE(store->transaction([&](store::Connection& db) -> Result<int> {
    // The rows are 1 ms apart and span six seconds, so the age limit touches none of them and the
    // row limit alone decides.
    for (int i = 0; i < 6000; ++i)
      TRY(db.exec("INSERT INTO events (ts, session_id, subject_kind, stage, ok) VALUES (?1, 's', 'app', 'x', 1)",
                  {now() - i}));
    // One day past the fourteen that are kept.
    TRY(db.exec("INSERT INTO events (ts, session_id, subject_kind, stage, ok) VALUES (?1, 's', 'app', 'old', 1)",
                {now() - 15 * 24 * kHourMs}));
    return 0;
  }));
  ledger_prune(*store);
  EXPECT_EQ(rows(), 5000);
  auto pruned = pipeline.capture->with_message("pruned lifecycle ledger");
  ASSERT_EQ(pruned.size(), 1u);
  // 6001 rows go in and 5000 stay: the old row and 1000 beyond the row limit are removed.
  EXPECT_EQ(pruned[0].field("removed"), "1001");
  EXPECT_EQ(pruned[0].level, log::Level::Debug);
}

TEST_F(Ledger, RepeatCheckFindsStagesRerunAcrossSessions) {
  // Session 0 is five hours back and session 4 one hour, so the five repairs of match 99 are all
  // recent and should give the one warning.
  for (int s = 0; s < 5; ++s) {
    insert(now() - (5 - s) * kHourMs, "session-" + std::to_string(s), "match", "99", "repair");
    // A start has no subject id and naturally recurs in each session, so it must not be reported.
    insert(now() - (5 - s) * kHourMs, "session-" + std::to_string(s), "app", std::nullopt, "session_start");
    insert(now() - 60 * kHourMs, "session-" + std::to_string(s), "match", "100", "repair");  // 49+ hours ago
  }
  // Recent, but seen in a single session, which is no repeat.
  insert(now(), "session-0", "match", "98", "repair");
  ledger_repeat_check(*store);
  auto warnings = pipeline.capture->events;
  std::vector<test::Captured> repeats;
  // The capture holds other log lines too, so the repeat warnings are picked out by their prefix.
  for (const auto& e : warnings)
    if (e.message.starts_with("ledger.repeat")) repeats.push_back(e);
  ASSERT_EQ(repeats.size(), 1u);
  EXPECT_EQ(repeats[0].message,
            "ledger.repeat: this stage has re-run for the same object across 5 sessions; it is probably a repair "
            "that can never satisfy its own exit condition");
  EXPECT_EQ(repeats[0].field("id"), "99");
  EXPECT_EQ(repeats[0].field("sessions"), "5");
}

// Takes the store, clock and insert of the ledger fixture, as the report reads the rows those
// tests plant.
class CrashReport : public Ledger {
 protected:
  void SetUp() override {
    // Must be called here, since this override replaces the base set-up that opens the store.
    Ledger::SetUp();
    test::drain_telemetry();
  }
  // Leaves the marker of a lost run and lets the start-up check find it.
  void lost_run(const std::string& session_id) {
    PrevSession lost{session_id, 1, "1.0.3", "rarivuzaz", 1000, 96'700, true, false, false};
    test::write_file(data.logs() / "session.active", prev_session_serialize(lost));
    // The check turns the marker file into the remembered previous session, so the file has to
    // exist before this call.
    session_previous_check();
    ASSERT_TRUE(previous_session_get());
  }
};

TEST_F(CrashReport, FolderNamesTakeOnlyHexDigits) {
  // Eight hex digits at most are taken. "ABCDEF" is shorter and still accepted, whereas the empty
  // id and the path fall back to crash-unknown.
  struct Case {
    const char* id;
    const char* folder;
  } cases[] = {{"0123abcd45678901-aa", "crash-0123abcd"}, {"unknown", "crash-unknown"}, {"ABCDEF", "crash-ABCDEF"},
               {"../../../tmp/x", "crash-unknown"},     {"", "crash-unknown"},           {"0123abc/", "crash-unknown"}};
  for (const Case& c : cases) EXPECT_EQ(crash_folder_name(c.id), c.folder) << c.id;
}

TEST_F(CrashReport, SavesTheEvidenceOfTheLostRun) {
  std::string lost = "a1b2c3d4e5f60718-0000000000000009";
  test::write_file(data.logs() / "rarivuzaz-20260101-000000-a1b2c3d4.log", "the lost run's log\n");
  test::write_file(data.logs() / "rarivuzaz-20260102-000000-ffffffff.log", "another run\n");
  test::write_file(data.logs() / "flight-20260101-000001-error.jsonl", "older\n");
  // Later than the other flight file both by name and by order of writing; it is the one the
  // report keeps.
  test::write_file(data.logs() / "flight-20260101-000002-stall.jsonl", "newest\n");
  // Of these four rows two reach ledger.json: one is too old and one belongs to another session.
  insert(now() - kHourMs, lost, "app", std::nullopt, "session_start");
  insert(now() - 2 * kHourMs, lost, "match", "5", "stored");
  insert(now() - 8 * 24 * kHourMs, lost, "match", "5", "too_old");
  insert(now(), "someone-else", "app", std::nullopt, "session_start");
  lost_run(lost);

  previous_session_crash_report(store.get());
  fs::path folder = data.logs() / "crash-a1b2c3d4";
  EXPECT_EQ(test::names_in(folder), (std::vector<std::string>{"flight-20260101-000002-stall.jsonl", "ledger.json",
                                                              "rarivuzaz-20260101-000000-a1b2c3d4.log",
                                                              "session.json"}));
  EXPECT_EQ(test::read_file(folder / "session.json"),
            "{\n  \"sessionId\": \"a1b2c3d4e5f60718-0000000000000009\",\n  \"pid\": 1,\n  \"appVersion\": \"1.0.3\",\n"
            "  \"product\": \"rarivuzaz\",\n  \"startedAtMs\": 1000,\n  \"lastSeenMs\": 96700,\n  \"firstRun\": true,\n"
            "  \"debugBuild\": false,\n  \"ingestBuild\": false\n}");
  auto ledger = json_parse(test::read_file(folder / "ledger.json"));
  ASSERT_TRUE(ledger);
  // The newest comes first, so the start of one hour ago precedes the match row of two hours ago.
  ASSERT_EQ(ledger->size(), 2u);
  EXPECT_EQ((*ledger)[0]["stage"], "session_start");
  EXPECT_EQ((*ledger)[1]["stage"], "stored");

  auto warned = pipeline.capture->with_message("saved a crash report for the previous session");
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].field("prev_session"), lost);
  EXPECT_EQ(warned[0].target, QM_TARGET("diag::bundle"));
  auto record = test::telemetry_queue().try_recv();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->source, telemetry::TelemetrySource::Crash);
  EXPECT_EQ(record->module, "startup");
  // 96,700 less 1,000 ms is 95.7 s, with the fraction cut off rather than rounded.
  EXPECT_EQ(record->message, "previous session ended without a clean shutdown (survived ~95s, first_run=true)");
}

TEST_F(CrashReport, KeepsFiveFoldersAndNeedsNoStore) {
  for (int i = 0; i < 5; ++i) {
    fs::path old = data.logs() / fmt::format("crash-0000000{}", i);
    fs::create_directories(old);
    // The times are set by hand, as folders made in one loop would be nearly the same age and
    // leave the oldest unclear.
    fs::last_write_time(old, fs::file_time_type::clock::now() - hours(10 - i));
  }
  lost_run("unknown");
  // Without a store the report is still saved, only without ledger.json.
  previous_session_crash_report(nullptr);
  auto folders = test::names_in(data.logs(), "crash-");
  EXPECT_EQ(folders, (std::vector<std::string>{"crash-00000001", "crash-00000002", "crash-00000003", "crash-00000004",
                                               "crash-unknown"}));
  EXPECT_FALSE(fs::exists(data.logs() / "crash-unknown" / "ledger.json"));
}

TEST_F(CrashReport, NothingWithoutAnUncleanEndOrAFolder) {
  previous_session_crash_report(store.get());
  EXPECT_TRUE(test::names_in(data.logs(), "crash-").empty());

  lost_run("abcdef0123456789-0");
  fs::remove_all(data.logs());
  test::write_file(data.logs(), "not a folder");
  // The lost run is known by now, but its folder cannot be created under a plain file, so nothing
  // is announced.
  previous_session_crash_report(store.get());
  EXPECT_EQ(pipeline.capture->count("saved a crash report for the previous session"), 0u);
  EXPECT_FALSE(test::telemetry_queue().try_recv());
}

}  // namespace
}  // namespace qm::diag
