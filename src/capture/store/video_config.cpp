/*
 * Turns the video capture settings into JSON text and back. Five enum tables pair each choice with
 * its stored label, and the record codec for VideoConfig uses them for its enum members. Reading
 * comes in two strengths: video_config_from_json hands the error to the caller, while
 * video_config_from_setting builds on it and replaces a failure with the defaults. The codecs are
 * function-local statics, built on first use and shared by later calls.
 */
#include "capture/store/video_config.h"

#include "util/record_table.h"

namespace qm::capture {

// The labels are the stored form of the setting, so changing one also changes how settings saved
// earlier are read. The enumerators themselves can be renamed or reordered freely, since their
// numbers are not written.
const record::Codec& codec_for(record::Tag<VideoResolution>) {
  static const record::EnumTable<VideoResolution> codec("VideoResolution", {
                                                                               {"1440p", VideoResolution::P1440},
                                                                               {"1080p", VideoResolution::P1080},
                                                                               {"720p", VideoResolution::P720},
                                                                               {"480p", VideoResolution::P480},
                                                                               {"native", VideoResolution::Native},
                                                                               {"custom", VideoResolution::Custom},
                                                                           });
  return codec;
}

const record::Codec& codec_for(record::Tag<WideMode>) {
  static const record::EnumTable<WideMode> codec("WideMode", {{"scale", WideMode::Scale}, {"crop", WideMode::Crop}});
  return codec;
}

const record::Codec& codec_for(record::Tag<VideoEncoderChoice>) {
  static const record::EnumTable<VideoEncoderChoice> codec("VideoEncoderChoice",
                                                           {
                                                               {"auto", VideoEncoderChoice::Auto},
                                                               {"nvenc", VideoEncoderChoice::Nvenc},
                                                               {"amf", VideoEncoderChoice::Amf},
                                                               {"quicksync", VideoEncoderChoice::Quicksync},
                                                               {"x264", VideoEncoderChoice::X264},
                                                           });
  return codec;
}

const record::Codec& codec_for(record::Tag<RateControl>) {
  static const record::EnumTable<RateControl> codec(
      "RateControl", {{"cqp", RateControl::Cqp}, {"vbr", RateControl::Vbr}, {"cbr", RateControl::Cbr}});
  return codec;
}

const record::Codec& codec_for(record::Tag<EncoderSpeed>) {
  static const record::EnumTable<EncoderSpeed> codec(
      "EncoderSpeed",
      {{"speed", EncoderSpeed::Speed}, {"balanced", EncoderSpeed::Balanced}, {"quality", EncoderSpeed::Quality}});
  return codec;
}

// Every member is defaulted, so a key missing from older text takes the struct's initial value:
// {"fps":60} reads as 60 frames with 1080p, quality 21 and a 20 GiB quota. Absent optionals are
// written as null, unlike in the score breakdown, which leaves them out. A new setting should be
// added as defaulted too, or text saved before it would stop reading.
const record::Codec& codec_for(record::Tag<VideoConfig>) {
  static const record::RecordCodec codec("VideoConfig",
                                         {
                                             record::defaulted<&VideoConfig::resolution>("resolution"),
                                             record::defaulted<&VideoConfig::custom_height>("custom_height"),
                                             record::defaulted<&VideoConfig::wide_mode>("wide_mode"),
                                             record::defaulted<&VideoConfig::fps>("fps"),
                                             record::defaulted<&VideoConfig::encoder>("encoder"),
                                             record::defaulted<&VideoConfig::rate_control>("rate_control"),
                                             record::defaulted<&VideoConfig::quality>("quality"),
                                             record::defaulted<&VideoConfig::encoder_speed>("encoder_speed"),
                                             record::defaulted<&VideoConfig::bitrate>("bitrate"),
                                             record::defaulted<&VideoConfig::quota_gb>("quota_gb"),
                                             record::defaulted<&VideoConfig::monitor>("monitor"),
                                         },
                                         {.absent = record::RecordOptions::Absent::null});
  return codec;
}

// Reads under the same limits as the clip records and as the overload that takes parsed JSON.
Result<VideoConfig> video_config_from_json(std::string_view text) {
  return record::read<VideoConfig>(record::JsonText{text}, kClipRecordLimits);
}

std::string video_config_to_json(const VideoConfig& config) { return record::text(config); }

// There is no partial recovery: one member that fails to decode discards the good ones beside it,
// because the failed read yields no record to keep them from.
VideoConfig video_config_from_setting(std::optional<std::string_view> stored) {
  if (!stored) return VideoConfig{};
  return video_config_from_json(*stored).value_or(VideoConfig{});
}

}  // namespace qm::capture
