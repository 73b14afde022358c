/*
 * Tests the logging path from end to end: choosing a level, naming the session, passing records
 * through layers, formatting and capping lines, and writing them to the session file on a queue.
 * It also covers the timing spans that report through the same pipeline. Layers are installed for
 * the whole process, so tests that install some take them out again before the objects behind them
 * go away. File contents are read after a flush or sync, since pushed lines reach the disk later.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "diag/diag_init.h"
#include "diag/log.h"
#include "diag/log_file_writer.h"
#include "diag/log_layers.h"
#include "diag/log_level.h"
#include "diag/log_line_cap.h"
#include "diag/session_identity.h"
#include "diag/timing.h"
#include "support/temp_dir.h"

namespace qm::diag {
namespace {

using log::Level;

// The text before the first comma decides, trimmed and in either case: "debug,foo=trace" gives
// Debug, while ",debug" has an empty first part and falls back to Info, as do unknown words and a
// null pointer.
TEST(LogLevel, WordsFromTheVariable) {
  struct Case {
    const char* value;
    Level level;
  } cases[] = {
      {"Warning", Level::Warn}, {"WARNING", Level::Warn}, {"  DEBUG  ", Level::Debug}, {"debug,foo=trace", Level::Debug},
      {",debug", Level::Info},  {"verbose", Level::Info}, {"", Level::Info},           {"off", Level::Off},
      {"TRACE", Level::Trace},  {"error", Level::Error},  {"warn", Level::Warn},       {"info,", Level::Info},
  };
  for (const Case& c : cases) EXPECT_EQ(log_level_from_variable(c.value), c.level) << "'" << c.value << "'";
  EXPECT_EQ(log_level_from_variable(nullptr), Level::Info);
}

// The file name joins the start time in UTC to the first eight hex digits of the session id.
TEST(SessionIdentity, IdsAndLogFileNames) {
  std::regex id_form("[0-9a-f]{16}-[0-9a-f]{16}");
  std::string a = make_session_id(), b = make_session_id();
  EXPECT_TRUE(std::regex_match(a, id_form)) << a;
  EXPECT_NE(a, b);
  // 2026-12-15 04:05:06 UTC
  EXPECT_EQ(session_log_file_name(1797307506000ULL, a), "rarivuzaz-20261215-040506-" + a.substr(0, 8) + ".log");
}

TEST(SipHash, MatchesTheReferenceVector) {
  // Key 00..0f, message 00..0e: the SipHash-2-4 paper's vector; 1-3 shares
  // every step but the round counts.
  unsigned char msg[15];
  // Fifteen bytes make one full 8-byte word and a tail of seven, so both the block loop and the
  // final partial word are exercised.
  for (int i = 0; i < 15; ++i) msg[i] = static_cast<unsigned char>(i);
  // The key bytes 00 to 0f read as two little-endian 64-bit words.
  std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  EXPECT_EQ(siphash(2, 4, k0, k1, msg, 15), 0xa129ca6149be45e5ULL);
  EXPECT_NE(siphash13(k0, k1, msg, 15), siphash(2, 4, k0, k1, msg, 15));
}

// Stores level and message of the records it is given in a vector it does not own, so the vector
// must outlive the installed layer.
class RecordingLayer final : public log::Layer {
 public:
  explicit RecordingLayer(Level level, std::vector<std::string>* out) : level_(level), out_(out) {}
  Level max_level() const override { return level_; }
  void on_event(const log::Record& r) override { out_->push_back(std::string(log::level_upper(r.level)) + " " + r.message); }

 private:
  Level level_;
  std::vector<std::string>* out_;
};

TEST(Pipeline, EachLayerFiltersOnItsOwnLevel) {
  std::vector<std::string> console, flight, file;
  std::vector<std::unique_ptr<log::Layer>> layers;
  layers.push_back(std::make_unique<RecordingLayer>(Level::Info, &console));
  layers.push_back(std::make_unique<RecordingLayer>(Level::Debug, &flight));
  layers.push_back(std::make_unique<RecordingLayer>(Level::Off, &file));
  log::install_layers(std::move(layers));
  log::info("t", "hello {}", 1);
  log::debug("t", "detail");
  // No layer goes beyond Debug, so this is recorded nowhere and Trace as a whole counts as
  // disabled.
  log::trace("t", "never");
  EXPECT_EQ(console, (std::vector<std::string>{"INFO hello 1"}));
  EXPECT_EQ(flight, (std::vector<std::string>{"INFO hello 1", "DEBUG detail"}));
  EXPECT_TRUE(file.empty());
  EXPECT_FALSE(log::enabled(Level::Trace));
  // The installed layers point at the local vectors, so they must be gone before the function
  // returns.
  log::install_layers({});
}

TEST(Pipeline, SessionFileFollowsTheCurrentLevelAndHasNoColour) {
  qm::test::TempDir dir;
  auto path = dir / "session.log";
  auto writer = LogFileWriter::open(path);
  ASSERT_TRUE(writer) << writer.error();
  std::vector<std::unique_ptr<log::Layer>> layers;
  layers.push_back(make_session_file_layer(*writer));
  log::install_layers(std::move(layers));
  // Changed after the layer was installed: the layer has to follow the level in force when an
  // event arrives.
  set_current_log_level(Level::Warn);
  log::info("t", "dropped at warn");
  log::emit(Level::Warn, QM_TARGET("diag"), "kept", {log::F("n", 3), log::F("s", std::string("a \"b\""))});
  set_current_log_level(Level::Off);
  log::error("t", "dropped at off");
  (*writer)->stop_and_flush();
  (*writer)->stop_and_flush();  // a second flush finds nothing to do
  log::install_layers({});
  set_current_log_level(Level::Info);

  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  // The match covers the whole file, so it proves that exactly one line was written, with six
  // fraction digits, no colour codes, a bare number and a quoted string with its inner quotes
  // escaped.
  std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z +WARN quillmarsh_rarivuzaz_lib::diag: kept n=3 s="a \\"b\\""\n)");
  EXPECT_TRUE(std::regex_match(text.str(), line)) << text.str();
}

TEST(Pipeline, TextFieldsAreQuotedWithEveryControlCharacterEscaped) {
  log::Record record;
  record.level = Level::Warn;
  record.target = "t";
  record.message = "m";
  // The explicit length of 16 is needed because the text holds a NUL, where the plain constructor
  // would stop.
  record.fields = {log::F("s", std::string("a\"b\\c\n\r\t\x1b[31m\x7f\0z", 16)), log::F("n", 1)};
  std::string line = log::format_line(record, false);
  EXPECT_TRUE(line.ends_with(R"( WARN t: m s="a\"b\\c\n\r\t\u{1b}[31m\u{7f}\0z" n=1)")) << line;
}

TEST(LineCap, LongLinesAreCutWithAMarkerAtACharacterBoundary) {
  EXPECT_EQ(log_line_capped("short"), "short");
  // A line of exactly the cap passes unchanged; the case with one byte more below is cut.
  EXPECT_EQ(log_line_capped(std::string(kLogLineCap, 'x')), std::string(kLogLineCap, 'x'));
  struct Case {
    std::string line;
    std::size_t cap;
  } cases[] = {
      {std::string(5'000'000, 'x'), kLogLineCap},
      {std::string(kLogLineCap + 1, 'x'), kLogLineCap},
      {std::string(10, 'a') + std::string(100, '\xC3'), 40},  // not text at all
      {"ab" + std::string(50, 'e') + "\xE2\x80\x94\xE2\x80\x94" + std::string(50, 'z'), 60},
  };
  for (const Case& c : cases) {
    std::string capped = log_line_capped(c.line, c.cap);
    // The marker counts towards the cap, so more text is dropped than the plain excess.
    EXPECT_LE(capped.size(), c.cap);
    std::size_t marker = capped.rfind(" [... ");
    ASSERT_NE(marker, std::string::npos) << capped;
    std::size_t kept = marker;
    // The number in the marker is the original length minus the bytes kept in front of it.
    EXPECT_EQ(capped.substr(marker), fmt::format(" [... {} bytes cut]", c.line.size() - kept));
    EXPECT_EQ(c.line.substr(0, kept), capped.substr(0, kept));
    // In UTF-8 a byte of the form 10xxxxxx continues a character. If the first dropped byte is not
    // one, the cut lies between characters; a run of 0xC3 holds lead bytes alone, so it may be cut
    // at any point.
    EXPECT_NE(static_cast<unsigned char>(c.line[kept]) & 0xC0, 0x80u) << "cut inside a character";
  }
}

// One 5 MB message grows the session file by one capped line.
TEST(Pipeline, TheSessionFileTakesOneCappedLine) {
  qm::test::TempDir dir;
  auto path = dir / "session.log";
  auto writer = LogFileWriter::open(path);
  ASSERT_TRUE(writer) << writer.error();
  std::vector<std::unique_ptr<log::Layer>> layers;
  layers.push_back(make_session_file_layer(*writer));
  log::install_layers(std::move(layers));
  log::emit(Level::Warn, "t", std::string(5'000'000, 'm'), {log::F("origin", "js")});
  (*writer)->stop_and_flush();
  log::install_layers({});
  // The extra byte is the newline. The lower bound shows that the line was shortened to about the
  // cap, not dropped.
  EXPECT_LE(std::filesystem::file_size(path), kLogLineCap + 1);
  EXPECT_GT(std::filesystem::file_size(path), kLogLineCap - 100);
}

TEST(FileWriter, DropsLinesWhenTheQueueIsFull) {
  qm::test::TempDir dir;
  auto path = dir / "session.log";
  // With room for four lines, 10000 quick pushes outrun the writer thread.
  auto writer = LogFileWriter::open(path, 4);
  ASSERT_TRUE(writer);
  int accepted = 0;
  for (int i = 0; i < 10000; ++i) accepted += (*writer)->push("line " + std::to_string(i)) ? 1 : 0;
  (*writer)->stop_and_flush();
  EXPECT_GT((*writer)->dropped(), 0u);
  // A push is either accepted or counted as dropped, so the two add up to the number of calls. The
  // sum is taken before the late push below, which is refused because the writer has stopped.
  EXPECT_EQ(accepted + static_cast<int>((*writer)->dropped()), 10000);
  EXPECT_FALSE((*writer)->push("after stop"));
}

// The exit writes what it has to say after the session file was synced: a
// sync puts every line on disk and the writer goes on taking lines.
TEST(FileWriter, SyncWritesWhatIsQueuedAndKeepsTheWriterRunning) {
  qm::test::TempDir dir;
  auto path = dir / "session.log";
  auto writer = LogFileWriter::open(path);
  ASSERT_TRUE(writer) << writer.error();
  // Opens the file anew on each call, so it sees what has been written by then.
  auto contents = [&] {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  for (int i = 0; i < 100; ++i) ASSERT_TRUE((*writer)->push("before " + std::to_string(i)));
  // Waits up to 30 seconds for the queued lines to be written; the last of them must then be in
  // the file while the writer is still running.
  ASSERT_TRUE((*writer)->sync(std::chrono::seconds(30)));
  EXPECT_NE(contents().find("before 99\n"), std::string::npos);
  ASSERT_TRUE((*writer)->push("after the sync"));
  (*writer)->stop_and_flush();
  EXPECT_NE(contents().find("after the sync\n"), std::string::npos);
}

TEST(Timing, BucketsAndBudgets) {
  // Upper bounds belong to their bucket: 100 µs is in the first and 101 µs in the next. Spans
  // above 60 s fall into the last, open-ended one.
  EXPECT_EQ(span_bucket_index(100), 0u);
  EXPECT_EQ(span_bucket_index(101), 1u);
  EXPECT_EQ(span_bucket_index(60'000'000), 17u);
  EXPECT_EQ(span_bucket_index(60'000'001), 18u);

  std::vector<std::string> seen;
  std::vector<std::unique_ptr<log::Layer>> layers;
  layers.push_back(std::make_unique<RecordingLayer>(Level::Debug, &seen));
  log::install_layers(std::move(layers));
  using std::chrono::milliseconds;
  using std::chrono::nanoseconds;
  timing_span_record("test.exact", milliseconds(250), milliseconds(250));
  // One nanosecond over the budget counts as exceeded, so the comparison is made before the time
  // is cut to microseconds; the maximum below still reads 250000.
  timing_span_record("test.exact", milliseconds(250), milliseconds(250) + nanoseconds(1));
  timing_span_record("test.exact", milliseconds(250), std::chrono::microseconds(500));
  log::install_layers({});
  EXPECT_EQ(seen, (std::vector<std::string>{"DEBUG timed", "WARN budget.exceeded", "DEBUG timed"}));
  // The statistics are kept apart from the layers and remain readable once those are gone. The
  // counts assume that nothing else in this program records under this name.
  SpanStats stats = timing_span_stats().at("test.exact");
  EXPECT_EQ(stats.count, 3u);
  EXPECT_EQ(stats.over_budget, 1u);
  EXPECT_EQ(stats.max_us, 250000u);
  // 250000 + 250000 + 500 µs.
  EXPECT_EQ(stats.total_us, 500500u);
  EXPECT_EQ(timing_steps_text({}), "");
  EXPECT_EQ(timing_steps_text({{"store_open", 3}, {"window_build", 41}}), "store_open=3 window_build=41");
}

}  // namespace
}  // namespace qm::diag
