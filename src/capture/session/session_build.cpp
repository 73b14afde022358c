/*
 * Builds a capture session from a running game to a scene with picture and sound.
 * `capture_session_build` finds the game, boots the library, chooses the encoder and lets
 * `picture_settle` fix the frame and canvas before the scene is made, because the capture and the
 * watermark are placed by those sizes. The picture then takes one of two ways: a direct capture
 * that feeds the encoder past the renderer, or a source in the scene. Audio is added in both
 * cases. The library's context is handed to the session last.
 */
#include "capture/session/session_build.h"

#include <fmt/format.h>

#include "capture/audio/audio_config_load.h"
#include "capture/obs_host/encoder_names.h"
#include "capture/obs_host/log_bridge.h"
#include "capture/session/encoder_choice.h"
#include "capture/session/game_capture.h"
#include "capture/session/render_pipeline.h"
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

// Compared as a whole by `picture_settle` to see whether the wanted frame differs from the started
// one.
struct Frame {
  std::uint32_t width, height, fps;
  bool operator==(const Frame&) const = default;
};

// Software encoding caps the frame at 720 lines and 30 fps to spare the
// game.
Frame software_capped(const CaptureBoot& boot) {
  // An output of 720 lines or fewer keeps its size and only has its rate capped. A taller one
  // takes its width from the canvas's proportions: canvas 2560x1440 with output 1920x1080 at 60
  // fps gives 2560 * 720 / 1440 = 1280, so 1280x720 at 30, before `output_width_limit` is applied.
  // The product is computed in 64 bits so it cannot overflow.
  Frame capped{boot.output_width, boot.output_height, std::min<std::uint32_t>(boot.fps, 30)};
  if (boot.output_height > 720) {
    capped.height = 720;
    capped.width = static_cast<std::uint32_t>(std::uint64_t{boot.canvas_width} * 720 / boot.canvas_height);
    output_width_limit(capped.width, capped.height);
  }
  return capped;
}

// Frames the video output runs for before the session is handed out.
constexpr std::size_t kWarmFrames = 5;
constexpr std::uint32_t kWarmTimeoutMs = 3000;

// The frame in force and the canvas the scene is composed on.
struct Picture {
  Frame frame;
  ObsSize canvas;
};

// Resets the library's video to the `wanted` frame when it differs from the
// started one or when the renderer is software (whose pipeline differs);
// the picture in force afterwards.
Picture picture_settle(ObsContext& context, const CaptureBoot& boot, const ObsBootDeps& deps, Frame wanted,
                       bool software_rendering) {
  const Picture started{{boot.output_width, boot.output_height, boot.fps}, {boot.canvas_width, boot.canvas_height}};
  const bool capping = wanted != started.frame;
  if (!capping && !software_rendering) return started;
  VideoGeometry geometry{boot.canvas_width, boot.canvas_height, wanted.width, wanted.height, wanted.fps};
  ObsVideoSettings settings = obs_video_settings(geometry, obs_adapter_pick(deps.drm_root));
  if (software_rendering) settings = software_render_settings(settings);
  auto code = context.reset_video(settings);
  // Both a failed call and a nonzero code count as failure. The started picture is returned then,
  // so the caller goes on with the sizes from boot rather than the wanted ones.
  if (!code || *code != 0) {
    log::warn(kObsHostTarget, "capture: obs_reset_video({}x{} @{}) failed with {}", wanted.width, wanted.height,
              wanted.fps, code ? fmt::format("{}", *code) : code.error());
    return started;
  }
  if (capping)
    log::warn(kEngineTarget, "capture: software encoding — capped {}x{}@{} to {}x{}@{} to protect game performance",
              started.frame.width, started.frame.height, started.frame.fps, wanted.width, wanted.height, wanted.fps);
  // With hardware rendering only the output frame changes and the scene keeps its canvas. In
  // software the canvas becomes the frame itself, and items have to be placed by that smaller or
  // equal size.
  if (!software_rendering) return {wanted, started.canvas};
  log::info(kEngineTarget,
            "capture: software rendering — the scene is composed at the output size {}x{} (not {}x{}), so the "
            "picture is scaled once",
            wanted.width, wanted.height, boot.canvas_width, boot.canvas_height);
  return {wanted, {wanted.width, wanted.height}};
}

// The monitor's area is filled in even when a window is set; the window's id is left unset when
// none was found.
DirectCaptureSettings direct_capture_settings(const GameCaptureTarget& target, WideMode mode, Frame frame) {
  DirectCaptureSettings settings;
  if (target.window) settings.window = target.window->id;
  const MonitorArea& m = target.monitor;
  settings.area = {m.x, m.y, m.width, m.height};
  settings.mode = mode;
  settings.width = frame.width;
  settings.height = frame.height;
  settings.fps = frame.fps;
  return settings;
}

// The library's own picture is drawn on every frame time whatever feeds the
// encoders; with nothing in it, it is drawn at the smallest size, once a
// second.
constexpr std::uint32_t kIdleRendererSide = 16;
// Called once the direct capture has started. `fps` is used only in the warning, as the rate the
// renderer stays at if the reset fails.
void idle_renderer(ObsContext& context, const ObsBootDeps& deps, std::uint32_t fps) {
  VideoGeometry geometry{kIdleRendererSide, kIdleRendererSide, kIdleRendererSide, kIdleRendererSide, 1};
  ObsVideoSettings settings = obs_video_settings(geometry, obs_adapter_pick(deps.drm_root));
  settings.scale_filter = ObsScaleFilter::Bilinear;
  auto code = context.reset_video(settings);
  if (!code || *code != 0)
    log::warn(kObsHostTarget, "capture: the idle renderer's obs_reset_video failed with {}; it draws at {} fps",
              code ? fmt::format("{}", *code) : code.error(), fps);
}

}  // namespace

