#pragma once
// The desktop side of the program's tests: one real shell per process, a
// fresh application per test, and the GLib loop turned by hand.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "app/app_run.h"
#include "app/main_window.h"
#include "app/window_commands.h"
#include "app/window_events.h"
#include "adsurface/manager.h"
#include "c4/manager.h"
#include "commands/dispatcher.h"
#include "diag/diag_test_support.h"
#include "fixtures/eventually.h"
#include "friends/manager.h"
#include "history/manager.h"
#include "lfg/manager.h"
#include "shell/shell.h"
#include "shell/shell_core.h"
#include "shell/window_state.h"
#include "store/app_store.h"
#include "support/temp_dir.h"

namespace qm::app::test {

// The application as one test sees it: the shell's windows, events and main
// loop, with managed state of its own, so what the program keeps for the
// whole run (the main window's state, the exit's flag) starts fresh in every
// test.
class TestApp final : public shell::AppHost {
 public:
  explicit TestApp(std::shared_ptr<shell::AppHost> shell) : shell_(std::move(shell)) {}

  void emit(std::string_view event, std::string_view payload_text) override { shell_->emit(event, payload_text); }
  bool run_on_main(std::function<void()> task) override { return shell_->run_on_main(std::move(task)); }
  bool run_on_main_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    return shell_->run_on_main_after(delay, std::move(task));
  }
  shell::WindowPtr get_window(std::string_view label) override { return shell_->get_window(label); }
  std::vector<shell::WindowPtr> windows() override { return shell_->windows(); }
  Result<shell::WindowPtr> create_window(const shell::WindowConfig& config) override {
    return shell_->create_window(config);
  }
  void request_exit(int code) override { shell_->request_exit(code); }
  void request_restart() override { shell_->request_restart(); }
  const std::vector<std::string>& args() const override { return shell_->args(); }
  const shell::WindowIcon* default_window_icon() const override { return shell_->default_window_icon(); }

 private:
  std::shared_ptr<shell::AppHost> shell_;
};

// One real shell per test process, under the desktop harness: GTK and
// WebKit initialised, and a run handler that records exit requests and
// hands them to the current test's application.
struct TestShell {
  shell::ShellBuilder builder;
  qm::test::TempDir data_dir{"qm-app-test"};
  std::filesystem::path data = data_dir.path();
  std::shared_ptr<store::AppStore> store;
  std::shared_ptr<lfg::LfgManager> lfg = lfg::lfg_manager_new();
  std::shared_ptr<c4::C4Manager> c4 = c4::c4_manager_new();
  std::shared_ptr<friends::FriendsManager> friends = friends::friends_manager_new();
  std::shared_ptr<history::HistoryManager> history = history::history_manager_new();
  std::shared_ptr<adsurface::AdSurfaceManager> ads = std::make_shared<adsurface::AdSurfaceManager>();
  shell::AppHandle current;  // the running test's application; main thread only
  std::mutex mutex;
  std::vector<int> exit_requests;

