#pragma once
// The web-view application shell: GTK on the main thread, WebKitGTK views,
// the interface's URI scheme, the command channel and the run events.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell_interface/app_handle.h"
#include "shell_interface/invocation.h"
#include "shell/media_scheme.h"
#include "shell/window.h"
#include "util/result.h"

namespace qm::shell {

struct AppCore;

// The interface's own origin: pages from here may hold the bridge.
inline constexpr const char* kAppScheme = "quillmarsh";
inline constexpr const char* kAppOrigin = "quillmarsh://localhost";
// Local media (clip videos, thumbnails) reach the page under this origin.
inline constexpr const char* kFileScheme = "qm-asset";
inline constexpr const char* kFileOrigin = "qm-asset://localhost";

enum class RunEventKind { Ready, ExitRequested, Exit };

struct RunEvent {
  RunEventKind kind;
  int code = 0;
  // ExitRequested: set to true to refuse the exit.
  bool* prevent = nullptr;
  // ExitRequested: the request came from SIGTERM or SIGINT.
  bool from_signal = false;
};

using RunEventHandler = std::function<void(const AppHandle&, RunEvent&)>;
using SetupHook = std::function<Result<void>(const AppHandle&)>;
using BuildHook = std::function<void(const AppHandle&)>;

struct AssetResponse {
  std::string body;
  std::string mime;
  std::vector<std::pair<std::string, std::string>> headers;
  int status = 200;
};

// Answers a request on the app scheme by its path ("/index.html"); nothing
// makes the shell answer 404.
using AssetHandler = std::function<std::optional<AssetResponse>(std::string_view path)>;

// Built-in operations of the shell ("shell:<facility>|<operation>"); false
// when the name is no operation.
using ShellOperationHandler = std::function<bool(const AppHandle&, Invocation&)>;

// How long the page's whole message for a command may be; nothing for no
// bound. A longer one is refused before it is read. `key` is the text of the
// arguments' "key" when that is their first member (a setting's name), so a
// command may allow one key more room than the others.
using MessageLimit =
    std::function<std::optional<std::size_t>(std::string_view command, std::optional<std::string_view> key)>;

class ShellBuilder {
 public:
  ShellBuilder();
  ShellBuilder& invoke_handler(InvokeHandler handler);
  ShellBuilder& setup(SetupHook hook);
  ShellBuilder& asset_handler(AssetHandler handler);
  // Which local files the media scheme may serve; without one it serves none.
  ShellBuilder& media_scope(MediaScope scope);
  ShellBuilder& shell_operations(ShellOperationHandler handler);
  ShellBuilder& message_limit(MessageLimit limit);
  // Runs when the application is built, in registration order (the facilities).
  ShellBuilder& on_build(BuildHook hook);
  ShellBuilder& default_window_icon(WindowIcon icon);
  // Lets a WebDriver session drive the main window; off unless the program
  // was started in automation mode.
  ShellBuilder& automation(bool allowed, std::string application_name);

  // Usable before build for placing managed state.
  AppHandle handle() const;
  // The shell's own state; opaque outside src/shell.
  const std::shared_ptr<AppCore>& core() const { return core_; }

  // Initialises GTK and WebKit and runs the build hooks.
  Result<void> build(int argc, char** argv);

  // Hands the main thread to the event loop; returns only as the process ends.
  [[noreturn]] void run(RunEventHandler handler);

 private:
  std::shared_ptr<AppCore> core_;
  std::vector<BuildHook> build_hooks_;
  SetupHook setup_;
  WindowIcon default_icon_;
};

// Whether at least one window of the application holds the bridge; false
// for a handle on another host. Any thread.
bool bridge_window_exists(const AppHandle& app);

// The base address under which the media engine reads local media (see
// media_http.h), the loopback server started on the first ask. Any thread.
Result<std::string> media_base_url(const AppHandle& app);

}  // namespace qm::shell
