#pragma once
// Auto-capture over the fake engine: a data folder and clips.db of the
// test's own, a settings store with the highlight preferences, a manual
// clock, worker threads the test can wait for, and scripted live ticks.
// The handle only carries the events and the objects the commands take.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/clip_store_fixture.h"
#include "capture/manager.h"
#include "capture/store/capture_error_event.h"
#include "capture/triggers/auto_capture_state.h"
#include "capture/triggers/auto_capture_tick.h"
#include "capture/triggers/recorder_stop.h"
#include "capture/triggers/triggers_log.h"
#include "fixtures/eventually.h"
#include "fixtures/fake_capture_engine.h"
#include "store/app_store.h"
#include "store/settings.h"
#include "support/event_recorder.h"
#include "support/test_host.h"
#include "telemetry/ui_log_line.h"

namespace qm::capture::testing {

using namespace std::chrono_literals;
using qm::testing::eventually;

inline reader::LivePlayer live_player(std::int32_t slot, bool is_local, std::string steam_id = "",
                                      std::int32_t hero_id = 7) {
  reader::LivePlayer p;
  p.slot = slot;
  p.team = slot < 6 ? 2 : 3;
  p.is_local = is_local;
  p.steam_id = std::move(steam_id);
  p.hero_id = hero_id;
  p.alive = true;
  p.health = 500;
  p.max_health = 600;
  return p;
}

// A tick of match `match_id` in progress with the local player in slot 3.
inline reader::LiveSnapshot live_match(std::string match_id = "31415926", std::string phase = "GameInProgress",
                                       std::string game_mode = "Normal", std::string match_mode = "Ranked") {
  reader::LiveSnapshot s;
  s.attached = true;
  s.in_match = true;
  s.match_state.match_id = std::move(match_id);
  s.match_state.game_phase = std::move(phase);
  s.match_state.game_mode = std::move(game_mode);
  s.match_state.match_mode = std::move(match_mode);
  s.match_state.clock = 120;
  s.players = {live_player(3, true), live_player(8, false)};
  return s;
}

inline reader::LiveEvent live_event(std::string kind, std::string match_id = "31415926",
                                    std::optional<std::int32_t> slot = std::nullopt) {
  reader::LiveEvent e;
  e.kind = std::move(kind);
  e.match_id = std::move(match_id);
  e.slot = slot;
  e.clock = 100;
  return e;
}

class AutoCaptureTest : public OpenClipStoreTest {
 protected:
  AutoCaptureTest() {
    auto manager = std::make_shared<CaptureManager>();
    manager->clip_store = store_;
    manager->engine_sender.put(engine_.sender());
    app_.manage(manager);  // the direct recording commands'
    prefs({{"enabled", true}});
    capture_ = auto_capture(reach(manager, settings_));
    app_.manage(capture_);  // the record key's command
  }
  // What the auto-capture of the test reaches: its clip index, the given
  // settings and the handle's events (held weakly, as the handle holds the
  // auto-capture).
  AutoCaptureReach reach(const std::shared_ptr<CaptureManager>& manager,
                         std::shared_ptr<store::AppStore> settings) const {
    const std::weak_ptr<shell::AppHost> host = host_;
    return {.saving = {.settings = std::move(settings),
                       .clips = clip_index_of(manager),
                       .clip_saved = shell::EventSender(host, kClipSavedEvent)},
            .capture_error = shell::EventSender(host, kCaptureErrorEvent),
            .status = shell::EventSender(host, telemetry::kLogEvent)};
  }
  std::shared_ptr<AutoCapture> auto_capture(AutoCaptureReach reach) {
    return AutoCapture::create([sender = engine_.sender()] { return sender; }, std::move(reach), clock_,
                               [this](std::function<void()> body) { return spawn(std::move(body)); })
        .value();
  }
  ~AutoCaptureTest() override {
    engine_.release();
    EXPECT_TRUE(workers_idle());
  }

  void prefs(const Json& highlights) {
    ASSERT_TRUE(store::settings_set(*settings_, "preferences", Json{{"highlights", highlights}}.dump()));
  }
  void tick(const reader::LiveSnapshot& snapshot, std::vector<reader::LiveEvent> events = {}) {
    auto_capture_tick(capture_, snapshot, events);
  }

  // Reads the state under its lock.
  template <typename F>
  auto with_state(F read) {
    auto lock = capture_->lock();
    return read(capture_->state());
  }
  bool started() {
    return with_state([](const AutoCaptureState& s) { return s.recording_started_at.has_value(); });
  }
  bool recording() {
    return with_state([](const AutoCaptureState& s) { return s.recording; });
  }
  // A match recording whose start the engine confirmed.
  void record_match(const std::string& match_id = "31415926") {
    tick(live_match(match_id), {live_event("match_start", match_id)});
    ASSERT_TRUE(eventually([&] { return started(); }));
    ASSERT_TRUE(workers_idle());
  }
  // Clip saves run the real ffmpeg, one after another; the wait ends as soon
  // as the workers do.
  bool workers_idle(std::chrono::milliseconds limit = 20s) {
    std::unique_lock lock(workers_mutex_);
    return workers_changed_.wait_for(lock, limit, [&] { return workers_ == 0; });
  }
  // How many log lines say exactly `text`, at any level and target. The
  // player's status texts are none: each has a developer's line of its own.
  std::size_t logged(std::string_view text) const {
    const auto events = log_.events();
    return std::ranges::count_if(events, [&](const qm::testing::LoggedEvent& e) { return e.message == text; });
  }
  // The player's status texts as the interface's console got them: the
  // `log` event's records, in the order they were sent.
  std::vector<Json> status_texts() const { return events_named("log"); }
  // The record of a status text sent now: of the triggers' target, at the
  // test clock's time.
  Json status_text(std::string_view level, std::string_view text) const {
    return Json{{"ts", clock_.unix_ms()}, {"level", level}, {"target", kTriggersTarget}, {"message", text}};
  }
  std::vector<Json> events_named(std::string_view name) const {
    std::vector<Json> out;
    for (const auto& e : events_.events())
      if (e.name == name) out.push_back(e.payload);
    return out;
  }
  fs::path matches_dir() const { return capture_dir() / "matches"; }

  std::shared_ptr<test::TestHost> host_ = std::make_shared<test::TestHost>();
  shell::AppHandle app_{host_};
  test::EventRecorder events_{app_, {"capture_error", "log"}};
  qm::testing::FakeCaptureEngine engine_;
  ManualClock clock_;
  std::shared_ptr<store::AppStore> settings_ = store::app_store_open_at(root_ / "app.db");
  std::shared_ptr<AutoCapture> capture_;
  std::atomic<bool> refuse_threads_{false};

 private:
  Result<void> spawn(std::function<void()> body) {
    if (refuse_threads_) return Err("Resource temporarily unavailable");
    {
      std::lock_guard lock(workers_mutex_);
      ++workers_;
    }
    std::thread([this, body = std::move(body)] {
      body();
      std::lock_guard lock(workers_mutex_);
      --workers_;
      workers_changed_.notify_all();
    }).detach();
    return {};
  }

  std::mutex workers_mutex_;
  std::condition_variable workers_changed_;
  int workers_ = 0;
};

}  // namespace qm::capture::testing
