/*
 * Supplies the dependencies a capture session is built from, with the OBS library replaced by a
 * fake and the rest answered from plain fields. A test changes the fields of a world object, may
 * list encoders, and then builds a session. Some fields are copied when the dependencies are made,
 * while others are read through callbacks at each call. Those callbacks point back into the world,
 * so it must stay in place and outlive any session built from it.
 */
#pragma once
// A capture session built over the recording fake: a game that runs, a
// monitor of a chosen size, a window list and audio settings of the test's.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/obs_fake/obs_fake.h"
#include "capture/session/session_build.h"
#include "support/temp_dir.h"

namespace qm::capture::testing {

// The primary monitor's origin on the X screen and its number.
struct MonitorPlace {
  std::int32_t x = 0, y = 0;
  std::uint32_t index = 0;
};

// The result keeps a bare pointer to the fake, so the fake must outlive it; monitor and place are
// copied into the display callback.
inline ObsBootDeps fake_boot(FakeObsLibrary& fake, MonitorSize monitor, MonitorPlace place = {}) {
  ObsBootDeps deps;
  deps.library = &fake;
  deps.display = [monitor, place] {
    return ObsDisplay{std::make_shared<int>(0), monitor, {}, place.x, place.y, place.index};
  };
  deps.drm_root = "/nonexistent/qm/drm";
  return deps;
}

struct FakeSessionWorld {
  FakeObsLibrary fake;
  MonitorSize monitor{1920, 1080};
  MonitorPlace monitor_place;
  VideoConfig video;
  AudioConfig audio;
  std::uint32_t game_pid = 4242;
  std::vector<platform::DesktopWindow> windows;
  qm::test::TempDir dir{"qm-session"};
  // Initialised from dir, so it must stay declared after it.
  std::filesystem::path data_dir = dir.path();
  bool software_rendering = false;
  // Whether a software-rendered session goes past the renderer (the
  // program's default).
  bool direct_capture = true;

  FakeSessionWorld() {
    fake.set_source_types({{"image_source", "Image"},
                           {"xshm_input", "Screen Capture (XSHM)"},
                           {"xcomposite_input", "Window Capture (Xcomposite)"},
                           {"pulse_input_capture", "Audio Input Capture (PulseAudio)"},
                           {"pulse_output_capture", "Audio Output Capture (PulseAudio)"},
                           {"quillmarsh_app_audio_capture", "Application Audio Capture"},
                           {"gain_filter", "Gain"},
                           {"noise_suppress_filter", "Noise Suppression"}});
  }
  // The AAC and x264 encoders are in the list whatever ids holds, so an empty ids leaves just
  // those two.
  void hardware(std::vector<std::string> ids) {
    std::vector<std::pair<std::string, ObsEncoderKind>> types{{"ffmpeg_aac", ObsEncoderKind::Audio},
                                                              {"obs_x264", ObsEncoderKind::Video}};
    for (auto& id : ids) types.emplace_back(id, ObsEncoderKind::Video);
    fake.set_encoder_types(types);
  }

  CaptureSessionDeps deps() {
    CaptureSessionDeps d;
    d.game_pid = [this]() -> std::optional<std::uint32_t> {
      // A game_pid of 0 stands for no running game.
      if (game_pid == 0) return std::nullopt;
      return game_pid;
    };
    d.video_config = [this] { return video; };
    // The monitor's size and place are copied here, as are data_dir and direct_capture below, so
    // later changes to them don't reach dependencies already made.
    d.boot = fake_boot(fake, monitor, monitor_place);
    d.windows = [this]() -> Result<std::vector<platform::DesktopWindow>> { return windows; };
    d.audio_config = [this] { return audio; };
    d.data_dir = data_dir;
    d.software_rendering = [this] { return software_rendering; };
    d.direct_capture = direct_capture;
    return d;
  }

  Result<CaptureSession> build() { return capture_session_build(deps()); }
};

}  // namespace qm::capture::testing
