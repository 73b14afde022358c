#pragma once
// Registering the hotkeys, the gate that arms the record key, binding and
// clearing, and what a press does.
#include <memory>
#include <string_view>

#include "diag/log.h"
#include "shell_interface/app_handle.h"
#include "hotkeys/manager.h"
#include "store/app_store.h"

namespace qm::hotkeys {

inline constexpr std::string_view kHotkeysTarget = QM_TARGET("hotkeys");

// Registers; on failure releases the same shortcut and tries once more.
Result<void> hotkey_register_retry(platform::ShortcutFacility& facility, const platform::Shortcut& shortcut);

// The facility every later registration goes through.
void hotkeys_facility_set(HotkeyManager& manager, std::shared_ptr<platform::ShortcutFacility> facility);

// Once, from the setup step: the stored or default bindings, the ungated
// ones registered, then the gate applied.
void hotkeys_register_at_startup(HotkeyManager& manager, store::AppStore& store);

// Opens the gate (registers the gated actions) when the game is attached
// and in front or this program is, closes it otherwise; nothing at all when
// the gate already stands so. Any thread.
void hotkey_gate_apply(HotkeyManager& manager);

// Binds, registers and stores; the errors are the commands' texts.
Result<void> hotkey_bind(HotkeyManager& manager, store::AppStore& store, std::string_view action,
                         std::string_view accel);

// Releases and stores "" for the action: one of the two actions, or a name
// that is bound or stored.
Result<void> hotkey_clear(HotkeyManager& manager, store::AppStore& store, std::string_view action);

// The facility's one handler, on the main thread.
void global_shortcut_handler(const std::shared_ptr<HotkeyManager>& manager, const platform::Shortcut& shortcut,
                             platform::ShortcutState state);

// The record key's job, on the blocking pool.
void hotkey_manual_record_task(HotkeyManager& manager);

}  // namespace qm::hotkeys
