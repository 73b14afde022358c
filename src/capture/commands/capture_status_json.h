#pragma once
// The capture status as the interface reads it: one object of seven
// snake_case keys in a fixed order, absent texts as null, never a key left
// out.
#include "capture/engine/capture_request.h"
#include "util/record_codec.h"

namespace qm::capture {

const record::Codec& codec_for(record::Tag<CaptureStatus>);

}  // namespace qm::capture
