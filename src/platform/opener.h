#pragma once
// Hands a web address or a file-system path to the desktop's default
// handler. xdg-open is started with an argument vector and no shell, so no
// character of the text can turn into a command.
#include <functional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace qm::platform {

// Starts "xdg-open <target>" and returns once it runs (or could not be
// started: the error says why). The opener itself may still fail later, for
// instance when no handler exists for the scheme; `on_failure` then runs with
// a description, on a thread of its own.
Result<void> open_with_desktop(std::string_view target, std::function<void(std::string)> on_failure);

}  // namespace qm::platform
