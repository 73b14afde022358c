#pragma once
// What a microphone test streams to the interface every 100 ms.
#include <string_view>

#include "util/event.h"
#include "util/record_codec.h"

namespace qm::capture {

inline constexpr float kSilentDb = -100.0f;

// `mic_level`: the meter's last levels in dB, 0 at full scale, each widened
// from the single precision the meter gives.
struct MicLevel {
  double peak = kSilentDb;
  double magnitude = kSilentDb;
};
const record::Codec& codec_for(record::Tag<MicLevel>);
inline constexpr Event<MicLevel> kMicLevelEvent{"mic_level"};

}  // namespace qm::capture
