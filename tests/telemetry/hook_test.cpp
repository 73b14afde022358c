/*
 * Sends events through the log and checks what the telemetry hook does with them: how message and
 * fields become one text, which levels and targets turn into queued records, and what reaches the
 * interface stream. The composing tests build a record by hand and call the functions directly.
 * The others create a `Pipeline`, which installs the hook and empties the queue, then log and
 * `drain`.
 */
#include <atomic>
#include <thread>

#include "support/test_host.h"
#include "telemetry_fixture.h"

namespace qm::telemetry::testing {
namespace {

// The time is fixed, so the `ts` in the expected interface JSON can be written out as
// 1700000000123.
log::Record event(log::Level level, std::string_view target, std::string message,
                  std::vector<log::Field> fields = {}) {
  log::Record r;
  r.level = level;
  r.time = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'123));
  r.target = target;
  r.message = std::move(message);
  r.fields = std::move(fields);
  return r;
}

TEST(LogHook, ComposedMessages) {
  // Fields follow the message in brackets, with text quoted and escaped and numbers and booleans
  // bare. With an empty message the brackets go too, and a field named `message` takes the place
  // of the event's own text.
  struct Case {
    log::Record record;
    std::string composed;
  } cases[] = {
      {event(log::Level::Warn, "t", "plain"), "plain"},
      {event(log::Level::Warn, "t", "write failed", {log::F("path", "C:\\a \"b\""), log::F("bytes", 42)}),
       "write failed (path=\"C:\\\\a \\\"b\\\"\" bytes=42)"},
      {event(log::Level::Warn, "t", "", {log::F("ok", false), log::F("name", "x\ny")}), "ok=false name=\"x\\ny\""},
      {event(log::Level::Warn, "t", "ignored", {log::F("message", "from the field"), log::F("n", 1)}),
       "from the field (n=1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(log_event_composed_message(c.record), c.composed);

  EXPECT_EQ(record::interface_text(ui_log_payload(cases[1].record)),
            R"j({"ts":1700000000123,"level":"WARN","target":"t","message":"write failed (path=\"C:\\\\a \\\"b\\\"\" bytes=42)"})j");
}

TEST(LogHook, WhichEventsBecomeRecords) {
  Pipeline pipeline;
  // "obs" is left out but "obs-ffmpeg" is not, so that name is matched whole. For `telemetry` it
  // is enough that a part of the target after `::` starts with it, as "elsewhere::telemetry_x"
  // shows.
  struct Case {
    log::Level level;
    std::string_view target;
    bool queued;
  } cases[] = {
      {log::Level::Warn, QM_TARGET("store"), true},
      {log::Level::Error, QM_TARGET("store"), true},
      {log::Level::Info, QM_TARGET("store"), false},
      {log::Level::Debug, QM_TARGET("store"), false},
      {log::Level::Warn, "obs", false},
      {log::Level::Warn, "obs-ffmpeg", true},
      {log::Level::Error, QM_TARGET("telemetry"), false},
      {log::Level::Warn, QM_TARGET("telemetry::js"), false},
      {log::Level::Warn, "elsewhere::telemetry_x", false},
  };
  for (const Case& c : cases) {
    // Must stay directly above the `emit` call: the record's module is the file and line of the
    // call site.
    const int line = __LINE__ + 1;
    log::emit(c.level, c.target, "something happened", {log::F("n", 3)});
    // Emptied in each round, so the count belongs to this case alone.
    auto records = drain();
    ASSERT_EQ(records.size(), c.queued ? 1u : 0u) << c.target << " " << log::level_upper(c.level);
    if (!c.queued) continue;
    EXPECT_EQ(records[0].module, fmt::format("tests/telemetry/hook_test.cpp:{}", line));
    EXPECT_EQ(records[0].message, "something happened (n=3)");
    EXPECT_EQ(records[0].context, std::nullopt);
    EXPECT_EQ(records[0].source, c.level == log::Level::Error ? TelemetrySource::Error : TelemetrySource::Warning);
  }
}

TEST(LogHook, AnEventWithoutACallSiteIsNamedByItsTarget) {
  Pipeline pipeline;
  const int line = __LINE__ + 1;
  log::warn(QM_TARGET("store"), "formatted {}", 1);
  // This record is dispatched without a file or line, as an event bridged from a library would be,
  // so its target has to serve as the module.
  log::Record bridged;
  bridged.level = log::Level::Error;
  bridged.target = "libfoo";
  bridged.message = "from a library";
  log::dispatch(bridged);
  auto records = drain();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].module, fmt::format("tests/telemetry/hook_test.cpp:{}", line));
  EXPECT_EQ(records[1].module, "libfoo");
}

TEST(LogHook, NothingIsQueuedForAThreadThatSendsTelemetry) {
  Pipeline pipeline;
  {
    TelemetrySuppression sending;
    log::warn(QM_TARGET("backend"), "a warning on the sending road");
    log::error(QM_TARGET("backend"), "an error on the sending road");
  }
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(pipeline.with_message("on the sending road").size(), 2u);  // still logged

  // The warning may be logged before or during the scope below. It is queued either way, because
  // suppression counts for the thread that holds it and not for others.
  std::thread other([] { log::warn(QM_TARGET("backend"), "another thread"); });
  {
    TelemetrySuppression sending;
    other.join();
  }
  EXPECT_EQ(drain().size(), 1u);
}

TEST(LogHook, TheInterfaceStreamTakesInfoAndAboveWhileTheWindowExists) {
  std::atomic<int> asked{0};
  std::atomic<bool> window{true};
  shell::AppHandle app = qm::test::test_app_handle();
  const shell::EventSender<UiLogLine> stream{app, kLogEvent};
  // Declared after the stream, flag and counter it captures by reference, so it is destroyed first
  // and takes the forwarder away while they still exist.
  Pipeline pipeline([&]() -> const shell::EventSender<UiLogLine>* {
    asked.fetch_add(1);
    return window.load() ? &stream : nullptr;
  });
  log::trace(QM_TARGET("x"), "trace");
  log::debug(QM_TARGET("x"), "debug");
  // Events below Info are turned away before the window is even looked up.
  EXPECT_EQ(asked.load(), 0);
  log::info(QM_TARGET("x"), "info");
  log::warn(QM_TARGET("x"), "warn");
  EXPECT_EQ(asked.load(), 2);
  window.store(false);
  log::warn(QM_TARGET("x"), "while hidden in the tray");
  // The hook asks again for each event instead of keeping the earlier pointer, so a closed window
  // is noticed at once.
  EXPECT_EQ(asked.load(), 3);
  EXPECT_EQ(drain().size(), 2u);  // telemetry goes on without a window

  const auto sent = qm::test::test_host_of(app)->events();
  ASSERT_EQ(sent.size(), 2u);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].name, "log");
    EXPECT_EQ(sent[i].payload["level"], i == 0 ? "INFO" : "WARN");
    EXPECT_EQ(sent[i].payload["target"], QM_TARGET("x"));
    EXPECT_EQ(sent[i].payload["message"], i == 0 ? "info" : "warn");
  }
}

}  // namespace
}  // namespace qm::telemetry::testing
