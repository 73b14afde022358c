#pragma once
// How a capture run picks its video encoder, bitrate and encoder settings
// from the user's video settings and the encoders the library offers. Pure
// arithmetic and lists: the session build and the recording start both use
// them, so the two choose by the same rules.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "capture/store/video_config.h"

namespace qm::capture {

inline constexpr std::string_view kSoftwareEncoder = "obs_x264";

// The hardware encoders tried when the choice is "auto", in order. The
// library here names its NVENC encoder ffmpeg_nvenc; it sits with the NVENC
// family.
const std::vector<std::string_view>& encoder_auto_order();
// The family of a hardware choice; empty for "auto" and "x264".
const std::vector<std::string_view>& encoder_family(VideoEncoderChoice choice);

// The bitrate of a session (kbit/s): the configured one, else by the output
// width and frame rate; clamped to 1000..`ceiling`.
inline constexpr std::uint32_t kBitrateCeiling = 50'000;
inline constexpr std::uint32_t kSoftwareBitrateCeiling = 8'000;
std::uint32_t session_bitrate(std::optional<std::uint32_t> configured, std::uint32_t width, std::uint32_t fps,
                              std::uint32_t ceiling);

// The hardware encoder a session starts with; none means software.
std::optional<std::string> session_encoder_choose(VideoEncoderChoice choice, const std::vector<std::string>& available);

// The encoders a recording tries, in order, without repeats; obs_x264 last.
std::vector<std::string> recording_candidates(VideoEncoderChoice choice, const std::vector<std::string>& available);

// One setting of a video encoder, as text or as an integer.
struct EncoderSetting {
  std::string key;
  std::variant<std::string, long long> value;
  bool operator==(const EncoderSetting&) const = default;
};

// 14..30.
std::uint32_t encoder_quality_clamp(std::uint32_t quality);

// x264's threads for frames of this size and rate: one for each quarter of
// 720p at 30 fps (a thread's share at the veryfast preset, with room), at
// least 2, at most the processors. Its own default (1.5 a processor) costs
// several times the wakeups and a fifth more processor time at 720p, and
// delays each frame by as many frames.
std::uint32_t x264_threads(std::uint32_t width, std::uint32_t height, std::uint32_t fps, std::uint32_t processors);

// The video encoder's settings for one candidate: rate control, quality or
// bitrate, one-second keyframes and the preset.
std::vector<EncoderSetting> video_encoder_settings(std::string_view candidate, const VideoConfig& config,
                                                   std::uint32_t bitrate_kbps);

}  // namespace qm::capture
