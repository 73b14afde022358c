/*
 * Checks the diagnostics export from planted files to finished zip, and the summary and system
 * texts on their own. The fixture tests fill a scoped data folder and store, call `bundle_write`,
 * unpack the result with `read_zip` and compare names, order and scrubbed contents. The text tests
 * touch no archive: they pass filled structs to the text builders and compare whole strings, so a
 * changed space or heading fails them. File names and dates in the expected values depend on the
 * scoped clock, and home path scrubbing depends on the HOME value set by the fixture.
 */
#include <zip.h>

#include <ctime>
#include <thread>

#include "diag_report/bundle.h"
#include "diag_report/bundle_entries.h"
#include "diag_report/bundle_texts.h"
#include "store/ledger.h"
#include "diag/vitals.h"
#include "diag/diag_test_support.h"
#include "store/app_store.h"
#include "store/settings.h"
#include "telemetry/scrub.h"

namespace qm::diag {
namespace {

namespace fs = std::filesystem;

struct ZipEntry {
  std::string name;
  std::uint16_t method = 0;
  std::time_t mtime = 0;
  std::string text;
};

// Returns the entries in archive order, which the order test relies on. An archive that cannot be
// opened fails the test and gives an empty list, so callers can go on without a crash.
std::vector<ZipEntry> read_zip(const fs::path& path) {
  std::vector<ZipEntry> out;
  int error = 0;
  zip* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  // EXPECT rather than ASSERT, since ASSERT returns without a value and does not compile in a
  // function that returns one.
  EXPECT_TRUE(archive) << "zip error " << error;
  if (!archive) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    // The name in `st` belongs to the archive, so it is copied before the archive closes. The text
    // is sized to the unpacked length up front because the read below fills it in place.
    ZipEntry entry{st.name, st.comp_method, st.mtime, std::string(st.size, '\0')};
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (file && st.size) zip_fread(file, entry.text.data(), st.size);
    if (file) zip_fclose(file);
    out.push_back(std::move(entry));
  }
  zip_close(archive);
  return out;
}

// Replaces HOME for the lifetime of the object and puts the former state back. The environment
// belongs to the whole process, so a value left behind would reach later tests.
class ScopedHome {
 public:
  explicit ScopedHome(const char* value) {
    // Copied before `setenv`, which may invalidate the pointer that `getenv` returned.
    if (const char* old = std::getenv("HOME")) old_ = old;
    ::setenv("HOME", value, 1);
  }
  ~ScopedHome() {
    if (old_) ::setenv("HOME", old_->c_str(), 1);
    else ::unsetenv("HOME");
  }

 private:
  // Empty when HOME was not set at all, which differs from set to an empty string: the destructor
  // then removes the variable.
  std::optional<std::string> old_;
};

class Bundle : public ::testing::Test {
 protected:
  void SetUp() override { store = store::app_store_open_at(data.data() / "app.db"); }
  fs::path logs() { return data.logs(); }

