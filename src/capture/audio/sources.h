#pragma once
// The audio half of a capture run: the sources that feed the library's
// mixer, each routed to the shared track 0 and, with two or more sources, to
// a track of its own; the labels of those tracks; and the microphone's
// filters. Built once per run on the capture engine thread, after the
// recording scene exists.
//
// Source types on this platform: the whole output is the default sink's
// monitor ("pulse_output_capture", device "default"), the microphone a
// PulseAudio source, and one program's output our own source type
// "quillmarsh_app_audio_capture", which records that program's playback
// streams without touching the user's routing.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/audio/audio_config.h"
#include "capture/audio/mic_source.h"
#include "capture/obs_host/obs_context.h"
#include "platform/desktop_windows.h"
#include "util/result.h"

namespace qm::capture {

inline constexpr std::string_view kDesktopAudioType = "pulse_output_capture";
// Track 0 plus five tracks of their own: six, the library's mixer count.
inline constexpr std::size_t kMaxAudioSources = 5;

struct AudioSetup {
  // One per source, in source order; made unique ("Voice", "Voice 2").
  std::vector<std::string> track_labels;
  // The sources; the scene holds them too, these references keep them for
  // the run.
  std::vector<AudioSourceHandle> sources;
  // Keep the microphone's filters alive for the run.
  std::vector<MicFilterHandle> mic_filters;
};

using WindowLister = std::function<Result<std::vector<platform::DesktopWindow>>()>;

// Title, class and program file name joined by ":", each with "#" written
// "#22" and then ":" written "#3A". "::deadlock.exe" names a program alone.
std::string window_specifier(std::string_view title, std::string_view klass, std::string_view program);
std::string window_specifier(const platform::DesktopWindow& window);

// Source i of n: track 0 alone for a lone source, else track 0 and i + 1.
std::uint32_t audio_mixer_mask(std::size_t index, std::size_t count);
// "0b0011", "0b100001": base 2, zero-padded to six characters.
std::string audio_mixer_mask_text(std::uint32_t mask);
// Names made unique by " 2", " 3", … in order.
std::vector<std::string> audio_track_labels(const std::vector<std::string>& names);

// The specifier of the first window, front to back, whose program path in
// ASCII lowercase ends with `program` (lowercase); none when the listing
// fails or no window matches.
std::optional<std::string> window_list_collect(std::string_view program, const WindowLister& windows);

// A source, unavailable (nothing; a WARN was logged), or an error of the
// library layer.
Result<std::optional<AudioSourceHandle>> process_audio_source_create(ObsContext& context,
                                                                     std::string_view specifier,
                                                                     std::string_view name);

Result<AudioSetup> audio_sources_build(ObsContext& context, const ObsScene& scene, const AudioConfig& config,
                                       std::uint32_t game_pid,
                                       const WindowLister& windows = platform::desktop_windows);

}  // namespace qm::capture
