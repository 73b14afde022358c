#pragma once
// The retention pass over the logs folder: entries older than 14 days go,
// then the oldest until the folder holds at most 500 MiB, then installer
// logs beyond the eight newest. The session marker, the bundle folder, the
// install history, the field log and this run's log file are never touched.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace qm::diag {

inline constexpr std::uint64_t kLogBudgetBytes = 524'288'000;
inline constexpr int kLogRetentionDays = 14;
inline constexpr std::size_t kInstallerLogsKept = 8;

// One pass; returns how many entries it removed and logs INFO "pruned old
// log artifacts" when that is above 0.
std::uint64_t log_prune_pass(const std::filesystem::path& logs, const std::optional<std::filesystem::path>& current_log,
                             std::chrono::system_clock::time_point now);

// Total size of the files below a folder; links are not followed, and what
// cannot be read counts 0.
std::uint64_t dir_size_recursive(const std::filesystem::path& folder);

// The body of the thread "diag-prune": one pass over this run's logs folder.
void log_prune_thread();

}  // namespace qm::diag
