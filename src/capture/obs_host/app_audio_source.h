#pragma once
// "quillmarsh_app_audio_capture": an audio-only source of our own that
// records one program's sound, registered at every library start. Its
// settings: `window`, a window specifier ("title:class:program" with ":"
// written "#3A" and "#" written "#22"), of which the program part names the
// program; and `priority`, where 2 (by program) is the only way it matches.
#include <string>
#include <string_view>

#include "capture/obs_host/obs_library.h"

namespace qm::capture {

inline constexpr const char* kAppAudioSourceId = "quillmarsh_app_audio_capture";

const ObsSourceType& app_audio_source_type();

// The program part of a specifier, escapes undone; empty when it has none.
std::string window_specifier_program(std::string_view specifier);

}  // namespace qm::capture
