#include "app/app_commands.h"

#include "app/main_window.h"
#include "backend/commands.h"
#include "diag/commands.h"
#include "diag/diag_init.h"
#include "diag/log.h"
#include "store/commands.h"

namespace qm::app {
namespace {

constexpr std::string_view kJsTarget = QM_TARGET("telemetry::js");

void register_dispatcher_inline(commands::CommandTable& table) {
  table.inline_("app_mode", [](commands::CommandContext&) -> Result<Json> {
    return Json{{"ingest", false}, {"version", diag::kAppVersion}};
  });
  table.inline_("frontend_ready", [](commands::CommandContext& c) -> Result<Json> {
    set_frontend_reported_ready();
    main_window_reveal(c.app(), "frontend_ready");
    return nullptr;
  });
}

void register_js_reports(commands::CommandTable& table) {
  table.sync("report_js_breadcrumb", [](commands::CommandContext& c) -> Result<Json> {
    std::string level = TRY(c.arg<std::string>("level"));
    std::string message = TRY(c.arg<std::string>("message"));
    log::emit(level == "error" ? log::Level::Info : log::Level::Debug, kJsTarget, message,
              {log::F("message", message), log::F("origin", "js"), log::F("level", level)});
    return nullptr;
  });
}

}  // namespace

void register_all_commands(commands::CommandTable& table) {
  register_dispatcher_inline(table);
  register_js_reports(table);
  store::register_store_commands(table);
  backend::register_backend_commands(table);
  diag::register_diag_commands(table);
}

}  // namespace qm::app
