#pragma once
// The program's own hook on every log event: the interface's `log` stream
// and error telemetry for warnings and errors. (The flight recorder's share
// belongs to diagnostics, which installs it itself.) Each duty sits behind
// its layer's fixed level filter, whatever the log files' level.
#include <functional>

#include "diag/log.h"
#include "shell_interface/event_sender.h"
#include "telemetry/ui_log_line.h"

namespace qm::telemetry {

// The event's message text (a `message` field wins over the plain message),
// followed by its other fields in parentheses: name=value, texts quoted.
std::string log_event_composed_message(const log::Record& event);

// The interface's line of a log event.
UiLogLine ui_log_payload(const log::Record& event);

// Telemetry's duty: a warning or error becomes a record, except the capture
// library's relayed lines ("obs"), telemetry's own targets, and events of a
// thread that is sending telemetry at the moment.
void telemetry_log_event(const log::Record& event);

// Where the `log` stream goes: the sender of `log` while the main window
// exists, else none. Asked at each line the stream takes.
using UiLogTarget = std::function<const shell::EventSender<UiLogLine>*()>;

// Installs both duties into the logging pipeline's forwarders.
void log_hook_install(UiLogTarget ui_target);

}  // namespace qm::telemetry
