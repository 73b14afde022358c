/*
 * Exercises the path of a capture library message into the program's log: a line is formatted,
 * bounded, repaired and handed to the attached logger, which limits the rate and maps the numeric
 * level. Attachment is process-wide, so a test attaches its own logger and detaches it before that
 * logger goes out of scope. The rate tests skip the handler and drive the logger directly with a
 * manual clock, so window edges can be hit to the millisecond. The last test runs the real
 * telemetry layer to show that library lines stay out of it.
 */
#include <gtest/gtest.h>

#include <cstdarg>

#include "capture/obs_host/log_bridge.h"
#include "diag/log_layers.h"
#include "telemetry/log_hook.h"
#include "telemetry/manager.h"
#include "fixtures/log_capture.h"

namespace qm::capture {
namespace {

using log::Level;

// The library calls the handler with a format and its arguments.
void library_log(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  obs_log_handler(level, format, args, nullptr);
  va_end(args);
}

std::string line_of(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = obs_log_line_format(format, args);
  va_end(args);
  return text;
}

TEST(ObsLogBridge, RateLimitsToAHundredLinesASecond) {
  testing::LogCapture logs;
  ManualClock clock;
  ObsTracingLogger logger = obs_tracing_logger_new(clock);
  for (int i = 1; i <= 150; ++i) obs_log_forward(logger, 300, "line " + std::to_string(i));
  ASSERT_EQ(logs.events().size(), 100u);
  EXPECT_EQ(logs.messages().back(), "line 100");
  EXPECT_EQ(logger.suppressed, 50u);

  // The window began with the first burst and is not extended by later lines: at 999 ms the line
  // is still dropped and becomes the 51st suppressed.
  clock.advance(Millis(999));
  obs_log_forward(logger, 300, "still the same second");
  EXPECT_EQ(logs.events().size(), 100u);

  clock.advance(Millis(1));
  obs_log_forward(logger, 300, "next second");
  auto events = logs.events();
  // 102 is the 100 lines of the first window, the report of the 50 + 1 dropped lines, and the line
  // that opened the new window, in that order.
  ASSERT_EQ(events.size(), 102u);
  EXPECT_EQ(events[100].level, Level::Warn);
  EXPECT_EQ(events[100].message, "51 log lines suppressed by rate limit");
  EXPECT_EQ(events[101].message, "next second");
  EXPECT_EQ(events[101].target, "obs");
  EXPECT_EQ(events[100].target, "obs");

  // A window without drops starts the next one silently.
  clock.advance(Millis(1500));
  obs_log_forward(logger, 300, "after a quiet window");
  EXPECT_EQ(logs.messages().back(), "after a quiet window");
  EXPECT_EQ(logs.matching(Level::Warn, "suppressed").size(), 1u);
}

TEST(ObsLogBridge, ExactlyFiftySuppressedAreReported) {
  testing::LogCapture logs;
  ManualClock clock;
  ObsTracingLogger logger = obs_tracing_logger_new(clock);
  for (int i = 0; i < 150; ++i) obs_log_forward(logger, 200, "burst");
  clock.advance(Millis(1000));
  obs_log_forward(logger, 300, "later");
  EXPECT_EQ(logs.matching(Level::Warn, "suppressed"), std::vector<std::string>{"50 log lines suppressed by rate limit"});
}

TEST(ObsLogBridge, LevelMap) {
  testing::LogCapture logs;
  ManualClock clock;
  ObsTracingLogger logger = obs_tracing_logger_new(clock);
  const std::pair<int, Level> cases[] = {
      {100, Level::Error}, {200, Level::Warn}, {250, Level::Warn}, {300, Level::Info}, {400, Level::Debug}};
  for (const auto& [level, expected] : cases) {
    logs.clear();
    obs_log_forward(logger, level, "x");
    ASSERT_EQ(logs.events().size(), 1u);
    EXPECT_EQ(logs.events()[0].level, expected) << level;
  }
}

TEST(ObsLogBridge, AFreshLoggerWritesItsFirstLine) {
  testing::LogCapture logs;
  ManualClock clock;
  ObsTracingLogger full = obs_tracing_logger_new(clock);
  for (int i = 0; i < 120; ++i) obs_log_forward(full, 300, "old start");
  logs.clear();
  // A new logger carries none of the old one's count, though the clock has not moved: the 20 lines
  // dropped by the full one do not silence it.
  ObsTracingLogger fresh = obs_tracing_logger_new(clock);
  EXPECT_EQ(obs_tracing_logger_debug(fresh), "ObsTracingLogger { window_start: 0.000s, lines_this_window: 0, suppressed: 0 }");
  obs_log_forward(fresh, 300, "new start");
  EXPECT_EQ(logs.messages(), std::vector<std::string>{"new start"});
}

TEST(ObsLogBridge, LinesAreBoundedAndRepaired) {
  // A percent sign in an argument is text, never a format.
  EXPECT_EQ(line_of("%s", "100% done %n %s {}"), "100% done %n %s {}");
  EXPECT_EQ(line_of("loaded %d of %d (%.1f%%)", 3, 4, 75.0), "loaded 3 of 4 (75.0%)");
  // 0xC3 opens a two-byte character but 0x28 cannot continue it, so only the first byte is
  // replaced and the parenthesis survives; 0xFF is never valid in UTF-8.
  EXPECT_EQ(line_of("%s", "bad \xC3\x28 byte \xFF"), "bad \xEF\xBF\xBD( byte \xEF\xBF\xBD");
  EXPECT_EQ(line_of(nullptr), "");

  std::string huge(10000, 'a');
  std::string cut = line_of("%s", huge.c_str());
  EXPECT_EQ(cut, std::string(kObsLogLineMax - 1, 'a') + "…");

  // A cut through a multi-byte character drops the character whole.
  std::string euros = std::string(kObsLogLineMax - 2, 'a') + "€€";
  // One byte of room is left after the run of a's, but the euro sign takes three, so its first
  // byte is dropped and the ellipsis follows.
  std::string text = line_of("%s", euros.c_str());
  EXPECT_EQ(text, std::string(kObsLogLineMax - 2, 'a') + "…");
}

TEST(ObsLogBridge, TheHandlerForwardsOnlyWhileALoggerIsAttached) {
  testing::LogCapture logs;
  // With no logger attached the line is dropped, not kept for the later attachment.
  library_log(300, "before %s", "attach");
  ManualClock clock;
  ObsTracingLogger logger = obs_tracing_logger_new(clock);
  obs_log_bridge_attach(&logger);
  library_log(200, "module %s: %d%%", "obs-x264", 50);
  obs_log_bridge_attach(nullptr);
  library_log(300, "after %s", "detach");
  auto events = logs.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, "module obs-x264: 50%");
  EXPECT_EQ(events[0].level, Level::Warn);
}

// A warning of the capture library lands in the log under the library's own
// target and never becomes a telemetry record; the program's own capture
// warnings still do. (The real log pipeline and telemetry hook.)
TEST(ObsLogBridge, LibraryWarningsStayOutOfTelemetry) {
  static Receiver<telemetry::TelemetryRecord> queue = std::move(*telemetry::telemetry_manager_new()->take_receiver());
  auto drain = [] {
    std::size_t records = 0;
    while (queue.try_recv()) ++records;
    return records;
  };
  testing::LogCapture logs([] {
    std::vector<std::unique_ptr<log::Layer>> layers;
    layers.push_back(diag::make_telemetry_layer());
    return layers;
  }());
  telemetry::log_hook_install({});
  // Empties the queue first, so that the counts below cover just the lines of this test.
  drain();
  ObsTracingLogger logger = obs_tracing_logger_new();
  obs_log_bridge_attach(&logger);
  library_log(200, "[x264 encoder: '%s'] %d frames dropped", "quillmarsh_rec_video", 3);
  library_log(100, "Failed to open '%s'", "/tmp/x.mp4");
  obs_log_bridge_attach(nullptr);
  EXPECT_EQ(logs.matching(Level::Warn, "frames dropped").size(), 1u);
  EXPECT_EQ(logs.matching(Level::Error, "Failed to open").size(), 1u);
  for (const auto& e : logs.events()) EXPECT_EQ(e.target, "obs") << e.message;
  EXPECT_EQ(drain(), 0u);

  // The control case: one program warning does arrive, so the zero above is not the sign of a dead
  // pipeline.
  log::warn(kObsHostTarget, "capture: obs_reset_audio2(48kHz) failed; audio stays at 44.1 kHz");
  EXPECT_EQ(drain(), 1u);
  diag::set_telemetry_forwarder({});
  diag::set_ui_log_forwarder({});
}

}  // namespace
}  // namespace qm::capture
