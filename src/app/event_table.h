#pragma once
// Every event the program sends the interface, with the subsystem that
// sends it and the record its payload is written from.
#include <span>

#include "commands/event_rows.h"

namespace qm::app {

std::span<const commands::EventRow> event_rows();

}  // namespace qm::app
