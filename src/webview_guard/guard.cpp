/*
 * Decides whether the web runtime is usable and logs the result of probing it. The ready report
 * and the time since the window was built are tried first, and the probe is asked only when
 * neither settles the matter.
 */
#include "webview_guard/guard.h"

#include <atomic>

#include "diag/log.h"
#include "shell/desktop.h"

namespace qm::webview_guard {
namespace {

constexpr std::string_view kTarget = QM_TARGET("webview_guard");
constexpr std::uint64_t kReadyDeadlineMs = 30'999;
std::atomic<bool> g_running{false};

}  // namespace

bool webview2_runtime_usable(bool frontend_ready, std::uint64_t window_build_time_ms, std::uint64_t now_ms) {
  if (frontend_ready) return true;
  // A build time of 0 skips the deadline; a clock behind the build time counts as no wait instead
  // of wrapping.
  if (window_build_time_ms != 0) {
    std::uint64_t waited = now_ms > window_build_time_ms ? now_ms - window_build_time_ms : 0;
    if (waited > kReadyDeadlineMs) return false;
  }
  return shell::web_runtime_version().has_value();
}

void webview2_guard_run() {
  // exchange returns the old value, so a call during another run leaves at once.
  if (g_running.exchange(true)) return;
  if (auto version = shell::web_runtime_version()) {
    log::info(kTarget, "webview2 guard: runtime healthy (v{}); slow frontend, not a runtime failure", *version);
  } else {
    log::warn(kTarget, "webview2 guard: the web runtime is not usable ({}); repair is not available on this system",
              version.error());
  }
  g_running = false;
}

}  // namespace qm::webview_guard
