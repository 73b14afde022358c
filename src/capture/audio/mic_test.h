#pragma once
// The microphone test: the user hears the microphone through the chosen
// filter chain on the default output while its level streams to the
// interface as `mic_level`. It starts the capture library for itself, so it
// never runs beside a capture session; the engine thread owns it and makes
// every library call of it.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/audio/audio_config.h"
#include "capture/audio/mic_level.h"
#include "capture/audio/mic_source.h"
#include "capture/obs_host/obs_boot.h"
#include "capture/store/video_config.h"
#include "diag/log.h"
#include "shell_interface/event_sender.h"
#include "util/owned_threads.h"
#include "util/repeating_task.h"
#include "util/result.h"

namespace qm::capture {

inline constexpr std::string_view kMicTestTarget = QM_TARGET("capture::mic_test");
inline constexpr std::string_view kMonitoringUnavailable = "audio monitoring is unavailable (no output device?)";

// Written by the meter callback on the library's audio thread, read by the
// emitter; each value is whole on its own, no order between them is needed.
struct MicLevels {
  std::atomic<float> peak{kSilentDb};
  std::atomic<float> magnitude{kSilentDb};
  std::atomic<bool> stop{false};
};

// The running test. Dropping it tears it down in the order the library
// needs: the meter and its callback first, the output channel, then the
// filters, the source and the library itself.
class MicTest {
 public:
  MicTest() = default;
  MicTest(const MicTest&) = delete;
  MicTest& operator=(const MicTest&) = delete;
  ~MicTest();

  std::vector<MicFilterHandle> filters;
  AudioSourceHandle source;
  std::shared_ptr<ObsContext> context;
  std::shared_ptr<MicLevels> levels;
  ObsVolmeter meter;
  // The callback's data. Released only once the meter is gone, so the
  // callback never writes into a released cell.
  std::shared_ptr<MicLevels> callback_levels;
  // Output channel 1 carries the source: the teardown clears it and logs
  // the stop.
  bool monitoring = false;
  // The task "mic-level-emit", which ends with the test.
  ThreadOwner threads{"mic-test"};
};

struct MicTestDeps {
  ObsBootDeps boot;
  std::function<VideoConfig()> video_config;  // default: video_config_load
  std::function<AudioConfig()> audio_config;  // default: audio_config_load
  // Why nothing can be heard: no sound server or no playback device; none
  // when there is one. The library accepts the monitoring device even with
  // no server, so it is asked first. Default: the sound server.
  std::function<std::optional<std::string>()> output_missing;
};

// Replaces any test in `slot` by a new one on the stored microphone with
// `filters`, whose levels go out through `level_event`; on failure nothing
// of either remains.
Result<void> mic_test_start(std::unique_ptr<MicTest>& slot, shell::EventSender<MicLevel> level_event,
                            const std::vector<MicFilter>& filters, const MicTestDeps& deps = {});
// Swaps the filter chain of the running test.
void mic_test_update(MicTest& test, const std::vector<MicFilter>& filters);
// Takes the test out of the slot and tears it down; nothing when none runs.
void mic_test_stop(std::unique_ptr<MicTest>& slot);

// The meter callback: the first channel's values, clamped to -100..0 dB,
// a missing or non-finite one counting as -100. `param` is a MicLevels.
void mic_volmeter_callback(void* param, const float* magnitude, const float* peak, const float* input_peak);

// The task of "mic-level-emit": `mic_level` {peak, magnitude} every 100 ms
// until the stop flag is set.
RepeatingTask mic_level_emitter(shell::EventSender<MicLevel> level_event, const std::shared_ptr<MicLevels>& levels);

// The sound server's answer to "can anything be heard here".
std::optional<std::string> audio_output_missing();

}  // namespace qm::capture
