#include "telemetry/commands.h"

#include "diag/log.h"
#include "telemetry/manager.h"

namespace qm::telemetry {
namespace {

// Under the telemetry target the hook leaves these events alone: the error
// report queues its one record itself.
constexpr std::string_view kJsTarget = QM_TARGET("telemetry::js");

}  // namespace

void register_telemetry_commands(commands::CommandTable& table) {
  table.sync("report_js_error", [](commands::CommandContext& c) -> Result<Json> {
    auto message = TRY(c.arg<std::string>("message"));
    auto module = TRY(c.opt<std::string>("module"));
    auto context = TRY(c.opt<std::string>("context"));
    auto route = TRY(c.opt<std::string>("route"));
    std::string where = module.value_or("js");
    // The text is the event's message; a `message` field beside it would
    // write it a second time.
    log::emit(log::Level::Warn, kJsTarget, message,
              {log::F("origin", "js"), log::F("module", where), log::F("route", route.value_or("?"))});
    telemetry_enqueue({where, message, std::move(context), TelemetrySource::Js});
    return nullptr;
  });
  table.sync("report_js_breadcrumb", [](commands::CommandContext& c) -> Result<Json> {
    auto level = TRY(c.arg<std::string>("level"));
    auto message = TRY(c.arg<std::string>("message"));
    log::emit(level == "error" ? log::Level::Info : log::Level::Debug, kJsTarget, std::move(message),
              {log::F("origin", "js"), log::F("level", level)});
    return nullptr;
  });
}

}  // namespace qm::telemetry
