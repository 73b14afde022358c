/*
 * Drives the diagnostics commands through a command table: the fixture registers them, gives the
 * app handle a store and puts a fake xdg-open first on PATH. A test dispatches a name with a JSON
 * payload and compares the success flag and value of the answer. What the opener was given comes
 * back through a side file written by another process, so tests poll for it.
 */
#include "diag_report/commands.h"
#include "diag/log_level.h"
#include "diag/diag_test_support.h"
#include "fixtures/dispatch.h"
#include "fixtures/eventually.h"
#include "support/test_host.h"
#include "store/app_store.h"

namespace qm::diag {
namespace {

namespace fs = std::filesystem;
using Answer = qm::testing::CommandAnswer;

class DiagCommands : public ::testing::Test {
 protected:
  DiagCommands() {
    register_diag_commands(table);
    app.manage(store::app_store_open_at(data.data() / "app.db"));
    // A stand-in for the desktop's opener that only notes what it was given.
    fs::create_directories(data.root() / "bin");
    test::write_file(data.root() / "bin" / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" +
                                                           (data.root() / "opened").string() + "\"\n");
    // Without the execute bit the PATH search would not pick this script.
    fs::permissions(data.root() / "bin" / "xdg-open", fs::perms::owner_all);
    old_path = std::getenv("PATH");
    ::setenv("PATH", (data.root().string() + "/bin:" + old_path).c_str(), 1);
  }
  ~DiagCommands() override {
    ::setenv("PATH", old_path.c_str(), 1);
    // LogLevelOverride leaves the level at warn, which would otherwise carry over to later tests
    // in the process.
    set_current_log_level(log::Level::Info);
  }
  Answer call(const std::string& name, const char* payload = "{}") {
    return qm::testing::dispatch_and_wait(table, app, name, Json::parse(payload));
  }
  std::vector<std::string> opened() {
    std::vector<std::string> lines;
    std::istringstream in(test::read_file(data.root() / "opened"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  test::ScopedDataDir data;
  test::ScopedClock clock;
  test::ScopedPipeline pipeline;
  std::string old_path;
  shell::AppHandle app = qm::test::test_app_handle();
  commands::CommandTable table;
};

TEST_F(DiagCommands, LogLevelOverride) {
  // The level is trimmed, matched without regard to case, and "warning" is answered by its short
  // form.
  EXPECT_EQ(call("log_level_set", R"({"level":" Warning "})"), (Answer{true, "warn"}));
  EXPECT_EQ(call("log_level_get"), (Answer{true, "warn"}));
  EXPECT_EQ(call("log_level_set", R"({"level":"verbose"})"),
            (Answer{false, "unknown level 'verbose' (use error, warn, info, debug or trace)"}));
  // A number and a missing key both fail; the last check shows that no failed call changed the
  // level.
  EXPECT_FALSE(call("log_level_set", R"({"level":3})").ok);
  EXPECT_FALSE(call("log_level_set").ok);
  EXPECT_EQ(call("log_level_get"), (Answer{true, "warn"}));
}

TEST_F(DiagCommands, ExportRepliesThePathAndOpensItsFolder) {
  log::info("t", "something to dump");
  Answer answer = call("diagnostics_export");
  ASSERT_TRUE(answer.ok) << answer.value;
  fs::path path = answer.value.get<std::string>();
  EXPECT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(path.parent_path(), data.logs() / "diagnostics");
  ASSERT_TRUE(qm::testing::eventually([&] { return !opened().empty(); }));
  EXPECT_EQ(opened()[0], (data.logs() / "diagnostics").string());

  // A plain file in the folder's place makes creating the bundle fail, even for root, whom
  // permission bits would not stop.
  fs::remove_all(data.logs());
  test::write_file(data.logs(), "not a folder");
  Answer failed = call("diagnostics_export");
  EXPECT_FALSE(failed.ok);
  EXPECT_TRUE(failed.value.get<std::string>().starts_with("create bundle: ")) << failed.value;
}

TEST_F(DiagCommands, OpenLogFolderRecreatesIt) {
  // Removed first, so its presence afterwards can only come from the command.
  fs::remove_all(data.logs());
  EXPECT_EQ(call("open_log_folder"), (Answer{true, nullptr}));
  EXPECT_TRUE(fs::is_directory(data.logs()));
  ASSERT_TRUE(qm::testing::eventually([&] { return !opened().empty(); }));
  EXPECT_EQ(opened()[0], data.logs().string());
}

}  // namespace
}  // namespace qm::diag
