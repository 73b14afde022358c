#pragma once
// The poller under test: a scripted reader, a manual clock that each sleep
// moves on, host slots that write down what they were called with, and its
// events sent to a test host's windows and listeners, where the `status`
// events are kept. A test gives the poller the managed objects it uses.
#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fixtures/log_capture.h"
#include "matches/enriched_event.h"
#include "matches/match_work_from_handle.h"
#include "matches/match_work.h"
#include "poller/live_steps.h"
#include "poller/match_ended_event.h"
#include "poller/poller_log.h"
#include "poller/poller_pass.h"
#include "poller/status_event.h"
#include "support/event_recorder.h"
#include "support/test_host.h"

namespace qm::poller::test {

inline constexpr const char* kNoGame = "deadlock.exe process not found";

class ScriptedReader final : public PollerReader {
 public:
  // Attach results in order; once they run out every attach fails with kNoGame.
  std::deque<Result<void>> attaches;
  // Whether the schema is resolved right after a successful attach.
  bool resolved_at_attach = true;
  // Resolution results in order; false once they run out.
  std::deque<bool> resolutions;
  // Ticks in order; an empty tick (3 s cadence) once they run out.
  std::deque<reader::LiveTick> ticks;
  std::uint32_t next_pid = 4242;
  std::uint64_t client_base = 0x180000000;
  std::atomic<std::uint64_t> event_id{0};  // the id a match end is announced with
  bool module_found = true;                 // whether an attach finds client.dll
  std::atomic<std::int64_t> reads_per_tick{0};  // added to the read count by each tick (may be negative)
  std::atomic<std::uint64_t> reads{0};
  const Clock* clock = nullptr;  // when set, the times of the resolution attempts are kept

  int attach_calls = 0;
  int tick_calls = 0;
  std::vector<MonoTime> resolve_times;

  ReaderView view() override {
    std::lock_guard lock(mutex_);
    return view_;
  }
  Result<void> attach() override {
    std::lock_guard lock(mutex_);
    ++attach_calls;
    Result<void> result = Err(kNoGame);
    if (!attaches.empty()) {
      result = attaches.front();
      attaches.pop_front();
    }
    if (!result) {
      status_.last_error = result.error();
      return result;
    }
    view_ = {true, resolved_at_attach, {next_pid, client_base, "12345"}};
    if (!module_found) view_.game.client_base.reset();
    status_.last_error.reset();
    return result;
  }
  bool resolve() override {
    std::lock_guard lock(mutex_);
    if (clock) resolve_times.push_back(clock->mono());
    bool ok = false;
    if (!resolutions.empty()) {
      ok = resolutions.front();
      resolutions.pop_front();
    }
    view_.schema_resolved = ok;
    return ok;
  }
  reader::LiveTick tick() override {
    std::lock_guard lock(mutex_);
    ++tick_calls;
    reads += static_cast<std::uint64_t>(reads_per_tick.load());
    if (ticks.empty()) return {};
    reader::LiveTick tick = std::move(ticks.front());
    ticks.pop_front();
    return tick;
  }
  void detach(const std::string& error) override {
    std::lock_guard lock(mutex_);
    status_.last_error = error;
    view_ = {};
  }
  void schema_note(std::optional<std::string> note) override {
    std::lock_guard lock(mutex_);
    status_.last_error = std::move(note);
  }
  std::uint64_t match_end_event_id() override { return event_id; }
  std::uint64_t read_calls() override { return reads; }
  reader::ReaderStatus status() override {
    std::lock_guard lock(mutex_);
    reader::ReaderStatus status = status_;
    status.attached = view_.attached;
    status.pid = view_.game.pid;
    status.client_base = view_.game.client_base;
    return status;
  }

