/*
 * Builds the tray icon with its menu and answers its events. The menu's items and the handler are
 * tied together by the id strings alone, so an id changed in one place must change in the other;
 * an id the handler does not know does nothing.
 */
#include "app/tray_menu.h"

#include "app/exit_routine.h"
#include "app/main_window.h"
#include "diag/log.h"
#include "platform/opener.h"
#include "util/product_hosts.h"

namespace qm::app {

Result<void> tray_build(const shell::AppHandle& app) {
  shell::TrayConfig config;
  config.id = kTrayId;
  config.tooltip = "Quillmarsh Rarivuzaz";
  config.menu = {{"open_app", "Open App"},
                 {"view_profile", "View Profile on Quillmarsh"},
                 {"", "", true},
                 {"exit_app", "Exit"}};
  if (const shell::WindowIcon* icon = app.default_window_icon()) {
    config.icon = *icon;
  } else {
    log::error(QM_ROOT_TARGET, "no default window icon in the bundle; the tray will use the system default");
  }
  // A left click is left to tray_icon_event, which opens the window instead of the menu.
  config.menu_on_left_click = false;
  config.on_menu = tray_menu_event;
  config.on_icon = tray_icon_event;
  return shell::tray_build(app, std::move(config));
}

void tray_menu_event(const shell::AppHandle& app, const std::string& item_id) {
  if (item_id == "open_app") {
    (void)main_window_show_or_build(app);
  } else if (item_id == "view_profile") {
    platform::open_url_in_browser(kSiteOrigin, log::warn_reporter(log::kOpenerTarget));
  } else if (item_id == "exit_app") {
    // The shutdown work runs before the exit is requested.
    app_prepare_shutdown(app);
    app.request_exit(0);
  }
}

void tray_icon_event(const shell::AppHandle& app, const shell::TrayIconEvent& event) {
  // A click reports press and release; acting on the release alone opens the window once.
  if (event.kind == shell::TrayIconEvent::Kind::Click && event.button == 1 && event.up)
    (void)main_window_show_or_build(app);
}

}  // namespace qm::app
