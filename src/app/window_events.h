#pragma once
// What a close of the main window leads to (held by the guard, closed to
// the tray, exit, or a prompt), and the clean-up when it is destroyed.
#include <functional>
#include <optional>
#include <string_view>

#include "shell_interface/app_handle.h"
#include "shell/window.h"
#include "store/app_store.h"

namespace qm::app {

enum class CloseOutcome { HeldByGuard, ToTray, Exit, Prompt };

// The decision, in the order its conditions are tested: the guard, the
// one-shot hide (taken), then the remembered preferences (read only when
// needed).
struct ClosePreferences {
  bool remembered = false;
  bool exit_on_close = false;
};
CloseOutcome close_decide(bool guard_armed, const std::function<bool()>& take_hide_once,
                          const std::function<ClosePreferences()>& read_preferences);

// The main window's event handler.
void main_window_event(const shell::AppHandle& app, shell::Window& window, shell::WindowEvent& event);

// The features that keep work going only for an open window (the party
// finder, the board game, the friends panel, the history page, the ad
// surfaces) listen for the window going to the tray, in that order. Once,
// after their managers are managed.
void features_follow_main_window(const shell::AppHandle& app);

// Saves what the next window restores and tells the listening features that
// the window is gone. The shell then destroys the window.
void close_to_tray(const shell::AppHandle& app);

}  // namespace qm::app
