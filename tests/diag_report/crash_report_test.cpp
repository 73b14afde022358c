/*
 * Checks how the traces of a run that did not end cleanly are gathered into a crash folder under
 * the logs folder. A test first plants log files, flight files and events rows, then lost_run
 * writes a marker and has the start-up check load it. previous_session_crash_report comes last,
 * because it works from the session that check found. The outcome is read in three places: the
 * saved files, the captured log and the telemetry queue.
 */
#include "diag_report/crash_report.h"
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

// A lost run's evidence is read from app.db's events table and the logs
// folder of a data folder of its own.
class CrashReport : public ::testing::Test {
 protected:
  void SetUp() override {
    store = store::app_store_open_at(data.root() / "app.db");
    // The running session gets an id unlike those of the lost runs, so its rows and files cannot
    // be mistaken for theirs.
    set_session_identity("1111111111111111-2222222222222222", clock.clock.unix_ms(), false);
    // Empties the queue, so that a record received later was sent by the test itself.
    test::drain_telemetry();
  }
  // Writes the row by SQL, which lets a test choose any time and session; ok is fixed at 1.
  void insert(std::int64_t ts, const std::string& session, const std::string& kind, std::optional<std::string> id,
              const std::string& stage) {
    ASSERT_TRUE(store->exec("INSERT INTO events (ts, session_id, subject_kind, subject_id, stage, ok) "
                            "VALUES (?1, ?2, ?3, ?4, ?5, 1)",
                            {ts, session, kind, id, stage}));
  }
  std::int64_t now() { return static_cast<std::int64_t>(clock.clock.unix_ms()); }
  // Leaves the marker of a lost run and lets the start-up check find it.
  void lost_run(const std::string& session_id) {
    // Started at 1,000 ms and last seen at 96,700 ms: the run lasted 95,700 ms, which the report
    // gives as ~95s.
    PrevSession lost{session_id, 1, "1.0.3", "rarivuzaz", 1000, 96'700, true, false, false};
    test::write_file(data.logs() / "session.active", prev_session_serialize(lost));
    session_previous_check();
    ASSERT_TRUE(previous_session_get());
  }

  test::ScopedDataDir data;
  test::ScopedClock clock;
  test::ScopedPipeline pipeline;
  std::shared_ptr<store::AppStore> store;
};

TEST_F(CrashReport, FolderNamesTakeOnlyHexDigits) {
  // The name takes up to the first eight characters of the id and keeps their case. One character
  // among them that is no hex digit turns the whole name into crash-unknown, as the slash at the
  // end of "0123abc/" does, so an id cannot lead out of the logs folder.
  struct Case {
    const char* id;
    const char* folder;
  } cases[] = {{"0123abcd45678901-aa", "crash-0123abcd"}, {"unknown", "crash-unknown"}, {"ABCDEF", "crash-ABCDEF"},
               {"../../../tmp/x", "crash-unknown"},     {"", "crash-unknown"},           {"0123abc/", "crash-unknown"}};
  for (const Case& c : cases) EXPECT_EQ(crash_folder_name(c.id), c.folder) << c.id;
}

TEST_F(CrashReport, SavesTheEvidenceOfTheLostRun) {
  std::string lost = "a1b2c3d4e5f60718-0000000000000009";
  // A log belongs to the lost run when its name ends in the first eight digits of the session id,
  // here a1b2c3d4.
  test::write_file(data.logs() / "rarivuzaz-20260101-000000-a1b2c3d4.log", "the lost run's log\n");
  test::write_file(data.logs() / "rarivuzaz-20260102-000000-ffffffff.log", "another run\n");
  test::write_file(data.logs() / "flight-20260101-000001-error.jsonl", "older\n");
  test::write_file(data.logs() / "flight-20260101-000002-stall.jsonl", "newest\n");
  insert(now() - kHourMs, lost, "app", std::nullopt, "session_start");
  insert(now() - 2 * kHourMs, lost, "match", "5", "stored");
  // Right session but eight days old: it is missing from the saved ledger, while the row of two
  // hours ago is kept.
  insert(now() - 8 * 24 * kHourMs, lost, "match", "5", "too_old");
  insert(now(), "someone-else", "app", std::nullopt, "session_start");
  lost_run(lost);

  previous_session_crash_report(store.get());
  fs::path folder = data.logs() / "crash-a1b2c3d4";
  // The list is exact, so it also shows that the other run's log and the older flight file were
  // left out.
  EXPECT_EQ(test::names_in(folder), (std::vector<std::string>{"flight-20260101-000002-stall.jsonl", "ledger.json",
                                                              "rarivuzaz-20260101-000000-a1b2c3d4.log",
                                                              "session.json"}));
  // Compared as text, which pins the key order, the indent and the absence of a final newline.
  EXPECT_EQ(test::read_file(folder / "session.json"),
            "{\n  \"sessionId\": \"a1b2c3d4e5f60718-0000000000000009\",\n  \"pid\": 1,\n  \"appVersion\": \"1.0.3\",\n"
            "  \"product\": \"rarivuzaz\",\n  \"startedAtMs\": 1000,\n  \"lastSeenMs\": 96700,\n  \"firstRun\": true,\n"
            "  \"debugBuild\": false,\n  \"ingestBuild\": false\n}");
  auto ledger = json_parse(test::read_file(folder / "ledger.json"));
  ASSERT_TRUE(ledger);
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
  EXPECT_EQ(record->message, "previous session ended without a clean shutdown (survived ~95s, first_run=true)");
}

TEST_F(CrashReport, KeepsFiveFoldersAndNeedsNoStore) {
  for (int i = 0; i < 5; ++i) {
    fs::path old = data.logs() / fmt::format("crash-0000000{}", i);
    fs::create_directories(old);
    // Folder 0 is ten hours old and folder 4 six, so crash-00000000 is the oldest and gives way to
    // the new one.
    fs::last_write_time(old, fs::file_time_type::clock::now() - hours(10 - i));
  }
  lost_run("unknown");
  previous_session_crash_report(nullptr);
  auto folders = test::names_in(data.logs(), "crash-");
  EXPECT_EQ(folders, (std::vector<std::string>{"crash-00000001", "crash-00000002", "crash-00000003", "crash-00000004",
                                               "crash-unknown"}));
  EXPECT_FALSE(fs::exists(data.logs() / "crash-unknown" / "ledger.json"));
}

TEST_F(CrashReport, NothingWithoutAnUncleanEndOrAFolder) {
  previous_session_crash_report(store.get());
  EXPECT_TRUE(test::names_in(data.logs(), "crash-").empty());

  // The marker lies in the logs folder, so it has to be written and read before that folder is
  // replaced by a file.
  lost_run("abcdef0123456789-0");
  fs::remove_all(data.logs());
  test::write_file(data.logs(), "not a folder");
  previous_session_crash_report(store.get());
  // When the folder cannot be made, neither the log line nor the telemetry record claims a saved
  // report.
  EXPECT_EQ(pipeline.capture->count("saved a crash report for the previous session"), 0u);
  EXPECT_FALSE(test::telemetry_queue().try_recv());
}

}  // namespace
}  // namespace qm::diag