  TestShell() {
    std::filesystem::create_directories(data / "bin");
    ::setenv("LOCALAPPDATA", data.c_str(), 1);
    // What the program hands to the desktop lands in a file, not in a
    // browser: a stand-in xdg-open comes first on PATH.
    {
      std::ofstream script(data / "bin/xdg-open");
      script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " << (data / "opened").string() << "\n";
    }
    std::filesystem::permissions(data / "bin/xdg-open", std::filesystem::perms::owner_all);
    ::setenv("PATH", ((data / "bin").string() + ":" + std::getenv("PATH")).c_str(), 1);
    store = store::app_store_open_at(data / "app.db");
    char arg0[] = "app-test";
    char* argv[] = {arg0, nullptr};
    auto built = builder.build(1, argv);
    if (!built) throw std::runtime_error(built.error());
    builder.core()->run_handler = [this](const shell::AppHandle&, shell::RunEvent& event) {
      if (event.kind != shell::RunEventKind::ExitRequested || !current.valid()) return;
      app_run_event(current, event);
      // Keep the loop alive for the next test whatever the decision was.
      if (!*event.prevent) {
        std::lock_guard lock(mutex);
        exit_requests.push_back(event.code);
        *event.prevent = true;
      }
    };
  }
  // A fresh application over the shell, managing the shared feature objects.
  shell::AppHandle fresh_app() {
    shell::AppHandle app(std::make_shared<TestApp>(builder.handle().host()));
    app.manage(store);
    app.manage(lfg);
    app.manage(c4);
    app.manage(friends);
    app.manage(history);
    app.manage(ads);
    features_follow_main_window(app);
    return app;
  }
  // Everything handed to xdg-open so far, one line each.
  std::vector<std::string> opened() {
    std::vector<std::string> out;
    std::ifstream in(data / "opened");
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  std::vector<int> exits() {
    std::lock_guard lock(mutex);
    return exit_requests;
  }
};

inline TestShell& the_shell() {
  static TestShell* shell = new TestShell();
  return *shell;
}

// Turns the loop until `pred` holds or the time is up.
template <typename Pred>
bool pump_until(Pred pred, std::chrono::milliseconds timeout = qm::testing::kEventuallyLimit) {
  return qm::testing::eventually(
      [&] {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        return pred();
      },
      timeout);
}

// GDK flips the maximised state of a window the window manager has not
// mapped yet locally, and the map that follows overwrites the flip with the
// state the window was shown in. Tests that change the state wait for it.
bool mapped_by_window_manager(const shell::Window& window);

// Waits until the X server has handled every request sent so far.
void sync_with_x_server();

// Turns the loop until what was asked of it and of the X server so far has
// been handled: a window nobody showed is as it will stay.
inline void pump_until_settled() {
  sync_with_x_server();
  (void)pump_until([] { return true; });
}

// The last step of bringing the main window to the front: the focus looked
// at again once the window manager has mapped the window.
inline constexpr const char* kFocusCheckedAfterMapping = "main window revealed; the focus checked after its mapping";

// Each test starts without a main window, with a fresh application and
// empty settings.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell_ = &the_shell();
    app_ = shell_->fresh_app();
    shell_->current = app_;
    set_reveal_fallback_delay(app_, std::chrono::seconds(30));
    reset();
  }
  void TearDown() override {
    reset();
    shell_->current = {};
  }
  void reset() {
    if (auto window = app().get_window(kMainWindowLabel)) window->destroy();
    EXPECT_TRUE(pump_until([&] { return !app().get_window(kMainWindowLabel); }));
    for (const char* key : {"preferences", "window_maximized", "window_geometry_logical_v1", "pending_update"})
      (void)store().exec("DELETE FROM settings WHERE key = ?1", {std::string(key)});
    std::error_code ec;
    std::filesystem::remove(shell::window_state_file(), ec);
    std::filesystem::remove(shell_->data / "opened", ec);
  }
  const shell::AppHandle& app() { return app_; }
  store::AppStore& store() { return *shell_->store; }
  TestShell& test_shell() { return *shell_; }

  diag::test::ScopedPipeline pipeline_;
  diag::test::CaptureLayer& log() { return *pipeline_.capture; }

  // Turns the loop until the `shows` bring-to-fronts of `window` so far
  // have run their course: the window manager has mapped it and each show's
  // last step has come. Whatever the shows set has landed by then.
  bool pump_until_in_front(const shell::Window& window, std::size_t shows = 1) {
    const std::string id = std::to_string(window.x11_id());
    return pump_until([&] {
      if (!window.is_visible() || !mapped_by_window_manager(window)) return false;
      const auto checks = log().with_message(kFocusCheckedAfterMapping);
      return std::ranges::count(checks, id, [](const diag::test::Captured& c) { return c.field("window"); }) >=
             static_cast<std::ptrdiff_t>(shows);
    });
  }

 private:
  TestShell* shell_ = nullptr;
  shell::AppHandle app_;
};

}  // namespace qm::app::test
