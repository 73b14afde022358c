#pragma once
// The five layers of the log pipeline. Console and session file are built
// here; the flight recorder, the interface's `log` event and telemetry are
// reached through forwarders that their subsystems install, so diagnostics
// does not depend on the subsystems above it.
#include <functional>
#include <memory>

#include "diag/log.h"
#include "diag/log_file_writer.h"

namespace qm::diag {

using LogForwarder = std::function<void(const log::Record&)>;

// Each slot may be set at any time; an empty slot drops its events.
void set_flight_recorder_forwarder(LogForwarder forwarder);
void set_ui_log_forwarder(LogForwarder forwarder);
void set_telemetry_forwarder(LogForwarder forwarder);

// format_line(record, false) cut to the line cap, made once per record.
const std::string& plain_line(const log::Record& record);

std::unique_ptr<log::Layer> make_console_layer(bool colour);
std::unique_ptr<log::Layer> make_flight_recorder_layer();
std::unique_ptr<log::Layer> make_ui_log_layer();
std::unique_ptr<log::Layer> make_telemetry_layer();
std::unique_ptr<log::Layer> make_session_file_layer(std::shared_ptr<LogFileWriter> writer);

}  // namespace qm::diag
