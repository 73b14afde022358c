#include "telemetry/commands.h"

#include "commands/owners.h"
#include "commands/subsystem.h"
#include "diag/log.h"
#include "telemetry/manager.h"
#include "telemetry/ui_log_line.h"
#include "util/record_table.h"

namespace qm::telemetry {
namespace {

// Under the telemetry target the hook leaves these events alone: the error
// report queues its one record itself.
constexpr std::string_view kJsTarget = QM_TARGET("telemetry::js");

// An error the page caught, with where it happened as far as the page knows.
struct JsError {
  std::string message;
  std::optional<std::string> module;
  std::optional<std::string> context;
  std::optional<std::string> route;
};

struct JsBreadcrumb {
  std::string level;
  std::string message;
};

const record::Codec& codec_for(record::Tag<JsError>) {
  static const record::RecordCodec codec("JsError", {record::required<&JsError::message>("message"),
                                                     record::defaulted<&JsError::module>("module"),
                                                     record::defaulted<&JsError::context>("context"),
                                                     record::defaulted<&JsError::route>("route")});
  return codec;
}

const record::Codec& codec_for(record::Tag<JsBreadcrumb>) {
  static const record::RecordCodec codec(
      "JsBreadcrumb", {record::required<&JsBreadcrumb::level>("level"), record::required<&JsBreadcrumb::message>("message")});
  return codec;
}

}  // namespace

void register_telemetry_commands(commands::CommandTable& table) {
  using commands::Declared, commands::Mode;
  commands::Subsystem backend(table, commands::owners::kBackendClient);
  // Sent by the logging hook (log_hook.h) and, for the player's status
  // texts, by auto-capture.
  backend.event(kLogEvent);
  backend.command({"report_js_error", Declared::Sync, Mode::Sync},
                  [](commands::CommandContext&, const JsError& args) -> Result<void> {
                    std::string where = args.module.value_or("js");
                    // The text is the event's message; a `message` field beside it would
                    // write it a second time.
                    log::emit(
                        log::Level::Warn, kJsTarget, args.message,
                        {log::F("origin", "js"), log::F("module", where), log::F("route", args.route.value_or("?"))});
                    telemetry_enqueue({where, args.message, args.context, TelemetrySource::Js});
                    return Ok();
                  });
  backend.command({"report_js_breadcrumb", Declared::Sync, Mode::Sync},
                  [](commands::CommandContext&, const JsBreadcrumb& args) -> Result<void> {
                    log::emit(args.level == "error" ? log::Level::Info : log::Level::Debug, kJsTarget, args.message,
                              {log::F("origin", "js"), log::F("level", args.level)});
                    return Ok();
                  });
}

}  // namespace qm::telemetry
