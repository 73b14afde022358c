#pragma once
// The session marker "session.active" in the logs folder: written while this
// run lives, removed by a clean exit, so a marker found at the next start
// means the run before ended uncleanly, unless the process it names is
// another live instance of this program.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "util/json.h"
#include "util/result.h"

namespace qm::diag {

std::filesystem::path logs_dir();

// The marker's record.
struct PrevSession {
  std::string session_id;
  std::uint32_t pid = 0;
  std::string app_version;
  std::string product;
  std::uint64_t started_at_ms = 0;
  std::uint64_t last_seen_ms = 0;
  bool first_run = false;
  bool debug_build = false;
  bool ingest_build = false;
};

// The record as a JSON object with the keys in record order.
Json prev_session_json(const PrevSession& record);
// Compact JSON with the keys in record order.
std::string prev_session_serialize(const PrevSession& record);
// An object with all nine keys (any order, extra keys ignored, none twice) or
// an array of the nine values in record order; every value of its type.
Result<PrevSession> prev_session_deserialize(std::string_view text);
// Whole seconds from start to last sighting; 0 when the sighting is earlier.
std::uint64_t prev_session_lifetime_s(const PrevSession& record);

std::filesystem::path session_marker_path();

// The start-up check (before logging exists): judges the marker left in the
// logs folder and may set another_instance_live or previous_session.
void session_previous_check();
// Logs what the start-up check found (once logging exists).
void session_previous_check_log();
// The setup step's claim, when a live instance held the marker at start but
// this process got past the gate all the same.
void session_marker_claim();

bool another_instance_live();
std::optional<PrevSession> previous_session_get();
// True when the process is a running instance of this program.
bool session_pid_is_live_app(std::uint32_t pid);

// This run's record as it would be written now.
PrevSession session_marker_record();
// Writes this run's marker, unless another live instance holds it or this run
// has already exited cleanly.
void session_marker_write();
// Removes the marker at a clean exit; later writes are refused, so a refresh
// racing the exit cannot leave a marker behind.
void session_mark_clean_exit();

}  // namespace qm::diag
