#pragma once
// The web interface's own faults: report_js_error (to error telemetry) and
// report_js_breadcrumb (to the logs only).
#include "commands/dispatcher.h"

namespace qm::telemetry {

void register_telemetry_commands(commands::CommandTable& table);

}  // namespace qm::telemetry
