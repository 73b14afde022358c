/*
 * Starts a match recording in two steps. recording_start_for_match claims the state and queues the
 * start under one lock, then match_recording_start_worker waits for the answer without the lock
 * and writes the outcome back. The generation taken with the claim links the two: whoever comes
 * back with an older one leaves the state alone. Failed starts are remembered per match and decide
 * whether, and under which path, the next attempt runs.
 */
#include "capture/triggers/recording_start.h"

#include <fmt/format.h>

#include "capture/store/capture_settings.h"
#include "capture/triggers/recorder_stop.h"
#include "capture/triggers/triggers_log.h"

namespace qm::capture {
namespace {

bool holds_recording(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  // A missing, unreadable or empty file counts as no recording, so its name can be used again.
  return !error && size > 0;
}

}  // namespace

void recording_claim_abandon(AutoCapture& capture, std::uint64_t generation, const std::string& error) {
  auto_capture_spawn_failed(error);
  auto lock = capture.lock();
  // With another generation the state belongs to someone else, and a stop sent now could end their
  // recording.
  if (capture.generation() != generation) return;
  capture.reset();
  (void)recorder_stop_join(capture.lane());
}

std::string recording_file_stem(std::string_view match_id) {
  std::string digits;
  for (char c : match_id)
    if (c >= '0' && c <= '9') digits += c;
  // Ids that differ only in other characters share a stem: "12-7" and "127" both give "rec_127".
  return "rec_" + (digits.empty() ? std::string("0") : digits);
}

std::filesystem::path recording_path_for_match(const std::filesystem::path& matches_dir, std::string_view match_id) {
  const std::string stem = recording_file_stem(match_id);
  std::filesystem::path path = matches_dir / (stem + ".mp4");
  // The plain name is tried first: with rec_127.mp4 and rec_127_2.mp4 both filled, the result is
  // rec_127_3.mp4.
  for (unsigned n = 2; holds_recording(path); ++n) path = matches_dir / fmt::format("{}_{}.mp4", stem, n);
  return path;
}

bool recording_start_allowed(const AutoCaptureState& state, std::string_view match_id) {
  if (state.recording) return false;
  // Failures of another match do not count here. After two failures this match may try again,
  // after three it may not.
  return !(state.failed_start_match_id == match_id && state.failed_start_count >= kMatchStartAttempts);
}

void recording_start_for_match(const std::shared_ptr<AutoCapture>& capture, bool enabled, bool record_full_match,
                               std::string_view match_id) {
  if (!enabled) return;
  std::filesystem::path path;
  std::uint64_t generation = 0;
  std::optional<LaneAnswer<std::filesystem::path>> answer;
  {
    auto lock = capture->lock();
    AutoCaptureState& state = capture->state();
    if (!recording_start_allowed(state, match_id)) return;
    // A retry goes back to the path of the failed attempt and skips the directory and naming
    // steps.
    const bool retry = state.failed_start_match_id == match_id && state.failed_start_path;
    if (retry) {
      path = *state.failed_start_path;
    } else {
      const std::filesystem::path matches = capture_dir_resolve() / "matches";
      std::error_code ignored;
      std::filesystem::create_directories(matches, ignored);
      path = recording_path_for_match(matches, match_id);
    }
    state.recording = true;
    state.manual = false;
    state.match_id = std::string(match_id);
    state.record_full_match = record_full_match;
    // Stays empty until the engine confirms, so time spent waiting for the answer is not counted
    // as recorded time.
    state.recording_started_at.reset();
    state.recording_path = path;
    state.triggers.pending_highlight.reset();
    generation = capture->claim();
    answer = capture->lane().start_recording(path);
  }
  auto taken = std::make_shared<LaneAnswer<std::filesystem::path>>(std::move(*answer));
  Result<void> started = capture->spawn([capture, path, taken, generation] {
    match_recording_start_worker(capture, path, std::move(*taken), generation);
  });
  // The lock is released by now, so the abandon can take it again and must check the generation
  // itself.
  if (!started) recording_claim_abandon(*capture, generation, started.error());
}

void match_recording_start_worker(std::shared_ptr<AutoCapture> capture, std::filesystem::path path,
                                  LaneAnswer<std::filesystem::path> answer, std::uint64_t generation) {
  Result<std::filesystem::path> started = lane_wait(answer);
  if (started) {
    bool current = false;
    {
      auto lock = capture->lock();
      // The claim may have ended while this worker waited without the lock; setting the clock then
      // would mark a later recording as started.
      if (capture->generation() == generation) {
        capture->state().recording_started_at = capture->clock().mono();
        capture->state().health_check_sent = false;
        current = true;
      }
    }
    if (current) log::info(kTriggersTarget, "auto-capture: recording started → {}", path.string());
    else log::info(kTriggersTarget, "auto-capture: recording started → {} after its match context ended", path.string());
    return;
  }
  log::warn(kTriggersTarget, "auto-capture: start_recording failed: {}", started.error());
  std::uint32_t count = 0;
  {
    auto lock = capture->lock();
    if (capture->generation() != generation) return;
    AutoCaptureState& state = capture->state();
    state.recording = false;
    state.recording_started_at.reset();
    state.recording_path.reset();
    state.triggers.pending_highlight.reset();
    // A second failure of the same match makes 1 into 2; a failure of a different match starts
    // again at 1.
    count = state.failed_start_match_id == state.match_id ? state.failed_start_count + 1 : 1;
    state.failed_start_match_id = state.match_id;
    state.failed_start_count = count;
    state.failed_start_path = path;
  }
  if (count == 1) capture->reach().capture_error(fmt::format("Recording failed to start: {}", started.error()));
}

}  // namespace qm::capture
