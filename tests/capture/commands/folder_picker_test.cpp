// The capture folder chooser as the user meets it: a real dialog on the
// harness's X server, answered with the keyboard through xdotool.
#include <gtest/gtest.h>

#include <future>
#include <sstream>

#include "capture/commands/capture_folder.h"
#include "capture/commands/commands.h"
#include "capture/commands/gtk_loop_host.h"
#include "capture/manager.h"
#include "capture/store/capture_settings.h"
#include "fixtures/dispatch.h"
#include "fixtures/eventually.h"
#include "platform/child_process.h"
#include "support/scoped_env.h"

namespace qm::capture {
namespace {

namespace fs = std::filesystem;
using qm::testing::CommandAnswer;

Result<std::string> xdotool(std::vector<std::string> args) {
  // The caller gives only the subcommand and its arguments. After this insert args[1] is the
  // subcommand, which the error text uses, so the list must not be empty.
  args.insert(args.begin(), "xdotool");
  auto child = platform::ChildProcess::spawn({.argv = args, .out = platform::Stdio::Pipe, .err = platform::Stdio::Pipe});
  if (!child) return Unexpected(child.error());
  // The output is read before the wait: a child that fills its pipe would otherwise block while
  // this side waited for it to exit.
  auto output = TRY(child->collect());
  auto status = TRY(child->wait());
  if (!status.success()) return Err("xdotool " + args[1] + ": " + output.err);
  return output.out;
}

// The ids of the visible windows titled as the chooser.
std::vector<std::string> chooser_windows() {
  // The name is a pattern, and the anchors keep out windows whose title only contains the
  // chooser's. A search that fails reads as no windows below.
  auto ids = xdotool({"search", "--onlyvisible", "--name", std::string("^") + std::string(kPickDirTitle) + "$"});
  std::vector<std::string> out;
  std::istringstream lines(ids ? *ids : "");
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// The chooser's window once it is mapped, or nothing within 20 s.
std::optional<std::string> chooser_window() {
  std::optional<std::string> out;
  qm::testing::eventually([&] {
    if (auto ids = chooser_windows(); !ids.empty()) out = ids.front();
    return out.has_value();
  });
  return out;
}

bool chooser_gone() {
  // The window may leave the screen a little after the command has answered, so its absence is
  // polled for.
  return qm::testing::eventually([] { return chooser_windows().empty(); });
}

class PickDirTest : public ::testing::Test {
 protected:
  PickDirTest() {
    manager_->clip_store = clip_store_open();
    app_.manage(manager_);
    register_capture_clip_commands(table_);
    fs::create_directories(captures());
    EXPECT_TRUE(capture_setting_put(*manager_->clip_store, kCaptureDirKey, captures().string()));
  }

  fs::path captures() const { return root_ / "captures"; }

  // The dispatch waits until the dialog is answered, so it runs on a thread of its own and leaves
  // the test free to press the keys. Its 60 seconds outlast the 20 given to the chooser to appear.
  std::future<CommandAnswer> pick() {
    return std::async(std::launch::async, [this] {
      return qm::testing::dispatch_and_wait(table_, app_, "capture_pick_dir", Json::object(),
                                            std::chrono::seconds(60));
    });
  }

  // Gives the chooser the keyboard, then sends `keys` to it.
  void keys_to(const std::string& window, const std::vector<std::vector<std::string>>& steps) {
    // With --sync the call returns only once the window is active; keys sent sooner could land in
    // another window.
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", window})) << "activate";
    for (const auto& step : steps) ASSERT_TRUE(xdotool(step)) << step[0];
  }

  qm::test::TempDir dir_;
  fs::path root_ = dir_.path();
  // Members are set up in this order before the constructor's body runs, so the variable already
  // points at the temporary folder when the store is opened.
  qm::test::ScopedEnv local_{"LOCALAPPDATA", root_.string()};
  std::shared_ptr<CaptureManager> manager_ = std::make_shared<CaptureManager>();
  // Work meant for the main thread goes to the toolkit's loop through this host, since the dialog
  // must live on the thread that runs that loop.
  shell::AppHandle app_{std::make_shared<GtkHost>()};
  commands::CommandTable table_;
};

TEST_F(PickDirTest, EscapeCancelsAndATypedFolderIsTheAnswerButNothingIsStored) {
  ASSERT_TRUE(GtkLoop::get().ready()) << "no display for the toolkit";

  auto cancelled = pick();
  auto window = chooser_window();
  ASSERT_TRUE(window) << "no window titled " << kPickDirTitle;
  keys_to(*window, {{"key", "Escape"}});
  ASSERT_EQ(cancelled.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // Cancelling is a successful answer with null, not an error.
  EXPECT_EQ(cancelled.get(), (CommandAnswer{true, nullptr}));
  // The first chooser has to be gone before the second is asked for, or the search by title could
  // find the old window.
  ASSERT_TRUE(chooser_gone());

  // The space in the name shows that the path comes back in one piece.
  const fs::path chosen = root_ / "picked folder";
  fs::create_directories(chosen);
  auto picked = pick();
  window = chooser_window();
  ASSERT_TRUE(window) << "no second chooser";
  // Ctrl+L opens the chooser's location entry, the path is typed with 10 ms between keys, and
  // Return accepts it.
  keys_to(*window, {{"key", "ctrl+l"}, {"type", "--delay", "10", chosen.string()}, {"key", "Return"}});
  ASSERT_EQ(picked.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(picked.get(), (CommandAnswer{true, chosen.string()}));
  EXPECT_TRUE(chooser_gone());

  // The command only reports the choice; the stored setting keeps its earlier folder.
  EXPECT_EQ(capture_setting_get(*manager_->clip_store, kCaptureDirKey), captures().string());
}

}  // namespace
}  // namespace qm::capture