Result<CaptureSession> capture_session_build(const CaptureSessionDeps& deps) {
  std::optional<std::uint32_t> game = deps.game_pid ? deps.game_pid() : game_pid_default();
  // Checked before the library is booted, so without a game nothing has to be taken down.
  if (!game) return Err(std::string(kGameNotRunning));
  VideoConfig config = deps.video_config();
  CaptureBoot boot = TRY(obs_boot(config, deps.boot));
  ObsContext& context = *boot.context;
  const bool software_rendering =
      deps.software_rendering ? deps.software_rendering() : software_rendering_expected(deps.boot.drm_root);
  Frame frame{boot.output_width, boot.output_height, boot.fps};
  ObsSize canvas{boot.canvas_width, boot.canvas_height};

  CaptureSession session;
  session.video_config = config;
  session.bitrate_kbps = session_bitrate(config.bitrate, frame.width, frame.fps, kBitrateCeiling);

  // A failed query gives an empty list, and the choice below is made from that.
  std::vector<std::string> available = context.video_encoder_types().value_or(std::vector<std::string>{});
  std::ranges::sort(available);
  log::info(kEngineTarget, "capture: available video encoders = {}", encoder_log_list(available));
  if (auto chosen = session_encoder_choose(config.encoder, available)) {
    session.encoder = encoder_display_name(*chosen);
    session.hardware_encoder = true;
    log::info(kEngineTarget, "capture: video encoder = {}, {}x{} @ {}fps, {} kbps", session.encoder, frame.width,
              frame.height, frame.fps, session.bitrate_kbps);
    // The wanted frame equals the started one here, so the video is reset only when rendering in
    // software. Only the canvas can change, which is why the frame is not taken back.
    canvas = picture_settle(context, boot, deps.boot, frame, software_rendering).canvas;
  } else {
    session.encoder = encoder_display_name(kSoftwareEncoder);
    session.hardware_encoder = false;
    Picture picture = picture_settle(context, boot, deps.boot, software_capped(boot), software_rendering);
    frame = picture.frame;
    canvas = picture.canvas;
    // Computed again because the frame may have been capped and a different ceiling applies.
    session.bitrate_kbps = session_bitrate(config.bitrate, frame.width, frame.fps, kSoftwareBitrateCeiling);
    log::warn(kEngineTarget,
              "capture: no hardware video encoder available — recording with {} at {}x{}@{}, {} kbps. This uses the "
              "CPU and may impact game performance.",
              session.encoder, frame.width, frame.height, frame.fps, session.bitrate_kbps);
  }

  // Set after the frame is settled; the recording derives the software encoder's thread count from
  // these fields.
  session.width = frame.width;
  session.height = frame.height;
  session.fps = frame.fps;
  session.scene = TRY(context.scene_create(kSceneName));
  TRY(context.set_output_scene(0, session.scene));

  // A failed window listing is treated like finding no window: the target falls back to the boot's
  // monitor.
  auto windows = deps.windows();
  GameCaptureTarget target{windows ? game_window_choose(*windows, *game) : std::nullopt, boot.monitor,
                           software_rendering};
  // The scene then carries only the audio: its picture goes past the
  // renderer, which is left with nothing to draw but an empty frame.
  const bool direct = software_rendering && deps.direct_capture && !session.hardware_encoder;
  // Reached only when rendering and encoding are both in software and the caller allows direct
  // capture. A failed start of the capture ends the build, while a failed idle reset is only
  // logged. No watermark is added to the scene on this path.
  if (direct) {
    session.direct = TRY(DirectCapture::start(context, direct_capture_settings(target, config.wide_mode, frame)));
    idle_renderer(context, deps.boot, frame.fps);
  } else {
    TRY(game_capture_add(context, session.scene, config.wide_mode, canvas, target));
    std::filesystem::path data_dir = deps.data_dir.empty() ? platform::app_data_dir() : deps.data_dir;
    watermark_overlay_add(context, session.scene, data_dir, canvas, {frame.width, frame.height});
  }

  AudioConfig audio = deps.audio_config ? deps.audio_config() : audio_config_load();
  // Needs the scene, so it comes after its creation. The labels copied next decide how many tracks
  // the recording gets and what they are called.
  session.audio = TRY(audio_sources_build(context, session.scene, audio, *game, deps.windows));
  session.audio_labels = session.audio.track_labels;
  // A software renderer compiles the output's shaders at their first frames,
  // which then come late: that happens now, not in the first recording.
  if (software_rendering && !direct) {
    // Too few frames or a failed call is only logged; the session is still handed out.
    auto warm = context.video_output_warm(kWarmFrames, kWarmTimeoutMs);
    if (!warm || *warm < kWarmFrames)
      log::warn(kEngineTarget, "capture: the video output gave {} of {} frames before the first recording",
                warm ? fmt::format("{}", *warm) : warm.error(), kWarmFrames);
  }
  // Moved last: until here `boot` holds the context. As locals are destroyed in reverse order, an
  // early error return releases the session's scene and audio before the context they were made
  // from.
  session.context = std::move(boot.context);
  return session;
}

}  // namespace qm::capture
