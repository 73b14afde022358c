/*
 * Runs the microphone test from start to teardown. Starting boots the library, builds the source
 * and its filters, routes the source to the monitoring device, and then adds the meter and the
 * emitter task. Levels flow from the meter callback into shared atomics, which the emitter reads
 * at its own pace and sends as events. The test reaches the caller's slot only when it is
 * complete; an earlier failure drops the local object, and the destructor undoes whatever was
 * built.
 */
#include "capture/audio/mic_test.h"

#include <chrono>
#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "capture/audio/audio_config_load.h"
#include "capture/store/capture_settings.h"
#include "platform/audio_devices.h"
#include "util/record_table.h"

namespace qm::capture {
namespace {

constexpr std::uint32_t kMonitorChannel = 1;
constexpr auto kEmitInterval = std::chrono::milliseconds(100);

// Silence can arrive as minus infinity, so the finite check maps it to -100. It must come before
// the clamp, because a NaN would pass through both max and min unchanged. Otherwise -140 gives
// -100, -20 stays, and 3.5 gives 0.
float level_db(const float* values) {
  if (!values) return kSilentDb;
  float value = values[0];
  if (!std::isfinite(value)) return kSilentDb;
  return std::min(std::max(value, kSilentDb), 0.0f);
}

}  // namespace

// Also runs on a half-built test when the start fails, hence a guard for each part that may not
// exist yet.
MicTest::~MicTest() {
  // Raised here because `threads` is destroyed only after this body has ended, and the emitter
  // needs the flag to finish.
  if (levels) levels->stop = true;
  if (meter) {
    ObsContext& library = *meter.context();
    // Refused only by a runtime that has ended, which took the meter with it.
    (void)library.volmeter_remove_callback(meter, &mic_volmeter_callback, callback_levels.get());
    (void)library.volmeter_detach(meter);
    meter.reset();  // destroys the meter
  }
  if (monitoring && context) (void)context->set_output_source(kMonitorChannel, nullptr);
  callback_levels.reset();
  if (monitoring) log::info(kMicTestTarget, "mic test: stopped");
  // The filters go with the source: they are released, not removed one by one.
  filters.clear();
  // The source has to go while the library still runs, so it is emptied before the context.
  source = {};
  context.reset();  // the last reference shuts the library down
}

// The text says why nothing can be heard; no value means that a playback device exists.
std::optional<std::string> audio_output_missing() {
  auto sinks = platform::audio_outputs();
  if (sinks.failure) return *sinks.failure;
  if (sinks.items.empty()) return std::string("the sound server has no playback device");
  return std::nullopt;
}

Result<void> mic_test_start(std::unique_ptr<MicTest>& slot, shell::EventSender<MicLevel> level_event,
                            const std::vector<MicFilter>& filters, const MicTestDeps& deps) {
  // The old test must be gone before the boot below, since its teardown shuts the library down. If
  // the new start then fails, the slot stays empty.
  slot.reset();  // a new test always starts from scratch
  VideoConfig video = deps.video_config ? deps.video_config() : video_config_load();
  CaptureBoot boot = TRY(obs_boot(video, deps.boot));

  // From here each early return destroys `test`, which takes down the parts made so far.
  auto test = std::make_unique<MicTest>();
  test->context = std::move(boot.context);
  ObsContext& context = *test->context;
  AudioConfig audio = deps.audio_config ? deps.audio_config() : audio_config_load();
  test->source = TRY(mic_source_create(context, audio.mic_device));
  test->filters = mic_filters_attach(context, test->source.source, filters);
  test->levels = std::make_shared<MicLevels>();

  std::optional<std::string> missing = deps.output_missing ? deps.output_missing() : audio_output_missing();
  if (missing) {
    log::warn(kMicTestTarget, "mic test: no audio output: {}", *missing);
    return Err(std::string(kMonitoringUnavailable));
  }
  auto accepted = context.set_audio_monitoring_device("Default", "default");
  // A failed call and a plain refusal both end the test with the same message.
  if (!accepted || !*accepted) return Err(std::string(kMonitoringUnavailable));
  TRY(context.set_output_source(kMonitorChannel, &test->source.source));
  // Set only once the channel holds the source, and before the next step that can fail, so that
  // the destructor clears the channel in that case too.
  test->monitoring = true;
  TRY(context.source_set_monitoring_type(test->source.source, ObsMonitoring::MonitorOnly));

  // A missing meter does not end the test: the user still hears the microphone, and the emitter
  // keeps sending the initial -100 dB for both levels.
  if (auto meter = context.volmeter_create(ObsFader::Log); !meter) {
    log::warn(kMicTestTarget, "mic test: volmeter create failed — no level meter");
  } else {
    test->meter = std::move(*meter);
    // The second reference keeps the cell alive for the raw pointer that the callback receives.
    test->callback_levels = test->levels;
    (void)context.volmeter_attach(test->meter, test->source.source);
    (void)context.volmeter_add_callback(test->meter, &mic_volmeter_callback, test->callback_levels.get());
  }

  if (auto spawned = mic_level_emitter(std::move(level_event), test->levels).start(test->threads, "mic-level-emit");
      !spawned)
    return Errf("mic level emitter spawn failed: {}", spawned.error());  // the test is undone as it goes
  log::info(kMicTestTarget, "mic test: monitoring started ({} filter(s))", test->filters.size());
  slot = std::move(test);
  return Ok();
}

void mic_test_update(MicTest& test, const std::vector<MicFilter>& filters) {
  // Releasing a handle would leave its filter on the source, so each one is removed first. The
  // source stays monitored meanwhile, so the microphone is heard unfiltered until the new chain is
  // attached.
  for (const MicFilterHandle& filter : test.filters)
    if (auto removed = test.context->filter_remove(test.source.source, filter.source); !removed)
      log::warn(kMicTestTarget, "mic test: filter detach failed ({})", removed.error());
  std::vector<MicFilterHandle> next = mic_filters_attach(*test.context, test.source.source, filters);
  test.filters = std::move(next);  // the old handles go only now
  log::info(kMicTestTarget, "mic test: filter chain rebuilt ({} filter(s))", test.filters.size());
}

void mic_test_stop(std::unique_ptr<MicTest>& slot) { slot.reset(); }

// Runs on the audio thread, so it only does two atomic stores, with no lock and no logging. The
// emitter may pair a new magnitude with the previous peak.
void mic_volmeter_callback(void* param, const float* magnitude, const float* peak, const float*) {
  if (!param) return;
  auto& levels = *static_cast<MicLevels*>(param);
  levels.magnitude.store(level_db(magnitude), std::memory_order_relaxed);
  levels.peak.store(level_db(peak), std::memory_order_relaxed);
}

const record::Codec& codec_for(record::Tag<MicLevel>) {
  static const record::RecordCodec codec("MicLevel", {
                                                         record::required<&MicLevel::peak>("peak"),
                                                         record::required<&MicLevel::magnitude>("magnitude"),
                                                     });
  return codec;
}

// The task holds its own reference to the levels, so they outlast the test object if a pass is
// still running.
RepeatingTask mic_level_emitter(shell::EventSender<MicLevel> level_event, const std::shared_ptr<MicLevels>& levels) {
  return RepeatingTask::paced(
      [level_event = std::move(level_event), levels]() -> std::optional<RepeatingTask::Pause> {
        // Checked before sending, so a pass that sees the flag sends no further level.
        if (levels->stop) return std::nullopt;
        level_event(MicLevel{levels->peak.load(std::memory_order_relaxed),
                             levels->magnitude.load(std::memory_order_relaxed)});
        return kEmitInterval;
      },
      kEmitInterval);
}

}  // namespace qm::capture
