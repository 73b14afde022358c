#pragma once
// Keeps the hotkeys' `focus` flag current: true while the active window
// belongs to this program or to the attached game. It follows the window
// manager's active window on the "hotkey-focus-gate" thread.
#include <cstdint>

#include "hotkeys/manager.h"
#include "platform/active_window.h"

namespace qm::focus_gate {

// The focus rule: no window, or a window that names no process, is
// foreign; this process's own windows and the attached game's count.
bool foreground_focus_check(const hotkeys::HotkeyManager& manager, const platform::ActiveWindow& window);

// A new active window: the rule's answer swapped into `focus`, and the gate
// applied when that changed it.
void focus_gate_on_foreground(hotkeys::HotkeyManager& manager, const platform::ActiveWindow& window);

// Body of "hotkey-focus-gate": follows the active window until the display
// goes away. Without a display, or under a window manager that does not
// announce the active window, it warns once and returns.
void focus_gate_run(hotkeys::HotkeyManager& manager);

// Starts the thread, owned by `manager`, whose end waits for it; a thread
// that cannot be started is logged, and the gate then follows the attach
// state alone.
void focus_gate_start(hotkeys::HotkeyManager& manager);

// After each attach check and on detach: the attach flag and the game's
// process id swapped in; when either changed and the game is attached, the
// focus rule applied to the current active window (when it can be known);
// then the gate.
void hotkey_gate_refresh_after_attach(hotkeys::HotkeyManager& manager, bool attached, std::uint32_t pid);

}  // namespace qm::focus_gate