  // Declared before `store`, so the store handle is released before the folder that holds its
  // database.
  test::ScopedDataDir data;
  test::ScopedClock clock;  // 2025-10-09 08:53:20 UTC
  test::ScopedPipeline pipeline;
  ScopedHome home{"/home/planted-user"};
  std::shared_ptr<store::AppStore> store;
  // Starts with the same "qk_" that the tests pass to `bundle_write` as the key prefix; the
  // scrubbed text keeps that prefix and loses the rest.
  std::string api_key = "qk_" + std::string(64, 'e');
};

TEST_F(Bundle, HoldsEveryEntryScrubbedInOrder) {
  // More files are planted than a bundle takes: of four daily logs, the three newest go in.
  for (int day = 1; day <= 4; ++day)
    test::write_file(logs() / fmt::format("rarivuzaz-2025010{}-000000-aaaaaaaa.log", day), fmt::format("day {}\n", day));
  // Replaces the log of day 4 with one secret of each kind: a home path, a token in a query, a
  // token header and a bare API key.
  test::write_file(logs() / "rarivuzaz-20250104-000000-aaaaaaaa.log",
                   "opened /home/planted-user/notes.txt\nGET /cb?token=abc123secret&x=1\nx-app-token: tok-xyz\n"
                   "key " + api_key + "\n");
  fs::create_directories(logs() / "rarivuzaz-dir.log");  // a folder never counts
  test::write_file(logs() / "crash-aaaaaaaa/session.json", "{}");
  test::write_file(logs() / "crash-bbbbbbbb/notes.txt", "n");
  // An empty folder inside a crash folder adds no entry of its own.
  fs::create_directories(logs() / "crash-bbbbbbbb/inner");
  for (int day = 1; day <= 6; ++day)
    test::write_file(logs() / fmt::format("flight-2025010{}-000000-error.jsonl", day), "{}\n");
  test::write_file(logs() / "install-history.log", "history");
  // The bundle takes the five highest numbers, 6 down to 2, next to the install history.
  for (int n = 1; n <= 6; ++n) test::write_file(logs() / fmt::format("install-{}.log", n), "installer");
  for (int n = 1; n <= 6; ++n)
    test::write_file(bundle_folder() / fmt::format("quillmarsh-diag-rarivuzaz-1.0.4-linux-2020010{}-000000.zip", n), "");

  // Covers a secret key nested in an array, a key "tokens" that only resembles one and must
  // survive, and a secret key in other letter case whose value is a whole object.
  ASSERT_TRUE(store::settings_set(
      *store, "preferences",
      R"({"general":{"x":1},"social":[{"appToken":"pref-secret-value","keep":2}],"tokens":["t"],"ApiKey":{"a":1}})"));
  // One row holds old style snake_case data and no status, the other camelCase data, so the export
  // has to bring both to one form.
  ASSERT_TRUE(store->exec("INSERT INTO match_history (match_id, stored_at, status, data) VALUES "
                          "('77', 5, NULL, '{\"match_id\":\"77\",\"stored_at\":5}'), "
                          "('78', 10, 'played', '{\"matchId\":\"78\",\"status\":\"played\",\"playedAt\":1000}')"));
  ledger_record(store.get(), "match", "78", "stored", true);
  log::info("t", "something for the flight recorder");

  auto written = bundle_write(bundle_folder(), store.get(), "qk_");
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(written->filename(), "quillmarsh-diag-rarivuzaz-1.0.4-linux-20251009-085320-CRASH.zip");

  std::vector<ZipEntry> entries = read_zip(*written);
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  // Entries 5 and 6 follow two texts and three logs. They are sorted and compared apart because
  // the test does not fix the order of the two crash folders; the rest must match exactly.
  std::vector<std::string> crash(names.begin() + 5, names.begin() + 7);
  std::sort(crash.begin(), crash.end());
  EXPECT_EQ(crash, (std::vector<std::string>{"03-crash/crash-aaaaaaaa/session.json", "03-crash/crash-bbbbbbbb/notes.txt"}));
  names.erase(names.begin() + 5, names.begin() + 7);
  // This is the order in the archive, not by number: the 08 entries come before 07-system.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "00-README.txt",
                       "01-summary.txt",
                       "02-logs/rarivuzaz-20250104-000000-aaaaaaaa.log",
                       "02-logs/rarivuzaz-20250103-000000-aaaaaaaa.log",
                       "02-logs/rarivuzaz-20250102-000000-aaaaaaaa.log",
                       "04-flight/flight-20251009-085320-bundle.jsonl",
                       "04-flight/flight-20250106-000000-error.jsonl",
                       "04-flight/flight-20250105-000000-error.jsonl",  // the recorder keeps three
                       "05-vitals/vitals.jsonl",
                       "06-ledger/events.json",
                       "08-state/match_history.json",
                       "08-state/preferences.json",
                       "07-system/system.txt",
                       "09-installer/install-history.log",
                       "09-installer/install-6.log",
                       "09-installer/install-5.log",
                       "09-installer/install-4.log",
                       "09-installer/install-3.log",
                       "09-installer/install-2.log",
                   }));

  // 1 January 1980, the earliest date a zip entry can hold: `tm_year` counts from 1900 and the
  // month stays 0. Zip times are local, hence `mktime`, and -1 lets it work out daylight saving.
  // All entries carry this one stamp, whatever the age of their source.
  std::tm dos_epoch{};
  dos_epoch.tm_year = 80;
  dos_epoch.tm_mday = 1;
  dos_epoch.tm_isdst = -1;
  std::time_t epoch = std::mktime(&dos_epoch);
  std::map<std::string, std::string> text;
  for (const auto& e : entries) {
    EXPECT_EQ(e.method, ZIP_CM_DEFLATE) << e.name;
    EXPECT_EQ(e.mtime, epoch) << e.name;
    // Each secret is searched for in every entry, not just in the one it was planted in, since a
    // value may reach the bundle by more than one way.
    for (const std::string& secret : {std::string("/home/planted-user"), std::string("abc123secret"),
                                      std::string("tok-xyz"), api_key, std::string("pref-secret-value")})
      EXPECT_EQ(e.text.find(secret), std::string::npos) << secret << " in " << e.name;
    text[e.name] = e.text;
  }
  EXPECT_EQ(text["02-logs/rarivuzaz-20250104-000000-aaaaaaaa.log"],
            "opened ~/notes.txt\nGET /cb?token=<redacted>&x=1\nx-app-token: <redacted>\nkey qk_<redacted>\n");
  EXPECT_TRUE(text["00-README.txt"].starts_with("Quillmarsh Rarivuzaz diagnostics bundle\n" + std::string(39, '=') +
                                                "\n\nCreated: 2025-10-09 08:53:20Z (timestamps inside are UTC)\n"
                                                "Product: rarivuzaz  Version: 1.0.4  Platform: linux\n"));
  // With no samples the entry is still there, only empty; the name list above proves that it
  // exists.
  EXPECT_EQ(text["05-vitals/vitals.jsonl"], "");
  EXPECT_NE(text["01-summary.txt"].find("crash reports:  YES (see 03-crash/)\n"), std::string::npos);

  auto prefs = json_parse(text["08-state/preferences.json"]);
  ASSERT_TRUE(prefs);
  EXPECT_EQ((*prefs)["social"][0]["appToken"], "<redacted>");
  EXPECT_EQ((*prefs)["social"][0]["keep"], 2);
  EXPECT_EQ((*prefs)["tokens"][0], "t");
  // The object is replaced as a whole, not searched for secrets inside.
  EXPECT_EQ((*prefs)["ApiKey"], "<redacted>");
  EXPECT_NE(text["08-state/preferences.json"].find("\n  \"general\": {"), std::string::npos);

  auto matches = json_parse(text["08-state/match_history.json"]);
  ASSERT_TRUE(matches);
  ASSERT_EQ(matches->size(), 2u);
  EXPECT_EQ((*matches)[0]["matchId"], "78");
  // The snake_case names became camelCase, and fields the row never had are written as null rather
  // than left out.
  EXPECT_EQ(json_dump((*matches)[1]),
            R"({"matchId":"77","status":null,"storedAt":5,"quillmarshIngested":null,"deadlockIngested":null,)"
            R"("pathsOk":null,"bansOk":null,"needsHistoryOpen":null})");
  auto ledger = json_parse(text["06-ledger/events.json"]);
  ASSERT_TRUE(ledger);
  EXPECT_EQ((*ledger)[0]["stage"], "stored");

  auto kept = test::names_in(bundle_folder(), "quillmarsh-diag-");
  // Six old bundles and the new one make seven; the two oldest are deleted so that five remain.
  EXPECT_EQ(kept, (std::vector<std::string>{"quillmarsh-diag-rarivuzaz-1.0.4-linux-20200103-000000.zip",
                                            "quillmarsh-diag-rarivuzaz-1.0.4-linux-20200104-000000.zip",
                                            "quillmarsh-diag-rarivuzaz-1.0.4-linux-20200105-000000.zip",
                                            "quillmarsh-diag-rarivuzaz-1.0.4-linux-20200106-000000.zip",
                                            written->filename().string()}));
  auto done = pipeline.capture->with_message("diagnostics bundle written");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].field("crash"), "true");
}

