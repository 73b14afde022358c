#pragma once
// The auto-capture state: the match context of the running recording, its
// timeline and its trigger bookkeeping, behind one mutex. The tick, the
// recording start and its worker, the match finish, the record key and the
// poller's detach all work on this one value; the save and stop workers get
// copies. It is managed state, built once at start-up beside the lane that
// every recording request goes through, with what its work reaches beyond
// it: the settings, the clip index and the interface's events (the player's
// status texts among them).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "capture/engine/capture_request.h"
#include "capture/store/match_timeline.h"
#include "capture/triggers/clip_saving.h"
#include "capture/triggers/highlight_saves.h"
#include "capture/triggers/recording_lane.h"
#include "capture/triggers/status_text.h"
#include "capture/triggers/trigger_state.h"
#include "shell_interface/event_sender.h"
#include "util/owned_threads.h"
#include "util/result.h"
#include "util/time.h"

namespace qm::capture {

struct AutoCaptureState {
  std::string match_id;
  bool recording = false;
  bool manual = false;
  bool record_full_match = false;  // latched when the recording started
  std::optional<std::filesystem::path> recording_path;
  std::optional<MonoTime> recording_started_at;  // zero of the recording clock, once the engine confirmed
  std::optional<std::string> failed_start_match_id;
  std::uint32_t failed_start_count = 0;
  // The file of the failed starts of that match: a retry writes to it again.
  std::optional<std::filesystem::path> failed_start_path;
  bool health_check_sent = false;
  std::uint32_t hideout_ticks = 0;
  std::optional<std::uint32_t> hero_id;
  std::optional<std::string> game_mode;
  std::optional<std::string> match_mode;
  std::vector<MatchEventRecord> match_events;
  TriggerState triggers;
};

// Starts a thread for one job (a recording's start or stop, the saves, the
// match's finish); the default starts an "auto-capture" thread of the
// auto-capture's own.
using SpawnJob = std::function<Result<void>(std::function<void()> body)>;

// What auto-capture's work reaches beyond its own state.
struct AutoCaptureReach {
  // The highlight preferences and the signed-in account come from its
  // settings; without them a tick does nothing and a mark fails.
  ClipSaving saving;
  shell::EventSender<std::string> capture_error;  // `capture_error`
  StatusTexts status;                             // `log`: the player's status texts
};

class AutoCapture {
 public:
  // `engine` gives a sender of the capture engine channel (the lane's and
  // the health check's road).
  static Result<std::shared_ptr<AutoCapture>> create(std::function<CaptureSender()> engine, AutoCaptureReach reach,
                                                     const Clock& clock = system_clock(), SpawnJob spawn = {});

  // The state lock. A holder that threw leaves the data as it was; the next
  // locker simply gets it.
  std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
  // The lock when it is free now (owns_lock() false otherwise).
  std::unique_lock<std::mutex> try_lock() { return std::unique_lock(mutex_, std::try_to_lock); }
  // Under the lock only.
  AutoCaptureState& state() { return state_; }
  // Bumped at every claim and every reset: a worker whose answer comes back
  // after its recording was replaced sees a newer number. Under the lock.
  std::uint64_t generation() const { return generation_; }
  std::uint64_t claim() { return ++generation_; }
  // Every field back to its start value (the generation moves on). Under the lock.
  void reset() {
    state_ = {};
    ++generation_;
  }

  const RecordingLane& lane() const { return *lane_; }
  const AutoCaptureReach& reach() const { return reach_; }
  // The settings store; null when there is none.
  store::AppStore* settings() const { return reach_.saving.settings.get(); }
  CaptureSender engine() const { return engine_(); }
  const Clock& clock() const { return clock_; }
  // Seconds on the recording clock, or none before the engine confirmed.
  std::optional<double> recording_clock_now() const;  // under the lock
  Result<void> spawn(std::function<void()> body) const { return spawn_(std::move(body)); }
  // The one worker that runs the highlight saves, started through `spawn`.
  const std::shared_ptr<HighlightSaves>& saves() const { return saves_; }

 private:
  AutoCapture(std::shared_ptr<RecordingLane> lane, std::function<CaptureSender()> engine, AutoCaptureReach reach,
              const Clock& clock, SpawnJob spawn)
      : lane_(std::move(lane)),
        engine_(std::move(engine)),
        reach_(std::move(reach)),
        clock_(clock),
        spawn_(spawn ? std::move(spawn) : own_threads()),
        saves_(HighlightSaves::create(spawn_)) {}
  // The saves keep the spawn, and may outlive this object while a save
  // runs: the spawn holds the owner itself, not this object.
  SpawnJob own_threads() {
    return [threads = threads_](std::function<void()> body) { return threads->start("auto-capture", std::move(body)); };
  }

  // First, so that it is there before the first job can start.
  std::shared_ptr<ThreadOwner> threads_ = std::make_shared<ThreadOwner>("auto-capture");
  std::mutex mutex_;
  AutoCaptureState state_;
  std::uint64_t generation_ = 0;
  std::shared_ptr<RecordingLane> lane_;
  std::function<CaptureSender()> engine_;
  AutoCaptureReach reach_;
  const Clock& clock_;
  SpawnJob spawn_;
  std::shared_ptr<HighlightSaves> saves_;
};

}  // namespace qm::capture
