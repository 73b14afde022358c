/*
 * Decides what happens when the main window's web process ends: load the page again, or show a
 * message with Restart and Exit. The choice rests on the time of the last reload, kept in the
 * app's lifecycle state, so it carries over from one end to the next.
 */
#include "app/web_view_recovery.h"

#include "app/exit_routine.h"
#include "app/lifecycle.h"
#include "diag/log.h"
#include "shell/prompt.h"
#include "util/thread.h"

namespace qm::app {
namespace {

constexpr std::string_view kTarget = QM_TARGET("app::web_view");

// The steady clock keeps the spacing right when the system time is changed.
std::int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void show_stopped_message(const shell::AppHandle& app, shell::Window& window) {
  shell::prompt_in_window_show(
      window,
      shell::Prompt{
          .headline = "The window stopped working",
          .text = "Quillmarsh Rarivuzaz could not bring its window back. Restart the program to open it again.",
          .choices = {{"Restart",
                       [app] {
                         log::info(kTarget, "restart chosen after the web process ended");
                         app_prepare_shutdown(app);
                         app.request_restart();
                       }},
                      {"Exit",
                       [app] {
                         log::info(kTarget, "exit chosen after the web process ended");
                         app_prepare_shutdown(app);
                         app.request_exit(0);
                       }}}});
}

}  // namespace

void set_web_reload_spacing(const shell::AppHandle& app, std::chrono::milliseconds spacing) {
  app_lifecycle(app).web_reload_spacing_ms = spacing.count();
}

void main_window_web_process_gone(const shell::AppHandle& app, shell::Window& window) {
  QM_ASSERT_MAIN_THREAD();
  AppLifecycle& state = app_lifecycle(app);
  const std::int64_t now = steady_ms();
  const std::int64_t last = state.web_reload_at_ms.load();
  // The first end has no earlier reload to compare with, so it always reloads. With a spacing of
  // 60000 ms and a reload at 100000, an end at 130000 shows the message, while one at 160000
  // reloads, as 60000 is not less than the spacing.
  if (last != AppLifecycle::kNeverReloaded && now - last < state.web_reload_spacing_ms.load()) {
    log::error(kTarget, "the main window's web process ended again within {} ms of the last reload; "
                        "showing the restart message",
               state.web_reload_spacing_ms.load());
    show_stopped_message(app, window);
    return;
  }
  state.web_reload_at_ms = now;
  log::warn(kTarget, "the main window's web process ended; loading the interface again");
  // Not inside the view's own signal: the next turn of the loop.
  std::weak_ptr<shell::Window> weak = window.shared_from_this();
  // The weak pointer lets the window go away before the queued reload runs, which then does
  // nothing. If the reload cannot be queued, the message is shown at once.
  if (!app.run_on_main([weak] {
        if (auto alive = weak.lock()) alive->reload();
      }))
    show_stopped_message(app, window);
}

}  // namespace qm::app
