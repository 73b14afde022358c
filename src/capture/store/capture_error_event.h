#pragma once
// `capture_error`: a recording or an export went wrong in a way the user
// should hear of at once; the payload is the text to show.
#include <string>

#include "util/event.h"

namespace qm::capture {

inline constexpr Event<std::string> kCaptureErrorEvent{"capture_error"};

}  // namespace qm::capture
