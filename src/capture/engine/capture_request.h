#pragma once
// What the rest of the program asks of the capture engine thread, and what
// it answers. Every request but the health check carries a reply channel of
// its own, on which the engine sends exactly one value.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "capture/audio/audio_config.h"
#include "capture/audio/mic_level.h"
#include "shell_interface/event_sender.h"
#include "util/channel.h"
#include "util/result.h"

namespace qm::capture {

struct CaptureStatus {
  bool running = false;
  std::string clip_dir;
  std::optional<std::string> last_error;
  std::optional<std::string> encoder;
  bool hardware_encoder = false;
  bool recording = false;
  bool mic_testing = false;
  bool operator==(const CaptureStatus&) const = default;
};

// Which families of hardware H.264 encoder the capture library offers.
struct EncoderProbe {
  bool nvenc = false;
  bool amf = false;
  bool quicksync = false;
  bool vaapi = false;
  bool operator==(const EncoderProbe&) const = default;
};

template <typename T>
using CaptureReply = Sender<Result<T>>;

struct CaptureRequest {
  struct Start {
    CaptureReply<void> reply;
  };
  struct Stop {
    CaptureReply<void> reply;
  };
  struct Status {
    Sender<CaptureStatus> reply;
  };
  struct StartRecording {
    CaptureReply<std::filesystem::path> reply;
    std::filesystem::path path;
  };
  struct StopRecording {
    CaptureReply<std::filesystem::path> reply;
  };
  struct MicTestStart {
    CaptureReply<void> reply;
    shell::EventSender<MicLevel> level_event;  // the test's `mic_level`
    std::vector<MicFilter> filters;
  };
  struct MicTestUpdate {
    CaptureReply<void> reply;
    std::vector<MicFilter> filters;
  };
  struct MicTestStop {
    CaptureReply<void> reply;
  };
  struct DetectRecommended {
    CaptureReply<EncoderProbe> reply;
  };
  // Sent once per recording after its first ten seconds; answered only in
  // the log.
  struct HealthCheck {
    std::uint64_t elapsed_seconds = 0;
  };

  std::variant<Start, Stop, Status, StartRecording, StopRecording, MicTestStart, MicTestUpdate, MicTestStop,
               DetectRecommended, HealthCheck>
      body;
};

using CaptureSender = Sender<CaptureRequest>;

inline constexpr std::string_view kEngineGone = "capture engine thread is gone";
inline constexpr std::string_view kEngineDroppedReply = "capture engine dropped reply";

}  // namespace qm::capture
