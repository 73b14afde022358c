#pragma once
// The user's video capture settings, stored as compact JSON under the clip
// store setting `video_config`. The record checks no ranges: how far each
// value is honoured is up to the capture engine and the clip quota.
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "capture/store/clip_records.h"
#include "util/json.h"
#include "util/record_codec.h"
#include "util/result.h"

namespace qm::capture {

enum class VideoResolution { P1440, P1080, P720, P480, Native, Custom };
enum class WideMode { Scale, Crop };
enum class VideoEncoderChoice { Auto, Nvenc, Amf, Quicksync, X264 };
enum class RateControl { Cqp, Vbr, Cbr };
enum class EncoderSpeed { Speed, Balanced, Quality };

// The initial values are the defaults of a setting that was never saved.
struct VideoConfig {
  VideoResolution resolution = VideoResolution::P1080;
  std::optional<std::uint32_t> custom_height;  // lines, used with Custom
  WideMode wide_mode = WideMode::Scale;
  std::uint32_t fps = 30;
  VideoEncoderChoice encoder = VideoEncoderChoice::Auto;
  RateControl rate_control = RateControl::Cqp;
  std::uint32_t quality = 21;
  EncoderSpeed encoder_speed = EncoderSpeed::Balanced;
  std::optional<std::uint32_t> bitrate;  // kbit/s; none lets the engine derive one
  std::uint32_t quota_gb = 20;           // clip library limit in GiB
  std::optional<std::string> monitor;    // a display name, carried unchanged
  bool operator==(const VideoConfig&) const = default;
};

const record::Codec& codec_for(record::Tag<VideoResolution>);
const record::Codec& codec_for(record::Tag<WideMode>);
const record::Codec& codec_for(record::Tag<VideoEncoderChoice>);
const record::Codec& codec_for(record::Tag<RateControl>);
const record::Codec& codec_for(record::Tag<EncoderSpeed>);
const record::Codec& codec_for(record::Tag<VideoConfig>);

// Stored text; the message names what was wrong and where.
Result<VideoConfig> video_config_from_json(std::string_view text);
// The argument of the settings command, already parsed. (Only a Json binds
// here, so that text never reads as one JSON string by accident.)
template <std::same_as<Json> Value>
Result<VideoConfig> video_config_from_json(const Value& value) {
  return record::read<VideoConfig>(value, kClipRecordLimits);
}

// All eleven keys in their fixed order; absent optionals as null.
std::string video_config_to_json(const VideoConfig& config);

// The stored setting as its readers see it: nothing stored, or text that
// does not decode, is the whole default record, silently.
VideoConfig video_config_from_setting(std::optional<std::string_view> stored);

}  // namespace qm::capture
