#pragma once
// What the start-up needs of the hotkeys: the recorded accelerators, their
// parser, registration with the global-shortcut facility and the focus
// gate. The default table, the facility and the gate's hook land with the
// hotkeys themselves; until then only the user's own entries are loaded and
// registration reports that shortcuts are unavailable.
#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "handle/app_handle.h"
#include "store/app_store.h"
#include "util/json.h"
#include "util/result.h"
#include "util/text.h"

namespace qm::hotkeys {

struct Shortcut {
  std::vector<std::string> modifiers;  // "Ctrl", "Shift", "Alt", "Super", in that order
  std::string key;
  std::string text() const {
    std::string out;
    for (const auto& modifier : modifiers) out += modifier + "+";
    return out + key;
  }
};

// Action name to accelerator (JSON text; "" is a cleared action), in order.
inline std::vector<std::pair<std::string, Json>> hotkeys_load(store::AppStore& store) {
  std::vector<std::pair<std::string, Json>> out;
  auto prefs = store::preferences_get(store);
  if (!prefs) return out;
  const Json* section = json_member(*prefs, "hotkeys");
  if (!section || !section->is_object()) return out;
  for (const auto& [action, value] : section->items())
    if (value.is_string()) out.emplace_back(action, value);
  return out;
}

// "Ctrl+Shift+O" and the like: modifiers in any order and case, one key.
inline Result<Shortcut> accelerator_parse(std::string_view text) {
  static const std::pair<const char*, const char*> kModifiers[] = {
      {"ctrl", "Ctrl"}, {"control", "Ctrl"}, {"commandorcontrol", "Ctrl"}, {"cmdorctrl", "Ctrl"},
      {"shift", "Shift"}, {"alt", "Alt"}, {"option", "Alt"}, {"super", "Super"}, {"meta", "Super"}};
  Shortcut shortcut;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t plus = text.find('+', start);
    parts.emplace_back(trim(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start)));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string lower = to_lower_ascii(parts[i]);
    const char* name = nullptr;
    for (const auto& [alias, canonical] : kModifiers)
      if (lower == alias) name = canonical;
    if (!name) return Errf("unknown modifier '{}'", parts[i]);
    shortcut.modifiers.emplace_back(name);
  }
  if (parts.back().empty()) return Err("no key in the accelerator");
  shortcut.key = parts.back();
  static const char* kOrder[] = {"Ctrl", "Shift", "Alt", "Super"};
  std::vector<std::string> ordered;
  for (const char* name : kOrder)
    for (const auto& modifier : shortcut.modifiers)
      if (modifier == name && std::find(ordered.begin(), ordered.end(), name) == ordered.end()) ordered.emplace_back(name);
  shortcut.modifiers = std::move(ordered);
  return shortcut;
}

inline Result<void> hotkey_register_retry(const shell::AppHandle& app, const Shortcut& shortcut) {
  return Err("global shortcuts are not available in this build");
}

// Nothing is gated while no shortcut can be registered.
inline void hotkey_gate_apply(const shell::AppHandle& app) {}

// The handle the focus gate's thread reads; set once.
inline std::mutex g_focus_gate_mutex;
inline std::optional<shell::AppHandle> g_focus_gate_app;

inline void set_focus_gate_app_handle(const shell::AppHandle& app) {
  std::lock_guard lock(g_focus_gate_mutex);
  if (!g_focus_gate_app) g_focus_gate_app = app;
}

// The "hotkey-focus-gate" body: with no gated shortcut registered there is
// no foreground window to follow yet.
inline void focus_gate_run() {}

}  // namespace qm::hotkeys
