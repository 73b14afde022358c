#pragma once
// The tray icon. Where an XEmbed tray is present (or none at all) the icon
// is a GtkStatusIcon, which reports clicks; on desktops with only a
// StatusNotifier host it is an indicator, which offers the menu alone.
// Without any host the icon stays invisible and nothing fails.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell_interface/app_handle.h"
#include "shell/window.h"
#include "util/result.h"

namespace qm::shell {

struct TrayMenuEntry {
  std::string id;
  std::string label;
  bool separator = false;
};

struct TrayIconEvent {
  enum class Kind { Click, DoubleClick };
  Kind kind = Kind::Click;
  int button = 1;   // 1 left, 2 middle, 3 right
  bool up = false;  // the button went up (else down)
};

struct TrayConfig {
  std::string id;
  std::string tooltip;
  std::optional<WindowIcon> icon;  // none: the desktop's default icon
  std::vector<TrayMenuEntry> menu;
  bool menu_on_left_click = true;
  std::function<void(const AppHandle&, const std::string& item_id)> on_menu;
  std::function<void(const AppHandle&, const TrayIconEvent&)> on_icon;
};

// Builds the icon and keeps it, under its id, for the rest of the process.
Result<void> tray_build(const AppHandle& app, TrayConfig config);

// Which kind of icon a build chose: "status-icon" or "indicator"; empty
// before a build.
std::string tray_kind(const std::string& id);

}  // namespace qm::shell
