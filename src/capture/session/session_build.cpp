#include "capture/session/session_build.h"

#include <fmt/format.h>

#include "capture/audio/audio_config_load.h"
#include "capture/obs_host/encoder_names.h"
#include "capture/obs_host/log_bridge.h"
#include "capture/session/encoder_choice.h"
#include "capture/session/game_capture.h"
#include "capture/session/watermark.h"
#include "platform/data_dir.h"
#include "reader/core/game_process.h"

namespace qm::capture {
namespace {

std::optional<std::uint32_t> game_pid_default() {
  auto found = reader::game_process_find();
  if (!found) return std::nullopt;
  return found->pid;
}

struct Frame {
  std::uint32_t width, height, fps;
};

// Software encoding caps the frame at 720 lines and 30 fps to spare the
// game; the frame in force afterwards.
Frame software_caps(ObsContext& context, const CaptureBoot& boot, const ObsBootDeps& deps) {
  Frame now{boot.output_width, boot.output_height, boot.fps};
  Frame capped{now.width, now.height, std::min<std::uint32_t>(now.fps, 30)};
  if (now.height > 720) {
    capped.height = 720;
    capped.width = static_cast<std::uint32_t>(std::uint64_t{boot.canvas_width} * 720 / boot.canvas_height);
    output_width_limit(capped.width, capped.height);
  }
  if (now.height <= 720 && now.fps <= 30) return now;
  VideoGeometry geometry{boot.canvas_width, boot.canvas_height, capped.width, capped.height, capped.fps};
  auto code = context.reset_video(obs_video_settings(geometry, obs_adapter_pick(deps.drm_root)));
  if (code && *code == 0) {
    log::warn(kEngineTarget, "capture: software encoding — capped {}x{}@{} to {}x{}@{} to protect game performance",
              now.width, now.height, now.fps, capped.width, capped.height, capped.fps);
    return capped;
  }
  log::warn(kObsHostTarget, "capture: obs_reset_video({}x{} @{}) failed with {}", capped.width, capped.height,
            capped.fps, code ? fmt::format("{}", *code) : code.error());
  return now;
}

}  // namespace

Result<CaptureSession> capture_session_build(const CaptureSessionDeps& deps) {
  std::optional<std::uint32_t> game = deps.game_pid ? deps.game_pid() : game_pid_default();
  if (!game) return Err(std::string(kGameNotRunning));
  VideoConfig config = deps.video_config();
  CaptureBoot boot = TRY(obs_boot(config, deps.boot));
  ObsContext& context = *boot.context;
  Frame frame{boot.output_width, boot.output_height, boot.fps};

  CaptureSession session;
  session.video_config = config;
  session.bitrate_kbps = session_bitrate(config.bitrate, frame.width, frame.fps, kBitrateCeiling);

  std::vector<std::string> available = context.video_encoder_types().value_or(std::vector<std::string>{});
  std::ranges::sort(available);
  log::info(kEngineTarget, "capture: available video encoders = {}", encoder_log_list(available));
  if (auto chosen = session_encoder_choose(config.encoder, available)) {
    session.encoder = encoder_display_name(*chosen);
    session.hardware_encoder = true;
    log::info(kEngineTarget, "capture: video encoder = {}, {}x{} @ {}fps, {} kbps", session.encoder, frame.width,
              frame.height, frame.fps, session.bitrate_kbps);
  } else {
    session.encoder = encoder_display_name(kSoftwareEncoder);
    session.hardware_encoder = false;
    frame = software_caps(context, boot, deps.boot);
    session.bitrate_kbps = session_bitrate(config.bitrate, frame.width, frame.fps, kSoftwareBitrateCeiling);
    log::warn(kEngineTarget,
              "capture: no hardware video encoder available — recording with {} at {}x{}@{}, {} kbps. This uses the "
              "CPU and may impact game performance.",
              session.encoder, frame.width, frame.height, frame.fps, session.bitrate_kbps);
  }

  session.scene = TRY(context.scene_create(kSceneName));
  TRY(context.set_output_scene(0, session.scene));

  const ObsSize canvas{boot.canvas_width, boot.canvas_height};
  auto windows = deps.windows();
  std::optional<platform::DesktopWindow> window =
      windows ? game_window_choose(*windows, *game) : std::optional<platform::DesktopWindow>{};
  TRY(game_capture_add(context, session.scene, config.wide_mode, canvas, window));

  std::filesystem::path data_dir = deps.data_dir.empty() ? platform::app_data_dir() : deps.data_dir;
  watermark_overlay_add(context, session.scene, data_dir, canvas, {frame.width, frame.height});

  AudioConfig audio = deps.audio_config ? deps.audio_config() : audio_config_load();
  session.audio = TRY(audio_sources_build(context, session.scene, audio, *game, deps.windows));
  session.audio_labels = session.audio.track_labels;
  session.context = std::move(boot.context);
  return session;
}

}  // namespace qm::capture
