#pragma once
// The interface's commands for the shell itself (links, the close prompt
// and guard, the calling window, launch at login; the logs folder is the
// diagnostics' own), and the two flags through which the interface steers
// the main window's close.
#include <optional>
#include <string>

#include "commands/dispatcher.h"
#include "shell/window.h"
#include "util/event.h"
#include "util/json.h"

namespace qm::app {

// A close the guard held, and a close that asks the user what to do: the
// page answers the second with window_close_choice. Neither carries more.
inline constexpr Event<std::nullptr_t> kCloseGuardEvent{"close_guard"};
inline constexpr Event<std::nullptr_t> kClosePromptEvent{"close_prompt"};

// Armed by the interface while a close must be held (the close handler
// emits `close_guard` instead). Cleared when the main window is destroyed.
bool close_guard_armed(const shell::AppHandle& app);
void set_close_guard_armed(const shell::AppHandle& app, bool armed);
// One close of the main window that goes to the tray without a prompt.
void set_close_hide_once(const shell::AppHandle& app);
bool take_close_hide_once(const shell::AppHandle& app);

// How far the drawn frame lies inside the window's rectangle on each side,
// each clamped to 0..64.
struct FrameInsets {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const FrameInsets&) const = default;
};
FrameInsets frame_insets_between(const shell::Rect& window, const shell::Rect& frame);
// Four zeros when the window cannot be measured.
FrameInsets window_frame_insets_read(const shell::Window& window);

// What remembering a close choice changes in the preferences:
// `general.exitOnClose` = exit and `general.closeBehaviorRemembered` = true.
Json close_choice_changes(bool exit);

void register_window_commands(commands::CommandTable& table);

}  // namespace qm::app
