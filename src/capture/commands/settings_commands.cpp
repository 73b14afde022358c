/*
 * Reads and writes the video and audio settings of the recorder, tells the page what it may
 * choose, and suggests video settings for the machine. Settings are kept as JSON text in the clip
 * store under one key for video and one for audio, and each save replaces the whole document. The
 * suggestion asks the engine which hardware encoders it has, lays fixed values over the saved
 * video settings and returns the result without storing it.
 */
#include "capture/commands/settings_commands.h"

#include <fmt/format.h>

#include "capture/audio/audio_config.h"
#include "capture/commands/command_state.h"
#include "capture/commands/commands_log.h"
#include "capture/engine/capture_engine.h"
#include "capture/engine/engine_exchange.h"
#include "capture/manager.h"
#include "capture/store/capture_settings.h"
#include "commands/owners.h"
#include "commands/subsystem.h"
#include "util/record_table.h"

namespace qm::capture {
namespace {

// These names go into the log line built by video_recommendation_text.
std::string_view encoder_log_name(VideoEncoderChoice encoder) {
  switch (encoder) {
    case VideoEncoderChoice::Auto: return "Auto";
    case VideoEncoderChoice::Nvenc: return "Nvenc";
    case VideoEncoderChoice::Amf: return "Amf";
    case VideoEncoderChoice::Quicksync: return "Quicksync";
    case VideoEncoderChoice::X264: return "X264";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new encoder is not handled.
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
  // The same guard as for the encoder names: an out-of-range value is logged as "P1080".
  return "P1080";
}

using commands::CommandContext;
using commands::NoArgs;

// The settings documents as the page sends them: every key optional, the
// record's defaults for what is left out.
struct VideoSettings {
  VideoConfig config;
};
// A type of its own although the shape matches VideoSettings, since the codec is chosen by record
// type and the two config types differ.
struct AudioSettings {
  AudioConfig config;
};

// "config" itself is required; only the keys inside it may be left out.
const record::Codec& codec_for(record::Tag<VideoSettings>) {
  static const record::RecordCodec codec("VideoSettings", {record::required<&VideoSettings::config>("config")});
  return codec;
}
const record::Codec& codec_for(record::Tag<AudioSettings>) {
  static const record::RecordCodec codec("AudioSettings", {record::required<&AudioSettings::config>("config")});
  return codec;
}

// What this recorder lets the settings page choose.
struct CaptureCapabilities {
  // The defaults are the whole answer, as the command returns a default-made record. A change in
  // what the recorder supports is made here.
  bool resolution = true;
  bool fps = true;
  bool rate_control = true;
  bool encoder_speed = true;
  bool encoder_choice = true;
  bool wide_mode = true;
  // Goes with the empty list from list_monitors; change the two together, or the page would offer
  // a choice with nothing in it.
  bool monitor_pick = false;
  std::string recorder = "libobs";
};

const record::Codec& codec_for(record::Tag<CaptureCapabilities>) {
  using C = CaptureCapabilities;
  // The keys sent to the page are in camel case, unlike the fields, so a field can be renamed
  // without changing what the page reads.
  static const record::RecordCodec codec("CaptureCapabilities", {
                                                                    record::required<&C::resolution>("resolution"),
                                                                    record::required<&C::fps>("fps"),
                                                                    record::required<&C::rate_control>("rateControl"),
                                                                    record::required<&C::encoder_speed>("encoderSpeed"),
                                                                    record::required<&C::encoder_choice>("encoderChoice"),
                                                                    record::required<&C::wide_mode>("wideMode"),
                                                                    record::required<&C::monitor_pick>("monitorPick"),
                                                                    record::required<&C::recorder>("recorder"),
                                                                });
  return codec;
}

// A monitor the recorder could be pointed at; this recorder takes the
// game's window, so the list is empty.
struct CaptureMonitor {
  std::string name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

const record::Codec& codec_for(record::Tag<CaptureMonitor>) {
  static const record::RecordCodec codec("CaptureMonitor", {
                                                               record::required<&CaptureMonitor::name>("name"),
                                                               record::required<&CaptureMonitor::width>("width"),
                                                               record::required<&CaptureMonitor::height>("height"),
                                                           });
  return codec;
}

Result<VideoConfig> video_config_get(CommandContext& c, NoArgs, CaptureManager& manager) {
  std::shared_ptr<ClipStore> clips = TRY(command_clip_store(c, manager));
  return video_config_read(*clips);
}

Result<void> video_config_set(CommandContext& c, const VideoSettings& args, CaptureManager& manager) {
  std::shared_ptr<ClipStore> clips = TRY(command_clip_store(c, manager));
  // Stores the full record, defaults included. A key the page left out is therefore saved as its
  // default and does not keep the value stored before, so the page has to send every setting it
  // wants to keep.
  TRY(capture_setting_put(*clips, kVideoConfigKey, video_config_to_json(args.config)));
  return Ok();
}

Result<VideoConfig> detect_recommended(CommandContext& c, NoArgs, CaptureManager& manager) {
  std::shared_ptr<ClipStore> clips = TRY(command_clip_store(c, manager));
  // Waits on the engine for the probe; if that fails the command rejects and no suggestion is
  // made.
  const EncoderProbe probe = TRY(capture_engine_exchange<EncoderProbe>(
      capture_engine_sender(manager), [](auto reply) { return CaptureRequest::DetectRecommended{std::move(reply)}; }));
  // The saved settings are read after the probe has answered, so a change saved during the wait is
  // part of the suggestion's base.
  const VideoConfig recommended = video_config_recommended(video_config_read(*clips), probe);
  log::info(kCaptureCommandsTarget, "capture: detected recommended settings ({}) → {}", encoder_probe_text(probe),
            video_recommendation_text(recommended));
  // Only returned: it takes effect once the page sends it back through capture_set_video_config.
  return recommended;
}

// Takes no manager, so it needs neither the clip store nor the engine; the same holds for
// list_monitors.
Result<CaptureCapabilities> capabilities(CommandContext&, NoArgs) { return CaptureCapabilities{}; }

Result<std::vector<CaptureMonitor>> list_monitors(CommandContext&, NoArgs) { return std::vector<CaptureMonitor>{}; }

Result<AudioConfig> audio_config_get(CommandContext& c, NoArgs, CaptureManager& manager) {
  std::shared_ptr<ClipStore> clips = TRY(command_clip_store(c, manager));
  // When nothing is stored there is no text to read, and that case is passed to the reader as well
  // instead of being answered here.
  return audio_config_from_setting(capture_setting_get(*clips, kAudioConfigKey));
}

Result<void> audio_config_set(CommandContext& c, const AudioSettings& args, CaptureManager& manager) {
  // Fetched before the message is checked, so a missing store is reported ahead of a bad argument.
  std::shared_ptr<ClipStore> clips = TRY(command_clip_store(c, manager));
  // The page's own text still shows a key given twice, which the parse the
  // arguments were read from kept only once.
  if (const std::string* text = c.message_text()) {
    // Only success or failure of this second parse counts; what gets stored is args.config. A
    // failure returns before the write, so the earlier setting stays. Without the message text the
    // check is skipped.
    auto strict = audio_config_from_message(*text);
    if (!strict) return Err(c.invalid_args_text("config", strict.error()));
  }
  TRY(capture_setting_put(*clips, kAudioConfigKey, audio_config_to_json(args.config)));
  return Ok();
}

}  // namespace

// The config comes in by value and six of its fields are overwritten: encoder, resolution, fps,
// quality, encoder speed and rate control. Any other field keeps what the caller passed, which is
// why detect_recommended starts from the saved settings.
VideoConfig video_config_recommended(VideoConfig config, const EncoderProbe& probe) {
  // VA-API counts as hardware here although it has no encoder choice below. A machine with VA-API
  // alone thus gets native resolution at 60 fps with "auto", not the software values.
  const bool hardware = probe.nvenc || probe.amf || probe.quicksync || probe.vaapi;
  if (!hardware) {
    // Encoding on the processor competes with the game for it, so this branch asks for less: 720p,
    // 30 fps and the faster encoder setting.
    config.encoder = VideoEncoderChoice::X264;
    config.resolution = VideoResolution::P720;
    config.fps = 30;
    // A constant quantiser, where a lower number means a finer picture and larger files; the
    // hardware branch uses 21.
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
  // Set for both branches, because the quality numbers 23 and 21 are meant as constant quantisers
  // and would not fit a bitrate mode the user had saved.
  config.rate_control = RateControl::Cqp;
  return config;
}

// Without hardware the text is "X264 P720 30fps CQP23", with Nvenc "Nvenc Native 60fps CQP21".
// "CQP" is printed without looking at rate_control, so the text suits only a config from
// video_config_recommended or one in the same mode.
std::string video_recommendation_text(const VideoConfig& config) {
  return fmt::format("{} {} {}fps CQP{}", encoder_log_name(config.encoder), resolution_log_name(config.resolution),
                     config.fps, config.quality);
}

void register_capture_settings_commands(commands::CommandTable& table) {
  using commands::Declared, commands::Mode;
  // All seven commands are async, including the two that return fixed answers, so the page calls
  // them in the same way.
  commands::Subsystem capture(table, commands::owners::kCaptureCommands);
  capture.command({"capture_video_config", Declared::Async, Mode::Async}, video_config_get);
  capture.command({"capture_set_video_config", Declared::Async, Mode::Async}, video_config_set);
  capture.command({"capture_detect_recommended", Declared::Async, Mode::Async}, detect_recommended);
  capture.command({"capture_capabilities", Declared::Async, Mode::Async}, capabilities);
  capture.command({"capture_list_monitors", Declared::Async, Mode::Async}, list_monitors);
  capture.command({"capture_audio_config", Declared::Async, Mode::Async}, audio_config_get);
  capture.command({"capture_set_audio_config", Declared::Async, Mode::Async}, audio_config_set);
}

}  // namespace qm::capture
