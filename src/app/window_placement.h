#pragma once
// Keeping the main window on a screen: a one-time conversion of a size
// saved before sizes were logical, and the fit that pulls an off-screen or
// oversized window into the work area of its monitor. Neither touches a
// maximised window; both stay silent when nothing is wrong.
#include <optional>
#include <string_view>
#include <vector>

#include "shell_interface/app_handle.h"
#include "shell/window.h"
#include "shell/desktop.h"

namespace qm::app {

// The monitor a visible rectangle belongs to: the first whose rectangle
// holds its centre, else the one it overlaps most (the later on a tie),
// else the primary (when a listed monitor has its position), else the
// first. Nothing for an empty list.
std::optional<std::size_t> placement_choose_monitor(const shell::Rect& visible,
                                                    const std::vector<shell::Monitor>& monitors,
                                                    const std::optional<shell::Monitor>& primary);

// The visible rectangle moved and shrunk into `area`.
shell::Rect placement_fit(const shell::Rect& visible, const shell::Rect& area);

void main_window_migrate_size(const shell::AppHandle& app, shell::Window& window);
void main_window_fit_to_monitor(shell::Window& window, std::string_view why);

}  // namespace qm::app
