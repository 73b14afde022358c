/*
 * Keeps the shortcuts registered with the facility in step with the manager's bindings and the
 * stored texts. Start-up fills the bindings and registers the ungated ones; the gate later
 * registers or releases the gated ones as the attach and focus flags change. Binding and clearing
 * alter one action under the facility lock and write the store after that lock is released. Where
 * both locks are needed, the facility's is taken first and the bindings' inside it. A press runs
 * the other way, from shortcut to action name to the program's callback.
 */
#include "hotkeys/gate.h"

#include "diag/log.h"
#include "hotkeys/accelerator.h"
#include "hotkeys/actions.h"
#include "hotkeys/stored.h"

namespace qm::hotkeys {
namespace {

using platform::Shortcut;
using Facility = std::shared_ptr<platform::ShortcutFacility>;
using Bindings = std::map<std::string, Shortcut, std::less<>>;

Result<void> facility_missing() { return Err("global shortcuts are not available"); }

// `facility` is the manager's, under its lock.
Result<void> register_with(const Facility& facility, const Shortcut& shortcut, bool retry) {
  if (!facility) return facility_missing();
  return retry ? hotkey_register_retry(*facility, shortcut) : facility->register_shortcut(shortcut);
}

Result<void> unregister_with(const Facility& facility, const Shortcut& shortcut) {
  if (!facility) return facility_missing();
  return facility->unregister_shortcut(shortcut);
}

// Returns a copy, so the caller can use the shortcut after the bindings lock is released.
std::optional<Shortcut> binding_of(HotkeyManager& manager, std::string_view action) {
  return manager.bindings.with([&](const Bindings& bindings) -> std::optional<Shortcut> {
    auto it = bindings.find(action);
    if (it == bindings.end()) return std::nullopt;
    return it->second;
  });
}

// The loaded texts include the defaults, and an action cleared to "" still counts as stored.
bool stored_name(store::AppStore& store, std::string_view action) {
  return hotkeys_load(store).find(action) != nullptr;
}

}  // namespace

// The release in between may fail simply because nothing was held, so its result is dropped; the
// caller sees the outcome of the second attempt.
Result<void> hotkey_register_retry(platform::ShortcutFacility& facility, const Shortcut& shortcut) {
  auto first = facility.register_shortcut(shortcut);
  if (first) return first;
  log::debug(kHotkeysTarget, "hotkey register failed ({}); unregistering and retrying once", first.error());
  (void)facility.unregister_shortcut(shortcut);
  return facility.register_shortcut(shortcut);
}

void hotkeys_facility_set(HotkeyManager& manager, std::shared_ptr<platform::ShortcutFacility> facility) {
  manager.facility.put(std::move(facility));
}

// The store is read before either lock is taken.
void hotkeys_register_at_startup(HotkeyManager& manager, store::AppStore& store) {
  const HotkeyTexts entries = hotkeys_load(store);
  manager.facility.with([&](const Facility& facility) {
    manager.bindings.with([&](Bindings& bindings) {
      for (const auto& [action, text] : entries.entries) {
        if (text.empty()) continue;
        auto shortcut = accelerator_parse(text);
        if (!shortcut) {
          log::warn(kHotkeysTarget, "hotkey {}: unparseable accelerator '{}'", action, text);
          continue;
        }
        // A gated action is only recorded here, and registering it is left to the gate. An ungated
        // one that fails to register is kept out of the bindings, so it does not count as a
        // conflict in a later binding.
        if (!hotkey_action_gated(action)) {
          if (auto registered = register_with(facility, *shortcut, true); !registered) {
            log::warn(kHotkeysTarget, "failed to register hotkey {} ({}): {}", action, text, registered.error());
            continue;
          }
        }
        bindings[action] = *shortcut;
      }
    });
  });
  // This takes the facility lock itself, so it runs after the block above has let go of it.
  hotkey_gate_apply(manager);
}

void hotkey_gate_apply(HotkeyManager& manager) {
  manager.facility.with([&](const Facility& facility) {
    const bool target = manager.active.load() && manager.focus.load();
    // With the initial flags, active is false and so is the target, which equals the closed gate:
    // nothing is registered until a game is attached.
    if (target == manager.open.load()) return;
    // The pairs are copied out so the bindings lock is not held during the facility calls below;
    // the facility lock still keeps bindings and clearings out.
    std::vector<std::pair<std::string, Shortcut>> gated;
    manager.bindings.with([&](const Bindings& bindings) {
      for (auto action : GATED_HOTKEY_ACTIONS) {
        auto it = bindings.find(action);
        if (it != bindings.end()) gated.emplace_back(it->first, it->second);
      }
    });
    for (const auto& [action, shortcut] : gated) {
      if (target) {
        if (auto registered = register_with(facility, shortcut, true); !registered)
          log::warn(kHotkeysTarget, "failed to register gated hotkey {}: {}", action, registered.error());
      } else if (auto released = unregister_with(facility, shortcut); !released) {
        log::warn(kHotkeysTarget, "failed to unregister gated hotkey {}: {}", action, released.error());
      }
    }
    manager.bindings.with([&](const Bindings&) { manager.open.store(target); });
    log::debug(kHotkeysTarget, "hotkey gate {}", target ? "open (registered)" : "closed (released)");
  });
}

Result<void> hotkey_bind(HotkeyManager& manager, store::AppStore& store, std::string_view action,
                         std::string_view accel) {
  auto shortcut = accelerator_parse(accel);
  if (!shortcut) return Errf("Unrecognised shortcut: {}", accel);
  auto bound = manager.facility.with([&](const Facility& facility) -> Result<void> {
    // The check also covers a gated action whose shortcut is currently released, so the record
    // key's shortcut cannot be taken while the gate is closed. The action's own entry is skipped,
    // which lets it be bound again to the same shortcut.
    TRY(manager.bindings.with([&](const Bindings& bindings) -> Result<void> {
      for (const auto& [other, bound] : bindings)
        if (other != action && bound == *shortcut) return Errf("{} is already bound to {}", accel, other);
      return {};
    }));
    // False only for a gated action behind a closed gate. The new shortcut is then just recorded,
    // and the gate registers it on opening.
    const bool touched = !(hotkey_action_gated(action) && !manager.open.load());
    const std::optional<Shortcut> previous = binding_of(manager, action);
    if (touched) {
      // The old shortcut goes first, so binding an action to the shortcut it already has does not
      // collide with its own registration.
      if (previous) (void)unregister_with(facility, *previous);
      if (auto registered = register_with(facility, *shortcut, false); !registered) {
        // The binding still names the previous shortcut, so it is put back
        // in force rather than left released until the next start.
        if (previous) (void)register_with(facility, *previous, true);
        return registered;
      }
    }
    manager.bindings.with([&](Bindings& bindings) { bindings[std::string(action)] = *shortcut; });
    return {};
  });
  if (!bound) return bound;
  // Reached only once the binding has succeeded, so a refused shortcut never replaces the stored
  // text.
  return hotkeys_persist(store, action, accel);
}

Result<void> hotkey_clear(HotkeyManager& manager, store::AppStore& store, std::string_view action) {
  // A name bound through rebinding is grabbed system-wide like any other:
  // it must be possible to let it go.
  if (!hotkey_action_known(action) && !binding_of(manager, action) && !stored_name(store, action))
    return Errf("Unknown hotkey action: {}", action);
  manager.facility.with([&](const Facility& facility) {
    // While the gate is closed a gated shortcut is not held, so erasing its entry is enough.
    const bool released_already = hotkey_action_gated(action) && !manager.open.load();
    std::optional<Shortcut> removed = manager.bindings.with([&](Bindings& bindings) -> std::optional<Shortcut> {
      auto it = bindings.find(action);
      if (it == bindings.end()) return std::nullopt;
      Shortcut found = it->second;
      bindings.erase(it);
      return found;
    });
    if (removed && !released_already) (void)unregister_with(facility, *removed);
  });
  // An empty text is stored instead of removing the entry, because loading starts from the
  // defaults and a missing entry would bring the default shortcut back.
  return hotkeys_persist(store, action, "");
}

void global_shortcut_handler(const std::shared_ptr<HotkeyManager>& manager, const Shortcut& shortcut,
                             platform::ShortcutState state) {
  if (state != platform::ShortcutState::Pressed) return;
  // The name is copied out so the callbacks run without the bindings lock. An unbound shortcut
  // gives an empty name, which matches neither action below.
  std::string action = manager->bindings.with([&](const Bindings& bindings) {
    for (const auto& [name, bound] : bindings)
      if (bound == shortcut) return name;
    return std::string();
  });
  if (action == kToggleOverlay) {
    if (manager->actions.toggle_overlay) manager->actions.toggle_overlay();
  } else if (action == kManualRecordToggle) {
    // The task holds its own shared pointer, so the manager outlives the wait for the pool.
    // Without a pool callback it runs at once on the calling thread.
    auto task = [manager] { hotkey_manual_record_task(*manager); };
    if (manager->actions.post_blocking) manager->actions.post_blocking(std::move(task));
    else task();
  }
}

// Nobody waits for the result, so a failure is only logged.
void hotkey_manual_record_task(HotkeyManager& manager) {
  if (!manager.actions.manual_capture) return;
  if (auto done = manager.actions.manual_capture(); !done)
    log::warn(kHotkeysTarget, "hotkey save_clip failed: {}", done.error());
}

}  // namespace qm::hotkeys
