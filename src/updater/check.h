#pragma once
// One update check: which feed, which versions, download now or wait for
// the game to close, and the staged archive at the end. Every step is
// published through update_status_emit / update_status_fail.
#include <string>

#include "updater/host.h"
#include "util/result.h"

namespace qm::updater {

// The experimental feed, on the same update host as the configured one.
extern const std::string kExperimentalFeedUrl;

inline constexpr const char* kUpdateUrlVariable = "QUILLMARSH_UPDATE_URL";

// True while the game reader is attached (false when the host cannot tell).
bool game_attached_check(const UpdaterHost& host);

// Runs one check unless another is running (then nothing happens, not even
// a status). `manual` checks download while the game runs; automatic ones
// wait.
void updater_run_once(const UpdaterHost& host, bool manual);

// The check itself; its error has been logged and published already.
Result<void> update_check_and_stage(const UpdaterHost& host, bool manual);

}  // namespace qm::updater
