/*
 * Turns log events into lines for the interface's stream and records for the telemetry queue. Both
 * carry the same composed text, capped only for the interface. log_hook_install hands both paths
 * to the logging pipeline.
 */
#include "telemetry/log_hook.h"

#include "diag/log_layers.h"
#include "diag/log_line_cap.h"
#include "telemetry/manager.h"
#include "util/text.h"

namespace qm::telemetry {
namespace {

constexpr std::string_view kTelemetryTargetPart = "::telemetry";

}  // namespace

std::string log_event_composed_message(const log::Record& event) {
  std::string text = event.message;
  std::string fields;
  for (const log::Field& field : event.fields) {
    // The last field of this name wins, even an empty one. "failed" with a number field gives
    // "failed (code=5)"; with no text, just "code=5".
    if (field.name == "message") {
      text = field.value;
      continue;
    }
    if (!fields.empty()) fields.push_back(' ');
    fields += field.name;
    fields.push_back('=');
    if (field.is_text) append_debug_quoted(fields, field.value);
    else fields += field.value;
  }
  if (fields.empty()) return text;
  if (text.empty()) return fields;
  return text + " (" + fields + ")";
}

UiLogLine ui_log_payload(const log::Record& event) {
  return {.ts = event.unix_ms(),
          .level = std::string(log::level_upper(event.level)),
          .target = std::string(event.target),
          .message = diag::log_line_capped(log_event_composed_message(event))};
}

void telemetry_log_event(const log::Record& event) {
  if (event.level != log::Level::Warn && event.level != log::Level::Error) return;
  if (event.target == log::kCaptureLibraryTarget) return;
  // The panic report and the page's error command log under such targets and queue their own
  // record, so without this test one fault would be queued twice.
  if (event.target.find(kTelemetryTargetPart) != std::string_view::npos) return;
  if (telemetry_suppressed()) return;
  std::string module = !event.file.empty() && event.line > 0 ? fmt::format("{}:{}", event.file, event.line)
                                                             : std::string(event.target);
  telemetry_enqueue({std::move(module), log_event_composed_message(event), std::nullopt,
                     event.level == log::Level::Error ? TelemetrySource::Error : TelemetrySource::Warning});
}

void log_hook_install(UiLogTarget ui_target) {
  diag::set_telemetry_forwarder(telemetry_log_event);
  diag::set_ui_log_forwarder([ui_target = std::move(ui_target)](const log::Record& event) {
    const shell::EventSender<UiLogLine>* log = ui_target ? ui_target() : nullptr;
    if (log) (*log)(ui_log_payload(event));
  });
}

}  // namespace qm::telemetry
