#include "focus_gate/focus_gate.h"

#include <unistd.h>

#include "diag/log.h"
#include "hotkeys/gate.h"
#include "util/owned_threads.h"

namespace qm::focus_gate {
namespace {

constexpr std::string_view kFocusGateTarget = QM_TARGET("focus_gate::win");

}  // namespace

bool foreground_focus_check(const hotkeys::HotkeyManager& manager, const platform::ActiveWindow& window) {
  if (window.window == 0 || window.pid == 0) return false;
  if (window.pid == static_cast<std::uint32_t>(::getpid())) return true;
  const std::uint32_t game = manager.game_pid.load();
  return game != 0 && game == window.pid;
}

void focus_gate_on_foreground(hotkeys::HotkeyManager& manager, const platform::ActiveWindow& window) {
  bool changed = manager.last_foreground.with([&](std::optional<platform::ActiveWindow>& last) {
    last = window;
    const bool focused = foreground_focus_check(manager, window);
    return manager.focus.exchange(focused) != focused;
  });
  // The gate reads the flags as they stand when it runs, so of two racing
  // applications the later one sees the latest values.
  if (changed) hotkeys::hotkey_gate_apply(manager);
}

void focus_gate_run(hotkeys::HotkeyManager& manager) {
  auto followed = platform::active_window_follow(
      [&](const platform::ActiveWindow& window) { focus_gate_on_foreground(manager, window); },
      std::chrono::milliseconds(100), this_thread_stop_fd());
  if (!followed) {
    log::debug(kFocusGateTarget, "focus gate: {}", followed.error());
    log::warn(kFocusGateTarget, "focus gate: SetWinEventHook failed; hotkeys stay attach-gated only");
  }
}

void focus_gate_start(hotkeys::HotkeyManager& manager) {
  // Without the thread the gate follows the attach state alone. The thread
  // is the manager's own, so the manager outlives it.
  log::thread_started(kFocusGateTarget, "hotkey-focus-gate",
                      manager.threads.start("hotkey-focus-gate", [&manager] { focus_gate_run(manager); }));
}

void hotkey_gate_refresh_after_attach(hotkeys::HotkeyManager& manager, bool attached, std::uint32_t pid) {
  bool changed = manager.last_foreground.with([&](const std::optional<platform::ActiveWindow>& last) {
    const bool was_attached = manager.active.exchange(attached);
    const std::uint32_t new_pid = attached ? pid : 0;
    const std::uint32_t old_pid = manager.game_pid.exchange(new_pid);
    if (was_attached == attached && old_pid == new_pid) return false;
    // Where the active window cannot be asked for now, the one the focus
    // gate last reported stands in; where none is known at all (no display,
    // or a window manager that does not say), `focus` keeps its value, so
    // the gate follows the attach state alone rather than staying shut.
    if (attached) {
      std::optional<platform::ActiveWindow> window;
      if (auto now = platform::active_window_now()) window = *now;
      else window = last;
      if (window) manager.focus.store(foreground_focus_check(manager, *window));
    }
    return true;
  });
  if (changed) hotkeys::hotkey_gate_apply(manager);
}

}  // namespace qm::focus_gate
