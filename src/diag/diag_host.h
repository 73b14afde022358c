#pragma once
// What diagnostics needs of the running application, handed in by the
// application itself: diagnostics sits below the shell and cannot reach it.
#include <functional>
#include <optional>
#include <string>

#include "util/json.h"

namespace qm::diag {

struct DiagHost {
  // Queues a task on the main thread's event loop; false when refused.
  std::function<bool(std::function<void()>)> post_to_main;
  // The window manager's verdict on the main window: true when it is hung,
  // nothing when there is no main window or its state cannot be read.
  std::function<std::optional<bool>()> main_window_hung;
  // True when at least one window with a web view exists.
  std::function<bool()> has_webview_window;
  // Sends an event to every web view.
  std::function<void(const std::string& event, const Json& payload)> emit;
};

}  // namespace qm::diag
