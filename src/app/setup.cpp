#include "app/setup.h"

#include <atomic>
#include <mutex>
#include <optional>

#include "app/main_window.h"
#include "diag/crash_report.h"
#include "diag/engine.h"
#include "diag/ledger.h"
#include "diag/log.h"
#include "diag/session_marker.h"
#include "diag/timing.h"
#include "diag/vitals.h"
#include "heartbeat/heartbeat.h"
#include "platform/window_ping.h"
#include "store/app_store.h"
#include "telemetry/worker.h"
#include "util/thread.h"

namespace qm::app {
namespace {

std::mutex g_slot_mutex;
std::optional<shell::AppHandle> g_log_layer_app;

// Once set, later writes are ignored.
void set_log_layer_app_handle(const shell::AppHandle& app) {
  std::lock_guard lock(g_slot_mutex);
  if (!g_log_layer_app) g_log_layer_app = app;
}

// What the vitals thread may know of the windows without touching them off
// the main thread: refreshed each time the main thread answers a ping.
std::atomic<bool> g_webview_window_exists{false};
std::atomic<bool> g_main_window_exists{false};

diag::DiagHost diag_host(const shell::AppHandle& app) {
  diag::DiagHost host;
  host.post_to_main = [app](std::function<void()> ping) {
    return app.run_on_main([app, ping = std::move(ping)] {
      ping();
      g_webview_window_exists.store(!app.windows().empty());
      g_main_window_exists.store(app.get_window(kMainWindowLabel) != nullptr);
    });
  };
  host.main_window_hung = []() -> std::optional<bool> {
    if (!g_main_window_exists.load()) return std::nullopt;
    return platform::own_windows_unresponsive(std::chrono::milliseconds(250));
  };
  host.has_webview_window = [] { return g_webview_window_exists.load(); };
  host.emit = [app](const std::string& event, const Json& payload) { app.emit(event, payload); };
  return host;
}

}  // namespace

shell::AppHandle log_layer_app_handle() {
  std::lock_guard lock(g_slot_mutex);
  return g_log_layer_app.value_or(shell::AppHandle{});
}

Result<void> app_setup(const shell::AppHandle& app) {
  set_log_layer_app_handle(app);
  diag::session_marker_claim();

  diag::engine_spawn("diag-vitals", [host = diag_host(app)] { diag::vitals_thread(host); });

  auto store = app.state<store::AppStore>();
  if (store) {
    diag::ledger_prune(*store);
    diag::ledger_repeat_check(*store);
    diag::ledger_record_session_start(store.get());
  }
  diag::previous_session_crash_report(store.get());

  if (auto telemetry = app.state<telemetry::TelemetryManager>()) {
    if (auto receiver = telemetry->take_receiver()) {
      auto served = std::make_shared<Receiver<telemetry::TelemetryRecord>>(std::move(*receiver));
      (void)spawn_thread("telemetry", [served, app] { telemetry::telemetry_thread(std::move(*served), app); });
    }
  }
  (void)spawn_thread("heartbeat", [app] { heartbeat::heartbeat_thread(app); });

  if (!launched_hidden(app.args())) {
    diag::timing_mark_window_build([&] { return main_window_show_or_build(app); });
  }
  diag::timing_startup_report();
  return {};
}

}  // namespace qm::app
