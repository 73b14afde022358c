// The recorder's commands as the page calls them through the dispatcher,
// their texts exactly as the page receives them.
#include <gtest/gtest.h>

#include <memory>

#include "commands/dispatcher.h"
#include "fixtures/dispatch.h"
#include "recorder/commands.h"
#include "recorder/field_log.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace qm::recorder {
namespace {

// Each test gets its own folder, environment, command table and app. The fixture manages no
// recorder, so a test that needs one has to add it before its first call.
class RecorderCommands : public ::testing::Test {
 protected:
  RecorderCommands() { register_recorder_commands(table_); }
  qm::testing::CommandAnswer call(const std::string& name, Json args = Json::object()) {
    return qm::testing::dispatch_and_wait(table_, app_, name, std::move(args));
  }

  qm::test::TempDir temp_{"qm-recorder-commands"};
  // Declared after temp_ because it needs that path: members are built in the order declared and
  // destroyed in reverse, so the variable is set only while the folder object exists.
  qm::test::ScopedEnv data_{"XDG_DATA_HOME", temp_.path().string()};
  commands::CommandTable table_;
  shell::AppHandle app_ = qm::test::test_app_handle();
};

TEST_F(RecorderCommands, StatusStartAndStopTexts) {
  app_.manage(std::make_shared<FieldLogRecorder>());
  EXPECT_EQ(call("recording_status").text, R"({"active":false})");
  // Stopping while idle is a normal answer, not an error, and it carries no path.
  EXPECT_EQ(call("stop_recording").text, R"({"active":false,"lines":0})");

  const auto started = call("start_recording");
  ASSERT_TRUE(started.ok) << started.text;
  const std::string path = started.value.get<std::string>();
  EXPECT_TRUE(path.ends_with(kFieldLogName)) << path;
  // dump() adds the quotes and escapes that the path has inside the replies.
  const std::string quoted = Json(path).dump();
  EXPECT_EQ(call("recording_status").text, R"({"active":true,"path":)" + quoted + R"(,"lines":0,"fields":null})");

  // A second start while recording is accepted: the path stays the same and the new field list
  // replaces the old one.
  ASSERT_TRUE(call("start_recording", {{"fields", {"kills", "deaths"}}}).ok);
  EXPECT_EQ(call("recording_status").text,
            R"({"active":true,"path":)" + quoted + R"(,"lines":0,"fields":["kills","deaths"]})");
  EXPECT_EQ(call("stop_recording").text, R"({"active":false,"path":)" + quoted + R"(,"lines":0})");
}

// The arguments are read before the recorder is looked up.
TEST_F(RecorderCommands, WithoutARecorderTheArgumentsAreCheckedFirst) {
  // A string where a list is expected. This test manages no recorder, so an argument error instead
  // of "not running" shows which check comes first.
  const auto mistyped = call("start_recording", {{"fields", "kills"}});
  EXPECT_FALSE(mistyped.ok);
  EXPECT_TRUE(mistyped.value.get<std::string>().starts_with("invalid args `fields` for command `start_recording`"))
      << mistyped.text;
  for (const char* name : {"start_recording", "stop_recording", "recording_status"})
    EXPECT_EQ(call(name), (qm::testing::CommandAnswer{false, "the field-log recorder is not running"})) << name;
}

}  // namespace
}  // namespace qm::recorder
