#pragma once
// The fixed set of hotkey actions.
#include <array>
#include <string_view>
#include <utility>

namespace qm::hotkeys {

inline constexpr std::string_view kToggleOverlay = "toggle_overlay";
inline constexpr std::string_view kManualRecordToggle = "manual_record_toggle";

// Action name and default accelerator, in the order they are shown.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> DEFAULT_HOTKEYS{{
    {kToggleOverlay, "Ctrl+Shift+O"},
    {kManualRecordToggle, "Ctrl+Shift+R"},
}};

// Registered only while the game is attached and it or this program is in
// front.
inline constexpr std::array<std::string_view, 1> GATED_HOTKEY_ACTIONS{kManualRecordToggle};

// Stored by older versions; dropped on load, kept in the stored document.
inline constexpr std::array<std::string_view, 1> RETIRED_HOTKEY_ACTIONS{"toggle_auto_capture"};

inline bool hotkey_action_gated(std::string_view action) {
  for (auto gated : GATED_HOTKEY_ACTIONS)
    if (gated == action) return true;
  return false;
}

inline bool hotkey_action_known(std::string_view action) {
  for (const auto& [name, accel] : DEFAULT_HOTKEYS)
    if (name == action) return true;
  return false;
}

}  // namespace qm::hotkeys
