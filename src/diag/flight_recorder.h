#pragma once
// The flight recorder: the most recent log events (DEBUG and above, whatever
// the session file's level) held in memory, and written to a JSON-lines file
// in the logs folder only when something went wrong.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "diag/log.h"

namespace qm::diag {

struct FlightRecord {
  std::uint64_t ts = 0;
  std::string_view level;  // "TRACE" ... "ERROR"
  std::string target;
  std::optional<std::string> loc;
  std::string thread;
  std::string msg;
  std::map<std::string, std::string> fields;  // ordered by key, byte order
};

inline constexpr std::size_t kFlightMaxRecords = 4000;
inline constexpr std::size_t kFlightMaxBytes = 2 * 1024 * 1024;
inline constexpr std::int64_t kFlightDumpCooldownS = 600;

// The recorder's own memory estimate of one record.
std::size_t flight_record_size(const FlightRecord& record);

// The flight-recorder layer's handling of one event: records it, and asks for
// an "error" dump after an ERROR event (except the panic report's own).
void flight_recorder_on_event(const log::Record& event);

// Appends one record to the ring, evicting the oldest beyond the caps.
void flight_recorder_push(FlightRecord record);

// A copy of the ring, oldest first; empty when the ring's lock stayed busy.
std::vector<FlightRecord> flight_recorder_snapshot();

// Writes the ring to "flight-YYYYMMDD-HHMMSS-<reason>.jsonl" in the logs
// folder and keeps the three newest dumps. Unless forced, at most one dump
// every 600 s. Nothing when rate-limited, the ring is empty or the write fails.
std::optional<std::filesystem::path> flight_recorder_dump(const std::string& reason, bool force);

// One dump line (without the line feed).
std::string flight_record_json(const FlightRecord& record);

// The ring's own memory estimate of what it holds.
std::size_t flight_recorder_bytes();

}  // namespace qm::diag
