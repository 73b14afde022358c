#pragma once
#include <cstdint>
#include <string>

#include "util/owned_threads.h"
// The first thing the process does: session identity, the base log level,
// the logs folder, the previous-session check, the session log file and the
// logging pipeline, the start-up lines, the session marker and the pruner.
namespace qm::diag {

// The version this program is released as (the project's own, or the one a
// release build is given: see diag/app_version.cpp).
extern const char* const kAppVersion;
inline constexpr const char* kProductName = "quillmarsh-companion";

// The pruner ("diag-prune") runs on a thread of `threads`.
void diag_init(ThreadOwner& threads);

// Stops the session-file writer after everything queued so far is written.
// A second call does nothing.
void log_guard_flush();
// Waits (at most 1 s) until everything queued so far is in the session file;
// the writer keeps taking lines.
void log_guard_sync();

// "rarivuzaz-YYYYMMDD-HHMMSS-xxxxxxxx.log" for a start time and session id.
std::string session_log_file_name(std::uint64_t unix_ms, const std::string& session_id);

}  // namespace qm::diag
