#include "capture/commands/settings_commands.h"

#include <fmt/format.h>

#include "capture/audio/audio_config.h"
#include "capture/commands/command_state.h"
#include "capture/commands/commands_log.h"
#include "capture/engine/capture_engine.h"
#include "capture/engine/engine_exchange.h"
#include "capture/manager.h"
#include "capture/store/capture_settings.h"

namespace qm::capture {
namespace {

std::string_view encoder_log_name(VideoEncoderChoice encoder) {
  switch (encoder) {
    case VideoEncoderChoice::Auto: return "Auto";
    case VideoEncoderChoice::Nvenc: return "Nvenc";
    case VideoEncoderChoice::Amf: return "Amf";
    case VideoEncoderChoice::Quicksync: return "Quicksync";
    case VideoEncoderChoice::X264: return "X264";
  }
  return "Auto";
}

std::string_view resolution_log_name(VideoResolution resolution) {
  switch (resolution) {
    case VideoResolution::P1440: return "P1440";
    case VideoResolution::P1080: return "P1080";
    case VideoResolution::P720: return "P720";
    case VideoResolution::P480: return "P480";
    case VideoResolution::Native: return "Native";
    case VideoResolution::Custom: return "Custom";
  }
  return "P1080";
}

// The record's own JSON form as the reply (all eleven keys, in order). The
// text is the record writer's, of integers, flags and texts only: it parses.
Json video_config_json(const VideoConfig& config) { return MUST(json_parse(video_config_to_json(config))); }

Result<Json> video_config_get(commands::CommandContext& c) {
  std::shared_ptr<ClipStore> clips = TRY(command_clip_store(c));
  return video_config_json(video_config_read(*clips));
}

Result<Json> video_config_set(commands::CommandContext& c) {
  std::shared_ptr<ClipStore> clips = TRY(command_clip_store(c));
  const Json value = TRY(c.arg<Json>("config"));
  auto config = video_config_from_json(value);
  if (!config) return Err(c.invalid_args_text("config", config.error()));
  TRY(capture_setting_put(*clips, kVideoConfigKey, video_config_to_json(*config)));
  return nullptr;
}

Result<Json> detect_recommended(commands::CommandContext& c) {
  std::shared_ptr<CaptureManager> manager = TRY(c.state<CaptureManager>("state"));
  std::shared_ptr<ClipStore> clips = TRY(command_clip_store(c));
  const EncoderProbe probe = TRY(capture_engine_exchange<EncoderProbe>(
      capture_engine_sender(*manager), [](auto reply) { return CaptureRequest::DetectRecommended{std::move(reply)}; }));
  const VideoConfig recommended = video_config_recommended(video_config_read(*clips), probe);
  log::info(kCaptureCommandsTarget, "capture: detected recommended settings ({}) → {}", encoder_probe_text(probe),
            video_recommendation_text(recommended));
  return video_config_json(recommended);
}

Result<Json> capabilities(commands::CommandContext&) {
  return Json{{"resolution", true},   {"fps", true},       {"rateControl", true},  {"encoderSpeed", true},
              {"encoderChoice", true}, {"wideMode", true}, {"monitorPick", false}, {"recorder", "libobs"}};
}

Result<Json> list_monitors(commands::CommandContext&) { return Json::array(); }

Result<Json> audio_config_get(commands::CommandContext& c) {
  std::shared_ptr<ClipStore> clips = TRY(command_clip_store(c));
  const AudioConfig config = audio_config_from_setting(capture_setting_get(*clips, kAudioConfigKey));
  return MUST(json_parse(audio_config_to_json(config)));
}

Result<Json> audio_config_set(commands::CommandContext& c) {
  std::shared_ptr<ClipStore> clips = TRY(command_clip_store(c));
  const Json value = TRY(c.arg<Json>("config"));
  auto config = audio_config_from_value(value);
  if (!config) return Err(c.invalid_args_text("config", config.error()));
  // The page's own text still shows a key given twice, which the parse that
  // made `value` kept only once.
  if (const std::string* text = c.message_text()) {
    auto strict = audio_config_from_message(*text);
    if (!strict) return Err(c.invalid_args_text("config", strict.error()));
  }
  TRY(capture_setting_put(*clips, kAudioConfigKey, audio_config_to_json(*config)));
  return nullptr;
}

}  // namespace

VideoConfig video_config_recommended(VideoConfig config, const EncoderProbe& probe) {
  const bool hardware = probe.nvenc || probe.amf || probe.quicksync || probe.vaapi;
  if (!hardware) {
    config.encoder = VideoEncoderChoice::X264;
    config.resolution = VideoResolution::P720;
    config.fps = 30;
    config.quality = 23;
    config.encoder_speed = EncoderSpeed::Speed;
  } else {
    // VA-API alone has no choice of its own: "auto" lets the engine take it.
    config.encoder = probe.nvenc       ? VideoEncoderChoice::Nvenc
                     : probe.amf       ? VideoEncoderChoice::Amf
                     : probe.quicksync ? VideoEncoderChoice::Quicksync
                                       : VideoEncoderChoice::Auto;
    config.resolution = VideoResolution::Native;
    config.fps = 60;
    config.quality = 21;
    config.encoder_speed = EncoderSpeed::Balanced;
  }
  config.rate_control = RateControl::Cqp;
  return config;
}

std::string video_recommendation_text(const VideoConfig& config) {
  return fmt::format("{} {} {}fps CQP{}", encoder_log_name(config.encoder), resolution_log_name(config.resolution),
                     config.fps, config.quality);
}

void register_capture_settings_commands(commands::CommandTable& table) {
  table.async("capture_video_config", video_config_get);
  table.async("capture_set_video_config", video_config_set);
  table.async("capture_detect_recommended", detect_recommended);
  table.async("capture_capabilities", capabilities);
  table.async("capture_list_monitors", list_monitors);
  table.async("capture_audio_config", audio_config_get);
  table.async("capture_set_audio_config", audio_config_set);
}

}  // namespace qm::capture
