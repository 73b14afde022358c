#pragma once
// Managed state of the global hotkeys: action to registered shortcut, and the
// gate that arms the gated actions.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qm::hotkeys {

struct HotkeyManager {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> registered;  // action, accelerator
  bool game_focused = false;
  bool app_focused = false;
  bool in_match = false;
};

}  // namespace qm::hotkeys
