#include "hotkeys/gate.h"

#include "diag/log.h"
#include "hotkeys/accelerator.h"
#include "hotkeys/actions.h"
#include "hotkeys/stored.h"

namespace qm::hotkeys {
namespace {

using platform::Shortcut;

Result<void> facility_missing() { return Err("global shortcuts are not available"); }

Result<void> register_with(HotkeyManager& manager, const Shortcut& shortcut, bool retry) {
  if (!manager.facility) return facility_missing();
  return retry ? hotkey_register_retry(*manager.facility, shortcut) : manager.facility->register_shortcut(shortcut);
}

Result<void> unregister_with(HotkeyManager& manager, const Shortcut& shortcut) {
  if (!manager.facility) return facility_missing();
  return manager.facility->unregister_shortcut(shortcut);
}

std::optional<Shortcut> binding_of(HotkeyManager& manager, std::string_view action) {
  std::lock_guard lock(manager.mutex);
  auto it = manager.bindings.find(action);
  if (it == manager.bindings.end()) return std::nullopt;
  return it->second;
}

bool stored_name(store::AppStore& store, std::string_view action) {
  return hotkeys_load(store).contains(std::string(action));
}

}  // namespace

Result<void> hotkey_register_retry(platform::ShortcutFacility& facility, const Shortcut& shortcut) {
  auto first = facility.register_shortcut(shortcut);
  if (first) return first;
  log::debug(kHotkeysTarget, "hotkey register failed ({}); unregistering and retrying once", first.error());
  (void)facility.unregister_shortcut(shortcut);
  return facility.register_shortcut(shortcut);
}

void hotkeys_facility_set(HotkeyManager& manager, std::shared_ptr<platform::ShortcutFacility> facility) {
  std::lock_guard gate(manager.gate_mutex);
  manager.facility = std::move(facility);
}

void hotkeys_register_at_startup(HotkeyManager& manager, store::AppStore& store) {
  const Json entries = hotkeys_load(store);
  {
    std::lock_guard gate(manager.gate_mutex);
    std::lock_guard lock(manager.mutex);
    for (const auto& [action, value] : entries.items()) {
      const std::string& text = value.get_ref<const std::string&>();
      if (text.empty()) continue;
      auto shortcut = accelerator_parse(text);
      if (!shortcut) {
        log::warn(kHotkeysTarget, "hotkey {}: unparseable accelerator '{}'", action, text);
        continue;
      }
      if (!hotkey_action_gated(action)) {
        if (auto registered = register_with(manager, *shortcut, true); !registered) {
          log::warn(kHotkeysTarget, "failed to register hotkey {} ({}): {}", action, text, registered.error());
          continue;
        }
      }
      manager.bindings[action] = *shortcut;
    }
  }
  hotkey_gate_apply(manager);
}

void hotkey_gate_apply(HotkeyManager& manager) {
  std::lock_guard gate(manager.gate_mutex);
  const bool target = manager.active.load() && manager.focus.load();
  if (target == manager.open.load()) return;
  std::vector<std::pair<std::string, Shortcut>> gated;
  {
    std::lock_guard lock(manager.mutex);
    for (auto action : GATED_HOTKEY_ACTIONS) {
      auto it = manager.bindings.find(action);
      if (it != manager.bindings.end()) gated.emplace_back(it->first, it->second);
    }
  }
  for (const auto& [action, shortcut] : gated) {
    if (target) {
      if (auto registered = register_with(manager, shortcut, true); !registered)
        log::warn(kHotkeysTarget, "failed to register gated hotkey {}: {}", action, registered.error());
    } else if (auto released = unregister_with(manager, shortcut); !released) {
      log::warn(kHotkeysTarget, "failed to unregister gated hotkey {}: {}", action, released.error());
    }
  }
  {
    std::lock_guard lock(manager.mutex);
    manager.open.store(target);
  }
  log::debug(kHotkeysTarget, "hotkey gate {}", target ? "open (registered)" : "closed (released)");
}

Result<void> hotkey_bind(HotkeyManager& manager, store::AppStore& store, std::string_view action,
                         std::string_view accel) {
  auto shortcut = accelerator_parse(accel);
  if (!shortcut) return Errf("Unrecognised shortcut: {}", accel);
  {
    std::lock_guard gate(manager.gate_mutex);
    {
      std::lock_guard lock(manager.mutex);
      for (const auto& [other, bound] : manager.bindings)
        if (other != action && bound == *shortcut) return Errf("{} is already bound to {}", accel, other);
    }
    const bool touched = !(hotkey_action_gated(action) && !manager.open.load());
    const std::optional<Shortcut> previous = binding_of(manager, action);
    if (touched) {
      if (previous) (void)unregister_with(manager, *previous);
      if (auto registered = register_with(manager, *shortcut, false); !registered) {
        // The binding still names the previous shortcut, so it is put back
        // in force rather than left released until the next start.
        if (previous) (void)register_with(manager, *previous, true);
        return registered;
      }
    }
    std::lock_guard lock(manager.mutex);
    manager.bindings[std::string(action)] = *shortcut;
  }
  return hotkeys_persist(store, action, accel);
}

Result<void> hotkey_clear(HotkeyManager& manager, store::AppStore& store, std::string_view action) {
  // A name bound through rebinding is grabbed system-wide like any other:
  // it must be possible to let it go.
  if (!hotkey_action_known(action) && !binding_of(manager, action) && !stored_name(store, action))
    return Errf("Unknown hotkey action: {}", action);
  {
    std::lock_guard gate(manager.gate_mutex);
    const bool released_already = hotkey_action_gated(action) && !manager.open.load();
    std::optional<Shortcut> removed;
    {
      std::lock_guard lock(manager.mutex);
      if (auto it = manager.bindings.find(action); it != manager.bindings.end()) {
        removed = it->second;
        manager.bindings.erase(it);
      }
    }
    if (removed && !released_already) (void)unregister_with(manager, *removed);
  }
  return hotkeys_persist(store, action, "");
}

void global_shortcut_handler(const std::shared_ptr<HotkeyManager>& manager, const Shortcut& shortcut,
                             platform::ShortcutState state) {
  if (state != platform::ShortcutState::Pressed) return;
  std::string action;
  {
    std::lock_guard lock(manager->mutex);
    for (const auto& [name, bound] : manager->bindings) {
      if (bound == shortcut) {
        action = name;
        break;
      }
    }
  }
  if (action == kToggleOverlay) {
    if (manager->actions.toggle_overlay) manager->actions.toggle_overlay();
  } else if (action == kManualRecordToggle) {
    auto task = [manager] { hotkey_manual_record_task(*manager); };
    if (manager->actions.post_blocking) manager->actions.post_blocking(std::move(task));
    else task();
  }
}

void hotkey_manual_record_task(HotkeyManager& manager) {
  if (!manager.actions.manual_capture) return;
  if (auto done = manager.actions.manual_capture(); !done)
    log::warn(kHotkeysTarget, "hotkey save_clip failed: {}", done.error());
}

void hotkey_gate_apply(const shell::AppHandle& app) {
  if (auto manager = app.state<HotkeyManager>()) hotkey_gate_apply(*manager);
}

}  // namespace qm::hotkeys
