#pragma once
// The window-state facility: each window's geometry kept across runs in
// ".window-state.json" in the application's configuration folder, keyed by
// window label.
#include <filesystem>

#include "shell_interface/app_handle.h"
#include "shell/window.h"
#include "util/result.h"

namespace qm::shell {

enum WindowStateFlags : unsigned {
  kStateSize = 1u << 0,
  kStatePosition = 1u << 1,
  kStateDecorations = 1u << 2,
  kStateFullscreen = 1u << 3,
};

std::filesystem::path window_state_file();

// Records the chosen properties of every open window. Size and position
// are only taken from a window that is shown in its normal state, so a
// maximised, minimised, full-screen or hidden window keeps the geometry it
// last had on screen.
Result<void> window_state_save(const AppHandle& app, unsigned flags);

// Applies what was recorded for this window's label; nothing when the
// file or the label's entry is missing.
Result<void> window_state_restore(Window& window, unsigned flags);

}  // namespace qm::shell
