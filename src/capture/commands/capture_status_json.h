#pragma once
// The capture status as the interface reads it: one object of seven
// snake_case keys in a fixed order, absent texts as null, never a key left
// out.
#include "capture/engine/capture_request.h"
#include "util/json.h"

namespace qm::capture {

Json capture_status_to_json(const CaptureStatus& status);

}  // namespace qm::capture
