/*
 * Starts engine threads and watches that they keep beating. engine_register and engine_beat store
 * wall-clock times by name; engine_watchdog_check compares them with each cadence, reports a stall
 * once with a log line and a flight-recorder dump, and later logs the recovery. Starting an engine
 * does not register it: the watchdog knows only the names given to engine_register.
 */
#include "diag/engine.h"

#include <map>
#include <mutex>
#include <vector>

#include "diag/diag_clock.h"
#include "diag/diag_state.h"
#include "diag/flight_recorder.h"
#include "diag/log.h"
#include "util/owned_threads.h"
#include "util/thread.h"

namespace qm::diag {
namespace {

constexpr std::string_view kTarget = QM_TARGET("diag");
constexpr std::string_view kWatchdogTarget = QM_TARGET("diag::watchdog");

EngineState& heartbeats() { return diag_state().engines; }

struct StalledEngine {
  std::string name;
  std::uint64_t silent_ms;
  std::chrono::milliseconds cadence;
};

}  // namespace

void engine_spawn(ThreadOwner& owner, const std::string& name, std::function<void()> body) {
  // The lambda owns its name and body, because the thread runs on after this call's arguments are
  // gone.
  auto started = owner.start(name, [name, body = std::move(body)] {
    if (!run_catching_panic(body))
      log::emit(log::Level::Error, kTarget, "engine thread died from a panic and will not restart",
                {log::F("engine", name)});
  });
  if (!started)
    log::emit(log::Level::Error, kTarget, "could not spawn engine thread",
              {log::F("engine", name), log::F("error", started.error())});
}

void engine_task_start(ThreadOwner& owner, const std::string& name, RepeatingTask::PacedPass passes) {
  auto guarded = [name, passes = std::move(passes)]() -> std::optional<RepeatingTask::Pause> {
    std::optional<RepeatingTask::Pause> next;
    if (run_catching_panic([&] { next = passes(); })) return next;
    log::emit(log::Level::Error, kTarget, "engine thread died from a panic and will not restart",
              {log::F("engine", name)});
    // After a panic no pause is handed back, so the task makes no further pass.
    return std::nullopt;
  };
  if (auto started = RepeatingTask::paced(std::move(guarded)).start(owner, name); !started)
    log::emit(log::Level::Error, kTarget, "could not spawn engine thread",
              {log::F("engine", name), log::F("error", started.error())});
}

// Three cadences, but at least 30 s: a 5 s cadence gives 15 s and so 30 s, a 20 s cadence gives 60
// s.
std::chrono::milliseconds engine_stall_threshold(std::chrono::milliseconds cadence) {
  auto threshold = cadence * 3;
  return threshold <= std::chrono::seconds(30) ? std::chrono::milliseconds(30'000) : threshold;
}

void engine_register(const std::string& name, std::chrono::milliseconds cadence) {
  std::uint64_t now = diag_clock().unix_ms();
  // The time of registration counts as the first beat, so a new engine has a full threshold before
  // it can stall. Registering a known name again changes neither its cadence nor its last beat.
  heartbeats().engines.with([&](auto& engines) { engines.try_emplace(name, EngineHeartbeat{cadence, now}); });
}

void engine_beat(const std::string& name) {
  std::uint64_t now = diag_clock().unix_ms();
  heartbeats().engines.with([&](auto& engines) {
    // A beat from a name that was never registered is ignored.
    if (auto it = engines.find(name); it != engines.end()) it->second.last_beat_ms = now;
  });
}

void engine_watchdog_check() {
  std::uint64_t now = diag_clock().unix_ms();
  std::vector<StalledEngine> stalled;
  heartbeats().engines.with([&](const auto& engines) {
    for (const auto& [name, beat] : engines) {
      // The wall clock can step back; without this test the unsigned difference would wrap to a
      // huge silence.
      std::uint64_t silent = now > beat.last_beat_ms ? now - beat.last_beat_ms : 0;
      if (silent > static_cast<std::uint64_t>(engine_stall_threshold(beat.cadence).count()))
        stalled.push_back({name, silent, beat.cadence});
    }
  });
  // Runs after the lock on the engines is released, so logging and the dump do not hold up
  // engine_beat().
  heartbeats().stalled_reported.with([&](std::map<std::string, bool>& reported) {
    for (const StalledEngine& engine : stalled) {
      bool& marked = reported[engine.name];
      if (marked) continue;
      marked = true;
      log::emit(log::Level::Error, kWatchdogTarget, "engine.stalled",
                {log::F("engine", engine.name), log::F("stalled_for_s", engine.silent_ms / 1000),
                 log::F("expected_cadence_s",
                        std::chrono::duration_cast<std::chrono::seconds>(engine.cadence).count())});
      (void)flight_recorder_dump("stall", true);
    }
    // Drops the names that are no longer stalled, so that a later stall of the same engine is
    // reported again.
    for (auto it = reported.begin(); it != reported.end();) {
      bool still = false;
      for (const StalledEngine& engine : stalled) still = still || engine.name == it->first;
      if (still) {
        ++it;
        continue;
      }
      log::emit(log::Level::Info, kWatchdogTarget, "engine recovered from a stall", {log::F("engine", it->first)});
      it = reported.erase(it);
    }
  });
}

}  // namespace qm::diag
