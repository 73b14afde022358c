#pragma once
// The player's status texts of auto-capture and the record key ("Manual
// recording saved."): lines of the interface's console, sent on the `log`
// event as the logging hook sends its lines. They are no log lines: each
// sits beside a developer's line of the session log that says the same, so
// the session log and error telemetry get that one alone.
#include <string>

#include "diag/log.h"
#include "shell_interface/event_sender.h"
#include "telemetry/ui_log_line.h"
#include "util/time.h"

namespace qm::capture {

using StatusTexts = shell::EventSender<telemetry::UiLogLine>;

// One console line of the triggers' target at `level` (INFO, or WARN for a
// failure), at the clock's time.
void status_text_send(const StatusTexts& console, log::Level level, std::string text, const Clock& clock);

}  // namespace qm::capture
