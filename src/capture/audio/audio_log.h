/*
 * Gives the audio capture code one shared target for its log messages.
 */
#pragma once
#include <string_view>

#include "diag/log.h"

namespace qm::capture {

inline constexpr std::string_view kAudioTarget = QM_TARGET("capture::audio");

}  // namespace qm::capture
