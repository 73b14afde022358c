/*
 * Connects the managed hotkey manager to the X11 shortcut facility. A shortcut goes from the
 * facility to the manager's handler, which has the actions set here to work with: toggling the
 * main window, manual capture and posting to the worker pool.
 */
#include "app/hotkey_host.h"

#include "app/main_window.h"
#include "capture/triggers/manual_capture.h"
#include "focus_gate/focus_gate.h"
#include "hotkeys/gate.h"
#include "platform/global_shortcuts.h"
#include "shell/window.h"
#include "store/app_store.h"
#include "util/worker_pool.h"

namespace qm::app {
namespace {

void toggle_main_window(const shell::AppHandle& app) {
  auto window = app.get_window(kMainWindowLabel);
  if (!window) {
    (void)main_window_show_or_build(app);
    return;
  }
  // A minimised window counts as visible, so a press hides it.
  if (!window->is_visible()) main_window_bring_to_front(app, *window);
  else window->hide();
}

hotkeys::HotkeyActions hotkey_actions(const shell::AppHandle& app) {
  hotkeys::HotkeyActions actions;
  actions.toggle_overlay = [app] { toggle_main_window(app); };
  // The capture state is looked up once, when the actions are made, so it must be managed by then.
  actions.manual_capture = [capture = app.state<capture::AutoCapture>()] {
    return capture::manual_capture_action(capture);
  };
  actions.post_blocking = [](std::function<void()> task) { pool_post(std::move(task)); };
  return actions;
}

}  // namespace

void hotkeys_start(const shell::AppHandle& app) {
  auto store = app.state<store::AppStore>();
  auto manager = app.state<hotkeys::HotkeyManager>();
  if (!store || !manager) return;
  // Held weakly, so a shortcut that arrives after the manager has ended does nothing.
  std::weak_ptr<hotkeys::HotkeyManager> weak = manager;
  auto facility = platform::X11Shortcuts::open([weak](const platform::Shortcut& shortcut, platform::ShortcutState state) {
    if (auto held = weak.lock()) hotkeys::global_shortcut_handler(held, shortcut, state);
  });
  facility->watch_in_main_loop();
  // Actions and facility are in place before registration, so the first press finds them.
  manager->actions = hotkey_actions(app);
  hotkeys::hotkeys_facility_set(*manager, facility);
  hotkeys::hotkeys_register_at_startup(*manager, *store);
  focus_gate::focus_gate_start(*manager);
}

}  // namespace qm::app
