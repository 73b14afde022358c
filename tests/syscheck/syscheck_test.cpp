#include "syscheck/syscheck.h"

#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "fixtures/dispatch.h"
#include "platform/ptrace_access.h"
#include "support/test_host.h"
#include "support/scoped_env.h"
#include "syscheck/commands.h"

namespace qm::syscheck {
namespace {
using test::ScopedEnv;

std::string expected_json(bool ptrace_blocked, const std::string& session_type, bool denied) {
  return fmt::format(
      R"({{"ptraceBlocked":{},"sessionType":{},"manualFix":"sudo sysctl -w kernel.yama.ptrace_scope=0 && echo 'kernel.yama.ptrace_scope = 0' | sudo tee /etc/sysctl.d/60-quillmarsh-ptrace.conf","recordingSetupNeeded":false,"recordingManualFix":"","recorderMissing":false,"gameAccessDenied":{}}})",
      ptrace_blocked, session_type, denied);
}

TEST(Syscheck, ReportJsonInItsKeyOrder) {
  bool blocked = platform::ptrace_blocked();
  platform::set_game_access_denied(false);
  {
    ScopedEnv session("XDG_SESSION_TYPE", std::nullopt);
    EXPECT_EQ(json_dump(syscheck_report().to_json()), expected_json(blocked, "null", false));
  }
  struct Case {
    const char* value;
    const char* json;
  } cases[] = {{"", "null"}, {"x11", "\"x11\""}, {" wayland ", "\" wayland \""}, {"\xff\xfe", "null"}};
  for (const auto& c : cases) {
    ScopedEnv session("XDG_SESSION_TYPE", std::string(c.value));
    EXPECT_EQ(json_dump(syscheck_report().to_json()), expected_json(blocked, c.json, false)) << c.value;
  }
  EXPECT_EQ(std::string(kPtraceManualFix).size(), 131u);
}

TEST(Syscheck, GameAccessDeniedFollowsTheLastOpen) {
  platform::set_game_access_denied(true);
  EXPECT_TRUE(syscheck_report().game_access_denied);
  platform::set_game_access_denied(false);
  EXPECT_FALSE(syscheck_report().game_access_denied);
}

TEST(Syscheck, PtraceFollowsYamaAndTheCapability) {
  int scope = platform::yama_ptrace_scope();
  bool expected = scope >= 3 || (scope >= 1 && !platform::has_cap_sys_ptrace());
  EXPECT_EQ(platform::ptrace_blocked(), expected) << "scope " << scope;
}

TEST(Syscheck, TheFixCommandsAnswerTheSameReportAndChangeNothing) {
  commands::CommandTable table;
  register_syscheck_commands(table);
  shell::AppHandle app = qm::test::test_app_handle();
  ScopedEnv session("XDG_SESSION_TYPE", std::string("x11"));
  auto check = qm::testing::dispatch_and_wait(table, app, "system_check", Json::object());
  ASSERT_TRUE(check.ok);
  for (const char* name : {"ptrace_fix", "recording_fix"}) {
    auto answer = qm::testing::dispatch_and_wait(table, app, name, Json::object());
    EXPECT_EQ(answer, check) << name;
  }
  EXPECT_EQ(check.value["sessionType"], "x11");
}

}  // namespace
}  // namespace qm::syscheck
