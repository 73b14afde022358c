#pragma once
// Internal state of the shell, shared by its source files only.
#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell_interface/app_handle.h"
#include "shell/media_http.h"
#include "shell/media_scheme.h"
#include "shell/shell.h"
#include "shell/window.h"
#include "util/locked.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GdkPixbuf GdkPixbuf;
typedef struct _GdkWindow GdkWindow;

namespace qm::shell {

// The shell's host of the application handle.
struct AppCore final : AppHost, std::enable_shared_from_this<AppCore> {
  void emit(std::string_view event, std::string_view payload_text) override;
  bool run_on_main(std::function<void()> task) override;
  bool run_on_main_after(std::chrono::milliseconds delay, std::function<void()> task) override;
  WindowPtr get_window(std::string_view label) override;
  std::vector<WindowPtr> windows() override;
  Result<WindowPtr> create_window(const WindowConfig& config) override;
  void request_exit(int code) override;
  void request_restart() override;
  const std::vector<std::string>& args() const override { return arguments; }
  const WindowIcon* default_window_icon() const override { return default_icon ? &*default_icon : nullptr; }

  std::vector<std::string> arguments;
  InvokeHandler invoke;
  MessageLimit message_limit;
  AssetHandler assets;
  MediaScope media_scope;
  // Started by the first ask for the media base address.
  Locked<std::unique_ptr<MediaHttp>> media_http;
  ShellOperationHandler shell_ops;
  RunEventHandler run_handler;
  std::atomic<bool> built{false};
  std::atomic<int> exit_code{0};
  std::atomic<bool> restart_after_exit{false};
  bool automation_allowed = false;
  std::string automation_name;
  WebKitWebContext* web_context = nullptr;
  WebKitWebView* automation_view = nullptr;  // the main view handed to WebDriver
  std::map<std::string, WindowPtr, std::less<>> windows_by_label;  // main thread only
  // Whether a window of windows_by_label holds the bridge, for other threads.
  std::atomic<bool> bridge_window_present{false};
  // Main thread, after each change of windows_by_label.
  void bridge_windows_changed();
  std::atomic<std::uint64_t> next_build_id{1};
  std::optional<WindowIcon> default_icon;
};

// window.cpp
Result<WindowPtr> window_create(const std::shared_ptr<AppCore>& core, const WindowConfig& config);
// bridge.cpp
void bridge_attach(const std::shared_ptr<AppCore>& core, Window& window);
std::string bridge_event_script(std::string_view event, std::string_view payload_text);
// scheme.cpp
void scheme_register(const std::shared_ptr<AppCore>& core);
// media_scheme.cpp
void media_scheme_register(const std::shared_ptr<AppCore>& core);
// shell.cpp
void shell_fire_exit_requested(const std::shared_ptr<AppCore>& core, int code);
// desktop.cpp
GdkPixbuf* icon_pixbuf(const WindowIcon& icon);  // a new reference, or null
std::uint64_t desktop_x11_id(GdkWindow* window);
// _GTK_FRAME_EXTENTS as left (x), top (y), right (width), bottom (height).
std::optional<Rect> desktop_gtk_frame_extents(GdkWindow* window);

}  // namespace qm::shell
