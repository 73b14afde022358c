#pragma once
// The microphone source and its filter chain, for a capture run and for the
// microphone test. Neither decides mixers, monitoring or volume: the callers
// do.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/audio/audio_config.h"
#include "capture/obs_host/obs_context.h"
#include "util/result.h"

namespace qm::capture {

// The PulseAudio capture source type of the library; "default" is the
// server's default source.
inline constexpr std::string_view kMicSourceType = "pulse_input_capture";
inline constexpr std::string_view kMicSourceName = "Microphone";

// The filter types a chain may hold, compared byte for byte.
inline constexpr std::string_view kMicFilterAllowList[] = {
    "gain_filter",       "limiter_filter",        "expander_filter",        "basic_eq_filter",
    "noise_gate_filter", "compressor_filter",     "noise_suppress_filter",  "invert_polarity_filter",
    "upward_compressor_filter",
};

// A source with the settings object it keeps.
struct AudioSourceHandle {
  ObsSource source;
  ObsData settings;
};

// One attached filter: dropping it releases the filter but leaves it on its
// source; whoever wants it off removes it first.
using MicFilterHandle = AudioSourceHandle;

// "Microphone" on `device`, or on the default source when it is absent or
// empty; the library layer's error when the source cannot be made.
Result<AudioSourceHandle> mic_source_create(ObsContext& context, const std::optional<std::string>& device);

// Attaches the enabled, allowed, available entries in order; each failing
// entry is skipped with a WARN, so this never fails as a whole.
std::vector<MicFilterHandle> mic_filters_attach(ObsContext& context, const ObsSource& mic,
                                                const std::vector<MicFilter>& filters);

}  // namespace qm::capture
