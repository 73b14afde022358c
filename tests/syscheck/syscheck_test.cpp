/*
 * Pins down the system report as exact JSON text and the repair instructions as exact shell text.
 * Reports come either straight from the report builder or through the command table on a host
 * without windows, and both are held against the same expected string. Two inputs outlive a single
 * call, the session type in the environment and the process-wide game access flag, so a test sets
 * those its expected text depends on before it asks for a report. Whether ptrace is blocked
 * depends on the machine, so that expectation is computed at run time.
 */
#include "syscheck/syscheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "commands/dispatcher.h"
#include "fixtures/dispatch.h"
#include "platform/data_dir.h"
#include "platform/ptrace_access.h"
#include "support/test_host.h"
#include "support/scoped_env.h"
#include "syscheck/commands.h"
#include "util/record_codec.h"

namespace qm::syscheck {
namespace {
using test::ScopedEnv;

// `session_type` goes in as raw JSON, so callers pass null or a text with its quotes already on.
// The manual fix is dumped through Json because its line breaks and quotes need escaping.
std::string expected_json(bool ptrace_blocked, const std::string& session_type, bool denied) {
  return fmt::format(
      R"({{"ptraceBlocked":{},"sessionType":{},"manualFix":{},"recordingSetupNeeded":false,"recordingManualFix":"","recorderMissing":false,"gameAccessDenied":{},"dataFolderProblem":null,"packageGrant":null}})",
      ptrace_blocked, session_type, Json(ptrace_manual_fix(platform::executable_path())).dump(), denied);
}

TEST(Syscheck, ReportJsonInItsKeyOrder) {
  bool blocked = platform::ptrace_blocked();
  // The flag belongs to the process and may still hold what another test set, so it is cleared
  // before the first report.
  platform::set_game_access_denied(false);
  {
    ScopedEnv session("XDG_SESSION_TYPE", std::nullopt);
    EXPECT_EQ(record::interface_text(syscheck_report()), expected_json(blocked, "null", false));
  }
  // An empty value and bytes that are not UTF-8 both read as null, while surrounding spaces are
  // kept: " wayland " is not trimmed.
  struct Case {
    const char* value;
    const char* json;
  } cases[] = {{"", "null"}, {"x11", "\"x11\""}, {" wayland ", "\" wayland \""}, {"\xff\xfe", "null"}};
  for (const auto& c : cases) {
    ScopedEnv session("XDG_SESSION_TYPE", std::string(c.value));
    EXPECT_EQ(record::interface_text(syscheck_report()), expected_json(blocked, c.json, false)) << c.value;
  }
}

TEST(Syscheck, TheFixGrantsThisProgramFirstAndOnlyNamesTheSystemWideSwitch) {
  // The path holds a space and a single quote: inside single quotes the shell needs '\'' for one
  // quote, which closes the text, adds an escaped quote and opens it again.
  EXPECT_EQ(ptrace_manual_fix("/opt/q m/it's/quillmarsh-rarivuzaz"),
            "sudo setcap cap_sys_ptrace+ep '/opt/q m/it'\\''s/quillmarsh-rarivuzaz'\n"
            "# Last resort, for the whole system: any program you run may then read the memory of your others.\n"
            "# sudo sysctl -w kernel.yama.ptrace_scope=0 && echo 'kernel.yama.ptrace_scope = 0' | sudo tee "
            "/etc/sysctl.d/60-quillmarsh-ptrace.conf");
  // With no path to name, the command leaves the lookup to the shell that runs it.
  EXPECT_TRUE(ptrace_manual_fix("").starts_with("sudo setcap cap_sys_ptrace+ep \"$(command -v quillmarsh-rarivuzaz)\"\n"));
  // Run as a script, the text does the narrow grant and nothing else: a
  // stand-in sudo records what it was asked.
  qm::test::TempDir dir;
  // Appending means a second sudo call would show up as a further line. Each temporary stream
  // closes at the end of its statement, so the script is complete before it runs.
  std::ofstream(dir / "sudo") << "#!/bin/sh\necho \"$*\" >> " << (dir / "asked").string() << "\n";
  std::filesystem::permissions(dir / "sudo", std::filesystem::perms::owner_all);
  std::ofstream(dir / "fix.sh") << ptrace_manual_fix("/opt/q m/it's/prog") << "\n";
  // The folder stands first in PATH, so sh finds this sudo before the system's.
  std::string run = "PATH=" + dir.path().string() + ":$PATH sh " + (dir / "fix.sh").string();
  ASSERT_EQ(std::system(run.c_str()), 0);
  std::ifstream asked(dir / "asked");
  std::stringstream text;
  text << asked.rdbuf();
  EXPECT_EQ(text.str(), "setcap cap_sys_ptrace+ep /opt/q m/it's/prog\n");
}

// Installed by the package, the fix follows what its setup chose: ask it
// again, join the group it offered the launcher to, or start the program
// through the package's command; the system-wide switch stays last, and
// commented out.
TEST(Syscheck, APackageInstallsFixFollowsItsSetup) {
  using Kind = platform::PtraceGrant::Kind;
  const platform::PackageInstall package{"/usr/bin/quillmarsh-companion", "/usr/lib/quillmarsh-companion/ptrace-launcher"};
  // Keeps everything from the first line break on, the break included, so it can be joined
  // directly to each expected first command; the path /x only affects the part cut off.
  const std::string last_resort = ptrace_manual_fix("/x").substr(ptrace_manual_fix("/x").find('\n'));
  struct Case {
    platform::PtraceGrant grant;
    const char* text;
    const char* fix;
  } cases[] = {
      {{Kind::Declined, ""}, "declined", "sudo dpkg-reconfigure quillmarsh-companion"},
      {{Kind::OtherGroup, "quillmarsh-companion"}, "otherGroup",
       "sudo adduser \"$USER\" 'quillmarsh-companion'\n# Then log out and in again: a new group counts from the next login."},
      {{Kind::Granted, "quillmarsh-companion"}, "granted", "'/usr/bin/quillmarsh-companion'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(package_ptrace_fix(c.grant, package), c.fix + last_resort) << c.text;
    EXPECT_EQ(package_grant_text(c.grant.kind), c.text);
  }
  SyscheckReport report;
  report.manual_fix = "fix";
  report.package_grant = "declined";
  EXPECT_TRUE(record::interface_text(report).ends_with(R"("dataFolderProblem":null,"packageGrant":"declined"})"));
}

TEST(Syscheck, ADataFolderProblemNamesTheFolderAndTheReason) {
  SyscheckReport report;
  report.data_folder_problem = diag::DataFolderProblem{"/data/quillmarsh-companion", "database or disk is full"};
  report.manual_fix = "fix";
  EXPECT_EQ(record::interface_text(report),
            R"({"ptraceBlocked":false,"sessionType":null,"manualFix":"fix","recordingSetupNeeded":false,)"
            R"("recordingManualFix":"","recorderMissing":false,"gameAccessDenied":false,)"
            R"("dataFolderProblem":{"folder":"/data/quillmarsh-companion","reason":"database or disk is full"},)"
            R"("packageGrant":null})");
}

TEST(Syscheck, GameAccessDeniedFollowsTheLastOpen) {
  platform::set_game_access_denied(true);
  EXPECT_TRUE(syscheck_report().game_access_denied);
  platform::set_game_access_denied(false);
  EXPECT_FALSE(syscheck_report().game_access_denied);
}

TEST(Syscheck, PtraceFollowsYamaAndTheCapability) {
  int scope = platform::yama_ptrace_scope();
  // Scope 3 blocks even with the capability, 1 and 2 block only without it, and anything lower
  // does not block: scope 1 with the capability gives false.
  bool expected = scope >= 3 || (scope >= 1 && !platform::has_cap_sys_ptrace());
  EXPECT_EQ(platform::ptrace_blocked(), expected) << "scope " << scope;
}

TEST(Syscheck, TheFixCommandsAnswerTheSameReportAndChangeNothing) {
  commands::CommandTable table;
  register_syscheck_commands(table);
  shell::AppHandle app = qm::test::test_app_handle();
  ScopedEnv session("XDG_SESSION_TYPE", std::string("x11"));
  platform::set_game_access_denied(false);
  auto check = qm::testing::dispatch_and_wait(table, app, "system_check", Json::object());
  ASSERT_TRUE(check.ok);
  for (const char* name : {"ptrace_fix", "recording_fix"}) {
    auto answer = qm::testing::dispatch_and_wait(table, app, name, Json::object());
    // The whole answer is compared with one taken before either fix command ran, so a changed
    // report would show here.
    EXPECT_EQ(answer, check) << name;
  }
  EXPECT_EQ(check.text, expected_json(platform::ptrace_blocked(), "\"x11\"", false));
}

}  // namespace
}  // namespace qm::syscheck