 private:
  std::mutex mutex_;
  ReaderView view_;
  reader::ReaderStatus status_;
};

// Every slot filled with one that writes down its call.
class RecordingHost {
 public:
  PollerHost host() {
    PollerHost h;
    h.bridge_window_exists = [this] { return bridge.load(); };
    h.window_show = [this] { note("window_show"); };
    h.presence_update = [this](const reader::LiveTick* tick) { note(tick ? "presence(game)" : "presence(none)"); };
    h.presence_reset = [this] { note("presence_reset"); };
    h.party_finder_notice = [this](const reader::LiveTick&) { note("party_finder"); };
    h.friends_target = [this](const reader::LiveTick&, const GameIdentity& g) {
      note(fmt::format("friends_target({})", g.pid.value_or(0)));
    };
    h.friends_target_lost = [this] { note("friends_lost"); };
    h.hotkey_gate = [this](bool attached, std::uint32_t pid) { note(fmt::format("hotkey({},{})", attached, pid)); };
    h.auto_capture_tick = [this](const reader::LiveTick&) { note("auto_capture"); };
    h.paste_watch = [this](const reader::LiveTick&, const GameIdentity& g) {
      note(fmt::format("paste_watch({},{})", g.pid.value_or(0), g.idle ? "idle" : "busy"));
    };
    h.enriched_fold = [this](const reader::LiveTick&) { note("enriched_fold"); };
    h.enriched_flush = [this] { note("enriched_flush"); };
    h.capture_stop = [this] { note("capture_stop"); };
    return h;
  }
  void note(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(calls_, {});
  }
  int count(const std::string& call) {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
  }
  std::atomic<bool> bridge{false};

 private:
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

// The poller's events as the program sends them: to every window of `app`,
// then to its listeners.
inline PollerEvents events_to(const shell::AppHandle& app) {
  return {.status = shell::EventSender(app, kStatusEvent),
          .live = shell::TextSender(app, kLiveEvent),
          .live_event = shell::EventSender(app, kLiveEventEvent),
          .walk_report = shell::TextSender(app, kWalkReportEvent),
          .match_ended = shell::EventSender(app, kMatchEndedEvent)};
}

struct PollerRig {
  PollerRig() {
    reader->clock = &clock;
    context.reader = reader;
    context.host = recorder.host();
    context.events = events_to(app);
    context.postmatch = {matches::match_work(app), shell::EventSender(app, matches::kMatchMetadataCachedEvent)};
    context.clock = &clock;
    context.sleep = [this](std::chrono::nanoseconds d) { clock.advance(std::chrono::duration_cast<Millis>(d)); };
    context.classify = [this](std::uint32_t pid, std::string error) {
      recorder.note(fmt::format("classify({},{})", pid, error));
    };
    context.hero_swaps = swaps_held;
    context.hero_builds = builds_held;
  }

  // The store of the steps and of the match records.
  void use_store(std::shared_ptr<store::AppStore> store) {
    context.store = store;
    context.postmatch.matches.store = std::move(store);
  }

  // One pass and its sleep; returns the sleep.
  std::chrono::milliseconds run_pass(Poller& poller) {
    auto sleep = poller.pass();
    context.sleep(sleep);
    return sleep;
  }

  shell::AppHandle app = qm::test::test_app_handle();
  ManualClock clock;
  std::shared_ptr<ScriptedReader> reader = std::make_shared<ScriptedReader>();
  RecordingHost recorder;
  PollerContext context;
  qm::testing::LogCapture logs;
  qm::test::EventRecorder status_events{app, {"status"}};
  std::shared_ptr<hero_swaps::HeroSwapTracker> swaps_held = std::make_shared<hero_swaps::HeroSwapTracker>();
  hero_swaps::HeroSwapTracker& swaps = *swaps_held;
  std::shared_ptr<hero_builds::HeroBuildTracker> builds_held = std::make_shared<hero_builds::HeroBuildTracker>();
  hero_builds::HeroBuildTracker& builds = *builds_held;
};

inline reader::LiveTick phase_tick(std::string phase, bool in_match = false) {
  reader::LiveTick tick;
  tick.roster.edit().match_state.game_phase = std::move(phase);
  tick.roster.edit().in_match = in_match;
  return tick;
}

inline reader::LiveTick failed_tick(std::string error) {
  reader::LiveTick tick;
  tick.read_error = std::move(error);
  return tick;
}

}  // namespace qm::poller::test
