#pragma once
// System-wide hotkeys: a modifier set and one key named by its W3C UI
// Events `code` ("KeyO", "F9", "ArrowUp"). On X11 they are key grabs on the
// root window over a connection of the facility's own, behind one mutex, so
// any thread registers directly and none waits for the main thread. Presses
// and releases reach one handler on the main loop's thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "util/result.h"

namespace qm::platform {

enum ShortcutModifier : std::uint8_t {
  kModifierAlt = 1,
  kModifierControl = 2,
  kModifierShift = 4,
  kModifierSuper = 8,
};

struct Shortcut {
  std::uint8_t modifiers = 0;  // ShortcutModifier bits
  std::string code;
  bool operator==(const Shortcut&) const = default;
};

// "Control+Shift+KeyO": for log lines and error texts.
std::string shortcut_text(const Shortcut& shortcut);

enum class ShortcutState { Pressed, Released };
using ShortcutHandler = std::function<void(const Shortcut&, ShortcutState)>;

class ShortcutFacility {
 public:
  virtual ~ShortcutFacility() = default;
  virtual Result<void> register_shortcut(const Shortcut& shortcut) = 0;
  virtual Result<void> unregister_shortcut(const Shortcut& shortcut) = 0;
};

// The X keysym a `code` stands for, when the facility knows the key.
std::optional<std::uint32_t> shortcut_code_keysym(std::string_view code);

class X11Shortcuts final : public ShortcutFacility, public std::enable_shared_from_this<X11Shortcuts> {
 public:
  // Never fails: without an X display every registration answers why.
  static std::shared_ptr<X11Shortcuts> open(ShortcutHandler handler);
  ~X11Shortcuts() override;
  X11Shortcuts(const X11Shortcuts&) = delete;
  X11Shortcuts& operator=(const X11Shortcuts&) = delete;

  // Another client's grab of the same combination fails with a text
  // naming it; nothing is left half grabbed.
  Result<void> register_shortcut(const Shortcut& shortcut) override;
  Result<void> unregister_shortcut(const Shortcut& shortcut) override;

  // Adds the connection to the default GLib main context: from then on the
  // handler runs on the thread that runs that context's loop.
  void watch_in_main_loop();

  // Reads what has arrived and hands it to the handler on this thread.
  // The main loop's watch calls it; false once the connection is gone.
  bool dispatch_pending();

 private:
  struct Grab {
    Shortcut shortcut;
    std::uint8_t keycode = 0;
    std::uint16_t mask = 0;
  };
  struct Impl;

  explicit X11Shortcuts(ShortcutHandler handler);
  Result<Grab> grab_of(const Shortcut& shortcut);
  void ungrab(const Grab& grab);
  // Events read while checking a request wait here for the main loop.
  void take_queued_events_locked();
  void wake_main_loop();

  ShortcutHandler handler_;
  std::mutex mutex_;
  std::unique_ptr<Impl> impl_;
  std::string unavailable_;  // why nothing can be grabbed; empty when it can
  std::vector<Grab> grabs_;
  std::deque<void*> pending_;  // xcb_generic_event_t*, owned
  bool watching_ = false;
  // Main loop only: keys held down, so an auto-repeat press is dropped.
  std::map<std::uint8_t, Shortcut> down_;
};

}  // namespace qm::platform
