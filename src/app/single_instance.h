#pragma once
// One instance per user session: the pre-gate that lets a launch wait for a
// first instance that is still starting, and what the running instance does
// with a launch handed over to it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell_interface/app_handle.h"

namespace qm::app {

inline constexpr std::string_view kDeepLinkPrefix = "quillmarsh-desktop://";

// Start-up step 3: never stops the start-up; waits at most 5000 ms.
void single_instance_pregate();

// The single-instance facility's callback, on the main thread.
void second_instance_forwarded(const shell::AppHandle& app, std::vector<std::string> args, std::string cwd);

// The hand-over's own thread: passes a sign-in callback on and shows the
// main window.
void second_instance_handle_args(shell::AppHandle app, std::vector<std::string> args);

// The first argument that begins with the deep-link prefix (case matters).
std::optional<std::string_view> find_deep_link(const std::vector<std::string>& args);

// What the log may say about forwarded arguments: how many, and the scheme
// of a deep link; never the link itself, whose query can hold a token.
std::string describe_forwarded_args(const std::vector<std::string>& args);

}  // namespace qm::app
