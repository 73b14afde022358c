#pragma once
// What diagnostics needs of the running application, handed in by the
// application itself: diagnostics sits below the shell and cannot reach it.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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
  // Sends an event, its payload written as text, to every web view.
  std::function<void(std::string_view event, std::string_view payload_text)> emit;
};

}  // namespace qm::diag
