#pragma once
// The accelerator texts users write ("Ctrl+Shift+O", "shift + ctrl + o",
// "F9") and the shortcut each one stands for.
#include <optional>
#include <string_view>

#include "platform/global_shortcuts.h"

namespace qm::hotkeys {

// Pieces split on "+", trimmed and upper-cased; modifier words add their
// modifier, every other piece is a key and the last one decides. Nothing
// when there is no key or the last key is not one the table knows.
std::optional<platform::Shortcut> accelerator_parse(std::string_view text);

}  // namespace qm::hotkeys