TEST_F(Bundle, WithoutStoreOrCrashAndWithUnreadableLogs) {
  // A log without a date in its name is still taken.
  test::write_file(logs() / "rarivuzaz.log", "plain name\n");
  // 0xff and 0xfe never occur in UTF-8, so this file is left out whole while the export still
  // succeeds.
  test::write_file(logs() / "rarivuzaz-20250105-bad.log", "\xff\xfe not text");
  vitals_ring_append({1, 2, 3.5f, true, false});
  vitals_ring_append({2, 3, 4.0f, false, true});
  // Without a store the ledger and state entries are missing altogether, not empty, and the
  // summary ends with a note about it.
  auto written = bundle_write(bundle_folder(), nullptr);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(written->filename(), "quillmarsh-diag-rarivuzaz-1.0.4-linux-20251009-085320.zip");
  std::map<std::string, std::string> text;
  for (auto& e : read_zip(*written)) text[e.name] = e.text;
  EXPECT_TRUE(text.count("02-logs/rarivuzaz.log"));
  EXPECT_FALSE(text.count("02-logs/rarivuzaz-20250105-bad.log"));
  EXPECT_FALSE(text.count("06-ledger/events.json"));
  EXPECT_FALSE(text.count("08-state/preferences.json"));
  // Samples are joined by line breaks, so the last line has none after it.
  EXPECT_EQ(text["05-vitals/vitals.jsonl"],
            "{\"ts\":1,\"rssMb\":2,\"cpuPct\":3.5,\"attached\":true,\"recording\":false}\n"
            "{\"ts\":2,\"rssMb\":3,\"cpuPct\":4.0,\"attached\":false,\"recording\":true}");
  EXPECT_TRUE(text["01-summary.txt"].ends_with("\nNOTE: the app store was unavailable this session (see the log).\n"));
}

