// The focus gate on the desktop harness (Xvfb with openbox): the record key
// is grabbed only while the game is attached and this program's window or
// the game's is active.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "fixtures/eventually.h"
#include "fixtures/log_capture.h"
#include "focus_gate/focus_gate.h"
#include "platform/active_window.h"
#include "hotkeys/gate.h"
#include "support/scoped_env.h"
#include "support/x_windows.h"
#include "support/environment.h"

namespace qm::focus_gate {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kCtrlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;

TEST(FocusRule, WindowsAndProcesses) {
  hotkeys::HotkeyManager manager;
  const auto self = static_cast<std::uint32_t>(::getpid());
  EXPECT_FALSE(foreground_focus_check(manager, {0, self}));
  EXPECT_FALSE(foreground_focus_check(manager, {7, 0}));
  EXPECT_TRUE(foreground_focus_check(manager, {7, self}));
  EXPECT_FALSE(foreground_focus_check(manager, {7, 4242}));  // no game: foreign
  manager.game_pid = 4242;
  EXPECT_TRUE(foreground_focus_check(manager, {7, 4242}));
  EXPECT_FALSE(foreground_focus_check(manager, {7, 4243}));
}

// A process that stands for the game: its window is the test's, named as
// its own.
pid_t idle_child() {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::pause();
    ::_exit(0);
  }
  return pid;
}

TEST(FocusGateDesktop, TheRecordKeyFollowsAttachAndTheActiveWindow) {
  test::XTestClient client;
  if (!client.usable()) QM_NEEDS("an X display") << "no X server answers on DISPLAY";
  test::TempDir dir;
  auto store = store::app_store_open_at(dir.path() / "app.db");
  auto manager = std::make_shared<hotkeys::HotkeyManager>();
  hotkeys::hotkeys_facility_set(*manager, platform::X11Shortcuts::open({}));
  hotkeys::hotkeys_register_at_startup(*manager, *store);

  const pid_t game = idle_child();
  const xcb_window_t ours = client.window_for(static_cast<std::uint32_t>(::getpid()));
  const xcb_window_t games = client.window_for(static_cast<std::uint32_t>(game));
  const xcb_window_t foreign = client.window_for(1);
  for (auto window : {ours, games, foreign}) client.map(window, true);
  // Until the window manager has made a first window active the root has
  // no active-window property and an activation can be lost: ask again
  // until the window is the active one.
  auto activate = [&](xcb_window_t window) {
    const std::string command = "xdotool windowactivate --sync " + std::to_string(window) + " 2>/dev/null";
    EXPECT_TRUE(qm::testing::eventually([&] {
      (void)std::system(command.c_str());
      auto active = platform::active_window_now();
      return active && active->window == window;
    })) << "window " << window << " never became active";
  };
  auto record_key_held = [&] { return client.grabbed_elsewhere(kCtrlShift, XK_r); };
  auto becomes = [&](bool held) { return qm::testing::eventually([&] { return record_key_held() == held; }); };

  activate(games);
  focus_gate_start(*manager);
  EXPECT_TRUE(becomes(false)) << "not attached yet";
  hotkey_gate_refresh_after_attach(*manager, true, static_cast<std::uint32_t>(game));
  EXPECT_TRUE(becomes(true));
  activate(foreign);
  EXPECT_TRUE(becomes(false));
  activate(ours);
  EXPECT_TRUE(becomes(true));
  activate(foreign);
  EXPECT_TRUE(becomes(false));
  activate(games);
  EXPECT_TRUE(becomes(true));
  hotkey_gate_refresh_after_attach(*manager, false, 0);
  EXPECT_TRUE(becomes(false));
  EXPECT_EQ(manager->game_pid, 0U);

  ::kill(game, SIGKILL);
  ::waitpid(game, nullptr, 0);
}

TEST(FocusGateDesktop, WithoutADisplayItWarnsOnceAndEnds) {
  test::ScopedEnv no_display("DISPLAY", std::nullopt);
  testing::LogCapture logs;
  hotkeys::HotkeyManager manager;
  focus_gate_run(manager);  // returns: the thread would end here
  EXPECT_EQ(logs.matching(log::Level::Warn, "focus gate: SetWinEventHook failed; hotkeys stay attach-gated only").size(), 1U);
}

TEST(FocusGateRefresh, UnchangedFlagAndPidApplyNothing) {
  testing::LogCapture logs;
  hotkeys::HotkeyManager manager;
  hotkey_gate_refresh_after_attach(manager, false, 0);
  EXPECT_TRUE(logs.matching(log::Level::Debug, "hotkey gate").empty());
  manager.active = true;
  manager.game_pid = 99;
  manager.focus = false;
  manager.open = false;
  hotkey_gate_refresh_after_attach(manager, true, 99);
  EXPECT_TRUE(logs.matching(log::Level::Debug, "hotkey gate").empty());
}

TEST(FocusGateRefresh, AnUnknownActiveWindowLeavesTheGateToTheAttachState) {
  test::ScopedEnv no_display("DISPLAY", std::nullopt);
  hotkeys::HotkeyManager manager;
  hotkey_gate_refresh_after_attach(manager, true, 99);
  EXPECT_TRUE(manager.focus);
  EXPECT_TRUE(manager.open);
  hotkey_gate_refresh_after_attach(manager, false, 0);
  EXPECT_FALSE(manager.open);
}

// The game's window came to the front before the attach, when its process
// was still foreign; the attach cannot ask for the active window now, and
// decides from the one the focus gate last reported.
TEST(FocusGateRefresh, AnAttachDecidesFromTheLastReportedWindowWhenItCannotAsk) {
  test::ScopedEnv no_display("DISPLAY", std::nullopt);
  hotkeys::HotkeyManager manager;
  focus_gate_on_foreground(manager, {7, 4242});
  EXPECT_FALSE(manager.focus);
  hotkey_gate_refresh_after_attach(manager, true, 4242);
  EXPECT_TRUE(manager.focus);
  EXPECT_TRUE(manager.open);
  focus_gate_on_foreground(manager, {8, 5151});
  EXPECT_FALSE(manager.open);
}

}  // namespace
}  // namespace qm::focus_gate
