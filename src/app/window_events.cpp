/*
 * Decides what a close of the main window leads to and carries it out. A close request reaches
 * main_window_event, which hands the guard flag and two callbacks to close_decide and then acts on
 * the outcome: three of the four set `prevent` and stop the close, while the way to the tray lets
 * it go on. features_follow_main_window registers the listeners that the announcement in
 * close_to_tray reaches later, so it has to run before the first such close.
 */
#include "app/window_events.h"

#include "adsurface/surfaces.h"
#include "app/exit_routine.h"
#include "app/main_window.h"
#include "app/web_view_recovery.h"
#include "app/window_commands.h"
#include "c4/manager.h"
#include "friends/manager.h"
#include "shell_interface/main_window_events.h"
#include "history/manager.h"
#include "lfg/manager.h"
#include "util/json.h"
#include "util/thread.h"

namespace qm::app {

// The callbacks run only when their turn comes: an armed guard returns before `take_hide_once` is
// called, so the one-shot is still there for the next close. With neither in play, remembered =
// true and exit_on_close = false give ToTray, while remembered = false gives Prompt whatever
// exit_on_close says.
CloseOutcome close_decide(bool guard_armed, const std::function<bool()>& take_hide_once,
                          const std::function<ClosePreferences()>& read_preferences) {
  if (guard_armed) return CloseOutcome::HeldByGuard;
  if (take_hide_once()) return CloseOutcome::ToTray;
  ClosePreferences prefs = read_preferences();
  if (!prefs.remembered) return CloseOutcome::Prompt;
  return prefs.exit_on_close ? CloseOutcome::Exit : CloseOutcome::ToTray;
}

// A feature whose page lives in the main window hears each time the window
// goes to the tray; its manager is looked up then, as it may be managed after
// this runs.
template <typename Manager>
void follow_main_window(const shell::AppHandle& app, void (*hidden)(Manager&)) {
  // Only the function pointer is captured, by value, since the callback outlives this call.
  shell::on_main_window_hidden(app, [hidden](const shell::AppHandle& app) {
    if (auto manager = app.state<Manager>()) hidden(*manager);
  });
}

void features_follow_main_window(const shell::AppHandle& app) {
  follow_main_window(app, lfg::lfg_main_window_hidden);
  follow_main_window(app, c4::c4_main_window_hidden);
  follow_main_window(app, friends::friends_main_window_hidden);
  follow_main_window(app, history::history_main_window_hidden);
  follow_main_window(app, adsurface::ad_surface_close);
}

void close_to_tray(const shell::AppHandle& app) {
  save_window_state(app);
  shell::main_window_hidden_announce(app);
}

void main_window_event(const shell::AppHandle& app, shell::Window& window, shell::WindowEvent& event) {
  QM_ASSERT_MAIN_THREAD();
  switch (event.kind) {
    case shell::WindowEventKind::CloseRequested: {
      auto outcome = close_decide(close_guard_armed(app), [&] { return take_close_hide_once(app); }, [&] {
        ClosePreferences prefs;
        // Without a store both flags stay false, so the outcome is a prompt.
        if (auto store = app.state<store::AppStore>()) {
          prefs.remembered = store::pref_general_flag(*store, "closeBehaviorRemembered");
          prefs.exit_on_close = store::pref_general_flag(*store, "exitOnClose");
        }
        return prefs;
      });
      switch (outcome) {
        case CloseOutcome::HeldByGuard:
          *event.prevent = true;
          app.emit(kCloseGuardEvent, nullptr);
          break;
        // `prevent` is left untouched here, so the shell carries the close through.
        case CloseOutcome::ToTray:
          close_to_tray(app);
          break;
        case CloseOutcome::Exit:
          *event.prevent = true;
          app_prepare_shutdown(app);
          app.request_exit(0);
          break;
        case CloseOutcome::Prompt:
          *event.prevent = true;
          app.emit(kClosePromptEvent, nullptr);
          break;
      }
      break;
    }
    case shell::WindowEventKind::Destroyed:
      // The destruction of an older window (a rebuild whose old window goes
      // after the new one exists) must not clear the new window's state.
      if (window.build_id() == main_window_build_id(app)) {
        set_close_guard_armed(app, false);
        clear_main_window_present(app);
      }
      break;
    case shell::WindowEventKind::WebProcessGone:
      main_window_web_process_gone(app, window);
      break;
    default:
      break;
  }
}

}  // namespace qm::app
