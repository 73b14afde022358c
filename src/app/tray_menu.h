#pragma once
// The tray icon: the way back to the interface, and the only visible way
// out while no window is open.
#include <string>

#include "shell_interface/app_handle.h"
#include "shell/tray.h"
#include "util/result.h"

namespace qm::app {

inline constexpr const char* kTrayId = "main-tray";

Result<void> tray_build(const shell::AppHandle& app);
void tray_menu_event(const shell::AppHandle& app, const std::string& item_id);
void tray_icon_event(const shell::AppHandle& app, const shell::TrayIconEvent& event);

}  // namespace qm::app
