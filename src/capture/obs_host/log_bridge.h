#pragma once
// The capture library's own log lines, routed into the program's log: the
// session file and the flight recorder, under the library's own target
// (log::kCaptureLibraryTarget), which telemetry leaves out.
// The library can burst hundreds of lines (module loading, an output that
// fails over and over), so at most 100 lines a second pass; the rest are
// counted and reported by the first line of the next second.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "diag/log.h"
#include "util/time.h"

namespace qm::capture {

inline constexpr const char* kObsHostTarget = QM_TARGET("capture::obs_host");
inline constexpr std::uint32_t kObsLogLinesPerWindow = 100;
// Longest library line kept, in bytes; longer ones are cut.
inline constexpr std::size_t kObsLogLineMax = 4096;

// One per library start, so every start begins with a fresh window.
struct ObsTracingLogger {
  MonoTime window_start;
  std::uint32_t lines_this_window = 0;
  std::uint64_t suppressed = 0;
  const Clock* clock = &system_clock();
};

ObsTracingLogger obs_tracing_logger_new(const Clock& clock = system_clock());
// "ObsTracingLogger { window_start: 12.345s, lines_this_window: 3, suppressed: 0 }"
// (the instant as seconds on the monotonic clock).
std::string obs_tracing_logger_debug(const ObsTracingLogger& logger);

// 100 → ERROR, other levels up to 299 → WARN, 300 → INFO, above → DEBUG.
log::Level obs_log_level(int level);

// One library line, already formatted: rate-limits and writes it.
void obs_log_forward(ObsTracingLogger& logger, int level, std::string message);

// The library's line as text: formatted into a bounded buffer, cut at a
// character boundary when too long (marked with "…"), invalid UTF-8
// replaced. The text is never used as a format again.
std::string obs_log_line_format(const char* format, va_list args);

// The handler installed with the library. Every call is serialised by one
// process-wide lock, which also guards the attached logger; with none
// attached the line is dropped.
void obs_log_handler(int level, const char* format, va_list args, void* param);
// Attaches the logger of the running library; null detaches (under the same
// lock, so no line is forwarded to a logger that is gone).
void obs_log_bridge_attach(ObsTracingLogger* logger);

// The library's fatal-error handler: logs ERROR, writes the flight recorder
// and the session log out, then aborts (the library cannot go on).
[[noreturn]] void obs_crash_handler(const char* format, va_list args, void* param);

}  // namespace qm::capture
