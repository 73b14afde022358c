#pragma once
// After a run that did not exit cleanly, the evidence it left (its marker
// record, its log, the newest flight-recorder dump and its ledger rows) is
// saved into a folder "crash-xxxxxxxx" of the logs folder, and the backend is
// told through error telemetry.
#include <filesystem>
#include <string>
#include <vector>

namespace qm::store {
class AppStore;
}

namespace qm::diag {

inline constexpr std::size_t kCrashReportsKept = 5;

// Does nothing unless the previous run ended uncleanly. `store` may be null.
void previous_session_crash_report(store::AppStore* store);

// "crash-" and the first 8 characters of the session id when they are hex
// digits; "crash-unknown" for anything else, so a crafted marker cannot steer
// the folder out of the logs folder.
std::string crash_folder_name(const std::string& session_id);

struct CrashFolder {
  std::filesystem::path path;
  std::filesystem::file_time_type last_write;
};
// The crash folders of a logs folder, in listing order.
std::vector<CrashFolder> crash_reports_list(const std::filesystem::path& logs);

}  // namespace qm::diag
