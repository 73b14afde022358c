// The one rule that names the program a process runs.
#include <gtest/gtest.h>

#include <chrono>

#include "fixtures/eventually.h"
#include "platform/child_process.h"
#include "platform/proc_info.h"

namespace qm::platform {
namespace {

// A child that runs `sleep` under the first argument `arg0`.
Result<ChildProcess> sleeper(const std::string& arg0) {
  return ChildProcess::spawn({.argv = {"bash", "-c", "exec -a \"$0\" sleep 30", arg0}});
}

// bash becomes sleep a moment after the start; the kernel shows the new
// name a moment before the new command line.
std::optional<std::string> path_once_exec_done(const ChildProcess& child) {
  auto pid = static_cast<std::uint32_t>(child.pid());
  const bool done = qm::testing::eventually([&] {
    auto info = process_info(pid);
    return info && info->comm == "sleep" && !info->arg0.empty();
  });
  if (!done) return std::nullopt;
  return program_path(pid);
}

TEST(ProgramPath, TheLoadersFirstArgumentNamesAWindowsProgram) {
  auto windows_program = sleeper("C:\\games\\tools/Tool.EXE");
  ASSERT_TRUE(windows_program) << windows_program.error();
  EXPECT_EQ(path_once_exec_done(*windows_program), "C:\\games\\tools/Tool.EXE");
  EXPECT_EQ(process_info(static_cast<std::uint32_t>(windows_program->pid()))->program, "Tool.EXE");

  // Any other first argument is only what the program was called.
  auto started = sleeper("renamed-sleep");
  ASSERT_TRUE(started) << started.error();
  ChildProcess& native = *started;
  auto path = path_once_exec_done(native);
  ASSERT_TRUE(path);
  EXPECT_EQ(program_file_name(*path), "sleep");
  EXPECT_EQ(process_info(static_cast<std::uint32_t>(native.pid()))->program, "sleep");

  native.kill();
  ASSERT_TRUE(native.wait());
  EXPECT_EQ(program_path(static_cast<std::uint32_t>(native.pid())), std::nullopt);
}

TEST(ProgramPath, FileNameIsTheLastComponentAtEitherSlash) {
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/sleep", "sleep"},  {"C:\\Program Files\\Discord\\Discord.exe", "Discord.exe"},
      {"Z:\\a/b\\Tool.EXE", "Tool.EXE"}, {"plain", "plain"},
      {"/trailing/", ""},
  };
  for (auto [path, name] : cases) EXPECT_EQ(program_file_name(path), name) << path;
}

}  // namespace
}  // namespace qm::platform
