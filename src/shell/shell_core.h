#pragma once
// Internal state of the shell, shared by its source files only.
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/app_handle.h"
#include "shell/shell.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GdkPixbuf GdkPixbuf;
typedef struct _GdkWindow GdkWindow;

namespace qm::shell {

struct AppCore {
  ManagedState managed;
  std::vector<std::string> args;
  InvokeHandler invoke;
  AssetHandler assets;
  ShellOperationHandler shell_ops;
  RunEventHandler run_handler;
  std::atomic<bool> built{false};
  std::atomic<int> exit_code{0};
  std::atomic<bool> restart_after_exit{false};
  bool automation_allowed = false;
  std::string automation_name;
  WebKitWebContext* web_context = nullptr;
  WebKitWebView* automation_view = nullptr;  // the main view handed to WebDriver
  std::map<std::string, WindowPtr, std::less<>> windows;  // main thread only
  std::atomic<std::uint64_t> next_build_id{1};
  std::optional<WindowIcon> default_icon;
};

// window.cpp
Result<WindowPtr> window_create(const std::shared_ptr<AppCore>& core, const WindowConfig& config);
// bridge.cpp
void bridge_attach(const std::shared_ptr<AppCore>& core, Window& window);
std::string bridge_event_script(std::string_view event, const Json& payload);
// scheme.cpp
void scheme_register(const std::shared_ptr<AppCore>& core);
// shell.cpp
void shell_fire_exit_requested(const std::shared_ptr<AppCore>& core, int code);
// desktop.cpp
GdkPixbuf* icon_pixbuf(const WindowIcon& icon);  // a new reference, or null
std::uint64_t desktop_x11_id(GdkWindow* window);
// _GTK_FRAME_EXTENTS as left (x), top (y), right (width), bottom (height).
std::optional<Rect> desktop_gtk_frame_extents(GdkWindow* window);

}  // namespace qm::shell