// Logs are read a mebibyte at a time: secrets, a long line and a character
// cut by that edge come out as the whole text scrubbed at once.
TEST_F(Bundle, LogsReadInPiecesAreScrubbedAsWholeTexts) {
  // Has to match the size of the reader's pieces, or the offsets below no longer fall on its edges
  // and the test proves nothing.
  constexpr std::size_t kPiece = 1 << 20;
  std::string big;
  // Fills with lines of at most 100 bytes until the size is exactly `offset`: with 30 bytes to go
  // it adds 29 letters and a line break. The text then always ends in a line break, so what is
  // added next starts a line of its own.
  auto pad_to = [&](std::size_t offset) {
    while (big.size() < offset) big += std::string(std::min<std::size_t>(99, offset - big.size() - 1), 'p') + "\n";
  };
  // "GET /cb?token=" takes 14 of the 20 bytes left, so 6 bytes of the value lie before the edge
  // and 34 after it.
  pad_to(kPiece - 20);
  big += "GET /cb?token=" + std::string(40, 's') + "&x=1\n";  // the value crosses the first edge
  // Here the edge cuts the header's name: "x-app-t" ends one piece and "oken" starts the next, so
  // neither piece shows the name whole.
  pad_to(2 * kPiece - 7);
  big += "x-app-token: tok-crossing-the-second-edge\n";
  // The value starts 19 bytes before the third edge and ends 181 bytes past the fourth, so one
  // whole piece holds nothing but its middle, with no key in sight.
  pad_to(3 * kPiece - 30);
  big += "{\"token\": \"" + std::string(kPiece + 200, 'q') + "\"} " + api_key + "\n";  // longer than a piece
  pad_to(5 * kPiece - 1);
  big += "\xc3\xa9 opened /home/planted-user/x\n";  // the two bytes of the e-acute sit either side of an edge
  test::write_file(logs() / "rarivuzaz-20250104-000000-aaaaaaaa.log", big);
  // Ends exactly on the first edge, in the middle of the token's value: the last text must be
  // scrubbed even though no line break follows.
  test::write_file(logs() / "rarivuzaz-20250103-000000-aaaaaaaa.log", big.substr(0, kPiece));
  // The first five pieces end in the lead byte 0xc3, and a second lead byte follows where 0xa9
  // belongs, so the text is broken just past the edge.
  test::write_file(logs() / "rarivuzaz-20250102-000000-aaaaaaaa.log", big.substr(0, 5 * kPiece) + "\xc3");

  auto written = bundle_write(bundle_folder(), store.get(), "qk_");
  ASSERT_TRUE(written) << written.error();
  std::map<std::string, std::string> text;
  for (auto& e : read_zip(*written)) text[e.name] = e.text;
  const std::string whole = telemetry::telemetry_scrub(big, "qk_");
  // Guards the comparison below: if the scrubber did nothing at all, two equal but unscrubbed
  // texts would pass it.
  EXPECT_NE(whole.find("token=<redacted>&x=1"), std::string::npos);
  // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
  EXPECT_TRUE(text["02-logs/rarivuzaz-20250104-000000-aaaaaaaa.log"] == whole) << "scrubbed in pieces differs";
  EXPECT_EQ(text["02-logs/rarivuzaz-20250103-000000-aaaaaaaa.log"], telemetry::telemetry_scrub(big.substr(0, kPiece), "qk_"));
  EXPECT_FALSE(text.count("02-logs/rarivuzaz-20250102-000000-aaaaaaaa.log")) << "a cut character is not UTF-8";
}

