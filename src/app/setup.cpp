#include "app/setup.h"

#include <mutex>
#include <optional>

#include "app/main_window.h"
#include "diag/log.h"
#include "diag/log_layers.h"
#include "diag/timing.h"

namespace qm::app {
namespace {

std::mutex g_slot_mutex;
std::optional<shell::AppHandle> g_log_layer_app;

// Once set, later writes are ignored.
void set_log_layer_app_handle(const shell::AppHandle& app) {
  std::lock_guard lock(g_slot_mutex);
  if (!g_log_layer_app) g_log_layer_app = app;
}

void forward_log_event(const log::Record& record) {
  if (!main_window_present()) return;
  shell::AppHandle app = log_layer_app_handle();
  if (!app.valid()) return;
  app.emit("log", Json{{"ts", record.unix_ms()},
                       {"level", std::string(log::level_upper(record.level))},
                       {"target", std::string(record.target)},
                       {"message", record.message}});
}

}  // namespace

shell::AppHandle log_layer_app_handle() {
  std::lock_guard lock(g_slot_mutex);
  return g_log_layer_app.value_or(shell::AppHandle{});
}

Result<void> app_setup(const shell::AppHandle& app) {
  set_log_layer_app_handle(app);
  diag::set_ui_log_forwarder(forward_log_event);

  if (!launched_hidden(app.args())) {
    diag::timing_mark_window_build([&] { return main_window_show_or_build(app); });
  }
  diag::timing_startup_report();
  return {};
}

}  // namespace qm::app
