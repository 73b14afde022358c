/*
 * Calls the two web-error commands through a command table and checks both places they can write
 * to: the events the log pipeline captured and the records on the process-wide telemetry queue.
 * The fixture registers the commands for each test, and `call` parses the JSON arguments and waits
 * for the answer, so log and queue can be read right after it. `drain` empties the queue as it
 * reads, so a later count covers what came since.
 */
#include "fixtures/dispatch.h"
#include "telemetry/commands.h"
#include "telemetry/worker.h"
#include "telemetry_fixture.h"

namespace qm::telemetry::testing {
namespace {

using qm::testing::CommandAnswer;

class WebErrorCommands : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, so the pipeline has already emptied the
  // queue and begun capturing when the commands are registered.
  WebErrorCommands() { register_telemetry_commands(table); }
  CommandAnswer call(const std::string& name, const char* args) {
    return qm::testing::dispatch_and_wait(table, app, name, Json::parse(args));
  }

  Pipeline pipeline;
  commands::CommandTable table;
  shell::AppHandle app = qm::test::test_app_handle();
};

TEST_F(WebErrorCommands, AnErrorIsLoggedOnceAndQueuedOnce) {
  EXPECT_EQ(call("report_js_error", R"({"message":"x is undefined"})"), (CommandAnswer{true, nullptr}));
  auto logged = pipeline.with_message("x is undefined");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].level, log::Level::Warn);
  EXPECT_EQ(logged[0].target, QM_TARGET("telemetry::js"));
  auto records = drain();
  ASSERT_EQ(records.size(), 1u);  // none through the hook
  EXPECT_EQ(records[0].module, "js");
  EXPECT_EQ(records[0].context, std::nullopt);
  EXPECT_EQ(records[0].source, TelemetrySource::Js);
  // Rebuilds a log record from the captured event to see the line the interface would show. The
  // call gave neither module nor route, so the fill-ins "js" and "?" appear.
  UiLogLine composed = ui_log_payload([&] {
    log::Record r;
    r.level = logged[0].level;
    r.target = logged[0].target;
    r.message = logged[0].message;
    r.fields = logged[0].fields;
    return r;
  }());
  EXPECT_EQ(composed.message, R"j(x is undefined (origin="js" module="js" route="?"))j");
  // The text is written once: the line carries it as the message only.
  log::Record as_logged;
  as_logged.message = logged[0].message;
  as_logged.fields = logged[0].fields;
  std::string line = log::format_line(as_logged, false);
  EXPECT_EQ(line.find("x is undefined"), line.rfind("x is undefined")) << line;

  EXPECT_EQ(call("report_js_error", R"({"message":"x is undefined","module":"lab","context":"at f","route":"/a"})"),
            (CommandAnswer{true, nullptr}));
  EXPECT_EQ(call("report_js_error", R"({"message":"x is undefined","module":"lab","route":"/b"})"),
            (CommandAnswer{true, nullptr}));
  records = drain();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].context, "at f");
  // The two reports differ in route and in context, yet share one fingerprint: neither takes part
  // in it, so the same error from two pages is grouped.
  EXPECT_EQ(telemetry_fingerprint("1.0.4", records[0]), telemetry_fingerprint("1.0.4", records[1]));
}

TEST_F(WebErrorCommands, BadArgumentsAreRejectedBeforeAnythingHappens) {
  // A wrong type for the message, a missing message, and a wrong type for each of two optional
  // arguments.
  for (const char* args : {R"({"message":5})", R"({})", R"({"message":"m","module":1})", R"({"message":"m","route":[]})"}) {
    EXPECT_FALSE(call("report_js_error", args).ok) << args;
  }
  EXPECT_FALSE(call("report_js_breadcrumb", R"({"level":"info"})").ok);
  EXPECT_TRUE(pipeline.events().empty());
  EXPECT_TRUE(drain().empty());
}

TEST_F(WebErrorCommands, BreadcrumbsOnlyReachTheLogs) {
  // The level must match "error" exactly to be logged at Info. "Error" and " error" are neither
  // case-folded nor trimmed and end at Debug like the rest.
  struct Case {
    const char* level;
    log::Level logged;
  } cases[] = {{"error", log::Level::Info}, {"Error", log::Level::Debug}, {"warn", log::Level::Debug},
               {"info", log::Level::Debug}, {" error", log::Level::Debug}};
  for (const Case& c : cases) {
    std::string args = json_dump(Json{{"level", c.level}, {"message", std::string("crumb ") + c.level}});
    EXPECT_EQ(call("report_js_breadcrumb", args.c_str()), (CommandAnswer{true, nullptr}));
    auto logged = pipeline.with_message(std::string("crumb ") + c.level);
    ASSERT_EQ(logged.size(), 1u) << c.level;
    EXPECT_EQ(logged[0].level, c.logged) << c.level;
  }
  EXPECT_TRUE(drain().empty());
}

}  // namespace
}  // namespace qm::telemetry::testing