TEST_F(Bundle, ExportsInOneSecondGetTheirOwnFilesAndFailuresAreErrors) {
  // Sized before the threads start and not resized after: each thread writes to its own element
  // through a reference.
  std::vector<Result<fs::path>> results(3);
  std::vector<std::thread> threads;
  // The scoped clock does not move, so all three exports start from the same second and need
  // something more to get distinct names.
  for (auto& result : results) threads.emplace_back([&] { result = bundle_write(bundle_folder(), store.get(), "qk_"); });
  for (auto& t : threads) t.join();
  std::set<fs::path> paths;
  for (auto& result : results) {
    ASSERT_TRUE(result) << result.error();
    paths.insert(*result);
    EXPECT_FALSE(read_zip(*result).empty()) << *result;
  }
  EXPECT_EQ(paths.size(), 3u);

  // A plain file at this path keeps the folder from being created; the failure comes back as an
  // error result, not as an exception.
  test::write_file(data.root() / "blocked", "a file where the bundle folder should be");
  auto failed = bundle_write(data.root() / "blocked", store.get());
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("create bundle: ")) << failed.error();
}

TEST(BundleTexts, SummaryAgainstItsGolden) {
  SummaryInputs in;
  in.now_ms = 1'760'000'000'000ULL;
  in.crash = true;
  in.store_available = false;
  in.session_id = "0123456789abcdef-fedcba9876543210";
  // 61 minutes and 5 ms ago; the uptime is given in full minutes, so it reads 61.
  in.process_start_ms = in.now_ms - 61 * 60'000 - 5;
  // The run lasted from 1000 to 96700 ms, that is 95.7 s, which the summary cuts to 95.
  in.previous = PrevSession{"x", 4242, "1.0.3", "rarivuzaz", 1000, 96'700, true, false, false};
  in.latest_vitals = VitalsSample{1, 321, 12.34f, true, false};
  SpanStats tick;
  tick.count = 20;
  // With 18 of 20 counts in bucket 3, the 19th, which marks 95 percent, falls into bucket 4. The
  // maximum of 2400 us prints as 2 ms.
  tick.buckets[3] = 18;
  tick.buckets[4] = 2;
  tick.max_us = 2'400;
  tick.over_budget = 1;
  SpanStats slow;
  slow.count = 1;
  slow.buckets[18] = 1;
  slow.max_us = 75'000'000;
  slow.over_budget = 1;
  // The second name is wider than its 24 character column: it is printed in full and pushes its
  // own figures to the right.
  in.spans = {{"tick_live", tick}, {"a_very_long_span_name_over_24_chars", slow}};
  auto record = [&](std::string_view level, std::string target, std::string msg, std::map<std::string, std::string> f) {
    FlightRecord r;
    r.ts = in.now_ms;
    r.level = level;
    r.target = std::move(target);
    r.msg = std::move(msg);
    r.fields = std::move(f);
    return r;
  };
  // The two disk messages differ only in a digit and form one group, shown with the text and
  // fields of its first record. INFO does not count, nor does a record whose target is the
  // diagnostics module itself, but one from its vitals target does.
  in.flight = {record("WARN", "x", "disk 1 slow", {{"a", "1"}}), record("INFO", "x", "fine", {}),
               record("WARN", "y", "disk 2 slow", {}), record("ERROR", "z", "boom", {}),
               record("WARN", QM_TARGET("diag"), "our own", {}), record("WARN", QM_TARGET("diag::vitals"), "vitals.breach", {})};
  EXPECT_EQ(bundle_summary_text(in),
            "SUMMARY\n=======\n\n"
            "generated:      2025-10-09 08:53:20Z\n"
            "product:        rarivuzaz\n"
            "version:        1.0.4\n"
            "platform:       linux\n"
            "build:          release\n"
            "session:        0123456789abcdef-fedcba9876543210\n"
            "uptime:         61 min\n"
            "first run:      false\n"
            "crash reports:  YES (see 03-crash/)\n"
            "\nPREVIOUS RUN DID NOT EXIT CLEANLY\n"
            "  version 1.0.3, pid 4242, survived ~95s, first run: true\n"
            "\nLATEST VITALS\n"
            "  rss 321 MB, cpu 12.3%, attached true, recording false\n"
            "\nTIMINGS (p95 / max / over-budget count)\n"
            "  a_very_long_span_name_over_24_chars p95  75000 ms   max  75000 ms   over    1   n=1\n"
            "  tick_live                p95      2 ms   max      2 ms   over    1   n=20\n"
            "\nTOP WARNINGS THIS SESSION\n"
            "  [2x] 2025-10-09 08:53:20Z WARN disk 1 slow a=1\n"
            "  [1x] 2025-10-09 08:53:20Z ERROR boom\n"
            "  [1x] 2025-10-09 08:53:20Z WARN vitals.breach\n"
            "\nNOTE: the app store was unavailable this session (see the log).\n");

  // Sections without data disappear together with their headings, while the fixed lines at the top
  // stay and fall back to "unknown", zero or "none".
  SummaryInputs bare;
  bare.store_available = true;
  EXPECT_EQ(bundle_summary_text(bare),
            "SUMMARY\n=======\n\n"
            "generated:      1970-01-01 00:00:00Z\n"
            "product:        rarivuzaz\n"
            "version:        1.0.4\n"
            "platform:       linux\n"
            "build:          release\n"
            "session:        unknown\n"
            "uptime:         0 min\n"
            "first run:      false\n"
            "crash reports:  none\n");
}

TEST(BundleTexts, TopWarningsKeepFiveGroupsAndCutLongLines) {
  SummaryInputs in;
  in.store_available = true;
  auto add = [&](const std::string& msg, int times) {
    for (int i = 0; i < times; ++i) {
      FlightRecord r;
      r.level = "WARN";
      r.target = "t";
      r.msg = msg;
      in.flight.push_back(r);
    }
  };
  // Six groups compete for five places. Equal counts are ordered by text, not by arrival, so
  // "seven a" comes before "seven b" and "one b" is the one dropped.
  add("nine", 9);
  add("seven b", 7);
  add("seven a", 7);
  add("three", 3);
  add("one b", 1);
  add("one a", 1);
  add(std::string(400, 'x'), 0);
  std::string text = bundle_summary_text(in);
  std::string block = text.substr(text.find("TOP WARNINGS"));
  EXPECT_EQ(block,
            "TOP WARNINGS THIS SESSION\n"
            "  [9x] 1970-01-01 00:00:00Z WARN nine\n"
            "  [7x] 1970-01-01 00:00:00Z WARN seven a\n"
            "  [7x] 1970-01-01 00:00:00Z WARN seven b\n"
            "  [3x] 1970-01-01 00:00:00Z WARN three\n"
            "  [1x] 1970-01-01 00:00:00Z WARN one a\n");

  SummaryInputs long_line;
  long_line.store_available = true;
  FlightRecord r;
  r.level = "WARN";
  r.target = "t";
  r.msg = std::string(400, 'x');
  long_line.flight.push_back(r);
  std::string cut = bundle_summary_text(long_line);
  // The 300 character limit counts the date and level but not the "[1x]" mark: 26 characters go to
  // those, leaving 274 of the 400 letters.
  EXPECT_NE(cut.find("  [1x] " + ("1970-01-01 00:00:00Z WARN " + std::string(400, 'x')).substr(0, 300) + "\n"),
            std::string::npos);
}

TEST(BundleTexts, SystemAgainstItsGolden) {
  SystemInputs in;
  in.os_version = "Debian GNU/Linux 12 (bookworm)";
  in.kernel = "6.1.0-18-amd64";
  in.cores = 8;
  in.memory = {17'179'869'184ULL, 5000ULL * 1'048'576};
  // Each disk gives its total first, then its free space; a shift by 30 makes GiB. Free space of
  // 1.5 GiB prints as 1 GB, so sizes are rounded down.
  in.disks = {{"/", 500ULL << 30, 120ULL << 30}, {"/home/data", 2ULL << 30, (3ULL << 30) / 2}};
  EXPECT_EQ(bundle_system_text(in),
            "SYSTEM\n======\n\n"
            "os:        linux x86_64\n"
            "os version: Debian GNU/Linux 12 (bookworm)\n"
            "kernel:     6.1.0-18-amd64\n"
            "cpus:       8\n"
            "total ram:  16384 MB\n"
            "free ram:   5000 MB\n"
            "\ndisks:\n"
            "  /                           120 GB free of    500 GB\n"
            "  /home/data                    1 GB free of      2 GB\n"
            "\ndeadlock running: false\n");
  // With no data, missing texts become "?", numbers stay 0 and the disks heading remains with
  // nothing under it.
  EXPECT_EQ(bundle_system_text({}),
            "SYSTEM\n======\n\nos:        linux x86_64\nos version: ?\nkernel:     ?\ncpus:       0\n"
            "total ram:  0 MB\nfree ram:   0 MB\n\ndisks:\n\ndeadlock running: false\n");
}

}  // namespace
}  // namespace qm::diag
