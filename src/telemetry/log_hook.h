#pragma once
// The program's own hook on every log event: the interface's `log` stream
// and error telemetry for warnings and errors. (The flight recorder's share
// belongs to diagnostics, which installs it itself.) Each duty sits behind
// its layer's fixed level filter, whatever the log files' level.
#include <functional>

#include "diag/log.h"
#include "shell_interface/app_handle.h"
#include "util/record_codec.h"

namespace qm::telemetry {

// The event's message text (a `message` field wins over the plain message),
// followed by its other fields in parentheses: name=value, texts quoted.
std::string log_event_composed_message(const log::Record& event);

// One line of the interface's `log` stream. The stream also carries plain
// status texts, so the event itself declares no single payload.
struct UiLogLine {
  std::uint64_t ts = 0;
  std::string level;  // "TRACE" ... "ERROR"
  std::string target;
  std::string message;
};
const record::Codec& codec_for(record::Tag<UiLogLine>);

UiLogLine ui_log_payload(const log::Record& event);

// Telemetry's duty: a warning or error becomes a record, except the capture
// library's relayed lines ("obs"), telemetry's own targets, and events of a
// thread that is sending telemetry at the moment.
void telemetry_log_event(const log::Record& event);

// Where the `log` stream goes: an application handle while the main window
// exists, else an invalid one.
using UiLogTarget = std::function<shell::AppHandle()>;

// Installs both duties into the logging pipeline's forwarders.
void log_hook_install(UiLogTarget ui_target);

}  // namespace qm::telemetry
