#pragma once
// What diagnostics keeps for the whole run (the flight recorder's ring, the
// vitals ring, the watchdogs, the session marker's outcome, the data
// folder's first problem) lives in one
// object. The program uses the one it starts with; a test puts a fresh one in
// place for its own span, as it does with the clock, instead of resetting
// globals.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "diag/data_folder_watch.h"
#include "diag/flight_entry.h"
#include "diag/flight_recorder.h"
#include "diag/session_marker.h"
#include "diag/vitals.h"
#include "util/locked.h"
#include "util/time.h"

namespace qm::diag {

struct FlightRing {
  std::deque<FlightEntry> records;
  std::size_t bytes = 0;
};

struct FlightRecorderState {
  Locked<FlightRing> ring;
  Locked<std::optional<MonoTime>> last_dump;
};

struct VitalsState {
  Locked<std::deque<VitalsSample>> samples;
  std::atomic<bool> attached{false};
  std::atomic<bool> recording{false};
};

struct MainThreadWatchState {
  std::atomic<std::uint64_t> last_check_ms{0};
  std::atomic<std::uint64_t> last_answer_ms{0};
  std::atomic<bool> answered_once{false};
  std::atomic<bool> ping_in_flight{false};
  std::atomic<std::uint32_t> late_checks{0};
  std::atomic<bool> stalled{false};
};

struct EngineHeartbeat {
  std::chrono::milliseconds cadence{0};
  std::uint64_t last_beat_ms = 0;
};

struct EngineState {
  Locked<std::map<std::string, EngineHeartbeat>> engines;
  Locked<std::map<std::string, bool>> stalled_reported;
};

struct SessionMarkerState {
  std::atomic<bool> another_instance_live{false};
  Locked<std::optional<PrevSession>> previous;
  // Writes and the clean-exit removal take this lock, and the removal closes
  // the marker for the rest of the run.
  Locked<bool> marker_closed;
};

struct DiagState {
  FlightRecorderState flight;
  VitalsState vitals;
  MainThreadWatchState main_thread;
  EngineState engines;
  SessionMarkerState marker;
  DataFolderWatch data_folder;
};

DiagState& diag_state();
// nullptr restores the program's own state. The state must outlive every
// thread that may still reach it.
void set_diag_state(DiagState* state);

}  // namespace qm::diag
