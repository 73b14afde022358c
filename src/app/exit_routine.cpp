#include "app/exit_routine.h"

#include <chrono>
#include <future>

#include "app/app_run.h"
#include "app/main_window.h"
#include "diag/diag_init.h"
#include "diag/log.h"
#include "diag/session_identity.h"
#include "diag/session_marker.h"
#include "store/app_store.h"
#include "util/owned_threads.h"
#include "util/thread.h"
#include "util/time.h"

namespace qm::app {
namespace {
using namespace std::chrono_literals;

// How long a caller off the main thread waits for the window work; a main
// loop that does not answer in that time must not hold up the exit.
constexpr auto kMainThreadWait = 2s;
// How long the exit waits, all threads together, for them to end.
constexpr auto kThreadJoinAtExit = 3s;

}  // namespace

void save_window_state(const shell::AppHandle& app) {
  QM_ASSERT_MAIN_THREAD();
  main_window_persist_maximized(app);
  (void)shell::window_state_save(app, kWindowStateFlags);
}

void main_window_persist_maximized(const shell::AppHandle& app) {
  QM_ASSERT_MAIN_THREAD();
  auto window = app.get_window(kMainWindowLabel);
  if (!window) return;
  auto store = app.state<store::AppStore>();
  if (!store) return;
  (void)store::settings_set(*store, "window_maximized", window->is_maximized() ? "1" : "0");
}

void app_prepare_shutdown(const shell::AppHandle& app) {
  if (on_main_thread()) {
    save_window_state(app);
  } else {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    if (app.run_on_main([app, done] {
          save_window_state(app);
          done->set_value();
        }))
      (void)finished.wait_for(kMainThreadWait);
  }
  set_shutting_down(app);
  diag::session_mark_clean_exit();
  std::uint64_t now = unix_ms_now();
  std::uint64_t start = diag::process_start_ms();
  std::uint64_t uptime_s = now > start ? (now - start) / 1000 : 0;
  log::emit(log::Level::Info, QM_ROOT_TARGET, "shutting down", {log::F("uptime_s", uptime_s)});
  // The session file keeps taking lines: what the rest of the exit says (a
  // thread that did not end) belongs in it. The exit's last step stops it.
  diag::log_guard_sync();
}

void threads_stop_and_join() {
  thread_owners_request_stop();
  for (const std::string& thread : thread_owners_join_until(std::chrono::steady_clock::now() + kThreadJoinAtExit))
    log::emit(log::Level::Warn, QM_ROOT_TARGET, "thread did not end at exit", {log::F("thread", thread)});
}

}  // namespace qm::app
