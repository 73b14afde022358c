#pragma once
// Installing the staged release: the road from a verified archive in the
// staging folder to the new version running in the install folder. It
// refuses while the game runs (unless forced) and for an installation the
// system manages, checks the archive's signature once more (the file stood
// on disk since the download), unpacks it, leaves the pending-update marker
// for the next start, runs the exit routine and swaps the folders.
#include <chrono>
#include <expected>
#include <string>
#include <vector>

#include "updater/host.h"

namespace qm::updater {

inline constexpr const char* kGameRunningRefusal =
    "Deadlock is running. Close the game before installing the update, or choose Install anyway.";
inline constexpr const char* kNothingStaged = "no update staged. Wait for the download to finish";

// {"target":…,"from":…,"ts":…} on one line; ts in milliseconds since 1970,
// 0 for a clock that stands before it.
std::string pending_update_marker(const std::string& target, const std::string& from,
                                  std::chrono::system_clock::time_point now);

struct InstallFailure {
  std::string message;
  // The exit routine had run: the program cannot go on as it was.
  bool shut_down = false;
};

// Returns only when the process was not replaced: with the failure to
// answer, or with success when a stand-in exec "started" the new program.
std::expected<void, InstallFailure> update_install(const UpdaterHost& host, bool force,
                                                   const std::vector<std::string>& args);

}  // namespace qm::updater
