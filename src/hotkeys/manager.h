#pragma once
// Managed state of the global hotkeys: the bindings in force, the gate
// flags that arm the gated action, and the shortcut facility they are
// registered with.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <optional>

#include "platform/active_window.h"
#include "platform/global_shortcuts.h"
#include "util/locked.h"
#include "util/owned_threads.h"
#include "util/result.h"

namespace qm::hotkeys {

// What a press does beyond the hotkeys' own state; the program fills these.
struct HotkeyActions {
  // Shows the main window when it is hidden or missing, hides it when it is
  // visible. Main thread.
  std::function<void()> toggle_overlay;
  // The record key's manual record/save action. Blocking pool.
  std::function<Result<void>()> manual_capture;
  // Runs a task on the blocking pool.
  std::function<void(std::function<void()>)> post_blocking;
};

class HotkeyManager {
 public:
  // Action name to the shortcut meant to be in force; the gated action keeps
  // its entry while the gate holds it released. Its lock also covers the
  // writing of `open`.
  Locked<std::map<std::string, platform::Shortcut, std::less<>>> bindings;

  std::atomic<bool> active{false};  // the game is attached
  std::atomic<bool> focus{true};    // the game or this program is in front
  std::atomic<bool> open{false};    // the gated actions are registered
  // The attached game's process id, 0 when none.
  std::atomic<std::uint32_t> game_pid{0};

  // The active window the focus gate last reported; an attach falls back on
  // it when the window cannot be asked for at that moment. Deciding `focus`
  // (from the attach state, the game's process id and the active window) is
  // one step under its lock, so the focus gate's thread and an attach never
  // leave a value computed from a stale process id.
  Locked<std::optional<platform::ActiveWindow>> last_foreground;

  // Without one every registration fails. Every registration and release
  // runs under its lock, taken before that of `bindings`: a gate
  // application, a binding or a clearing is one unit that no other sees
  // half done. The facility never waits for the main thread, so holding it
  // there cannot stall the loop for long.
  Locked<std::shared_ptr<platform::ShortcutFacility>> facility;
  HotkeyActions actions;
  // The focus gate's ("hotkey-focus-gate"): its stop ends the following of
  // the active window.
  ThreadOwner threads{"focus-gate"};
};

}  // namespace qm::hotkeys
