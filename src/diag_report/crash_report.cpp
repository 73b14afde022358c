/*
 * Saves a crash report folder for the previous session when there is a record of one.
 * previous_session_crash_report collects the session record, matching logs, one flight dump and,
 * given a store, the session's ledger rows, then prunes old folders, logs and queues a telemetry
 * message. The previous session must be known before it is called, or it does nothing. Single
 * copies and writes may fail without stopping the rest.
 */
#include "diag_report/crash_report.h"

#include <algorithm>
#include <fstream>

#include "diag_report/bundle_entries.h"
#include "diag/diag_clock.h"
#include "store/ledger.h"
#include "diag/log.h"
#include "diag/session_marker.h"
#include "telemetry/manager.h"
#include "util/json.h"
#include "util/text.h"

namespace qm::diag {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = QM_TARGET("diag::bundle");
// 7 x 24 x 3,600 x 1,000 ms.
constexpr std::uint64_t kCrashLedgerWindowMs = 604'800'000;  // 7 days
constexpr std::uint32_t kCrashLedgerRows = 2000;

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The result becomes part of a folder name, so anything but hex digits in the first eight
// characters gives "unknown": "3fa9c04e-77" yields "3fa9c04e", "../x" yields "unknown".
std::string session_prefix(const std::string& session_id) {
  std::string prefix = session_id.substr(0, 8);
  bool hex = !prefix.empty() && std::all_of(prefix.begin(), prefix.end(), is_hex);
  return hex ? prefix : "unknown";
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void copy_logs_of(const fs::path& logs, const std::string& prefix, const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(logs, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    // The prefix may stand anywhere in the name, so rotated or differently named logs of the
    // session are copied too, as long as they end in ".log".
    if (name.find(prefix) == std::string::npos || !ends_with(name, ".log")) continue;
    std::error_code copy_ec;
    fs::copy_file(it->path(), folder / name, fs::copy_options::overwrite_existing, copy_ec);
  }
}

void copy_newest_dump(const fs::path& logs, const fs::path& folder) {
  std::vector<fs::path> dumps = bundle_select_files(logs, BundleSelection::FlightDumps);
  if (dumps.empty()) return;
  // The greatest name counts as the newest; file times are not consulted.
  std::sort(dumps.begin(), dumps.end(), std::greater<>());
  std::error_code ec;
  fs::copy_file(dumps.front(), folder / dumps.front().filename(), fs::copy_options::overwrite_existing, ec);
}

void keep_newest_crash_reports(const fs::path& logs) {
  std::vector<CrashFolder> folders = crash_reports_list(logs);
  if (folders.size() <= kCrashReportsKept) return;
  // Newest first by folder write time, so the entries past the kept count are the oldest.
  std::stable_sort(folders.begin(), folders.end(),
                   [](const CrashFolder& a, const CrashFolder& b) { return a.last_write > b.last_write; });
  for (std::size_t i = kCrashReportsKept; i < folders.size(); ++i) {
    std::error_code ec;
    fs::remove_all(folders[i].path, ec);
  }
}

}  // namespace

std::string crash_folder_name(const std::string& session_id) { return "crash-" + session_prefix(session_id); }

std::vector<CrashFolder> crash_reports_list(const fs::path& logs) {
  std::vector<CrashFolder> out;
  std::error_code ec;
  fs::directory_iterator it(logs, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code kind_ec;
    if (!it->is_directory(kind_ec) || !starts_with(it->path().filename().string(), "crash-")) continue;
    std::error_code time_ec;
    // If the time cannot be read, the library returns the smallest time value, which makes that
    // folder the first to be pruned.
    out.push_back({it->path(), it->last_write_time(time_ec)});
  }
  return out;
}

void previous_session_crash_report(store::AppStore* store) {
  std::optional<PrevSession> previous = previous_session_get();
  if (!previous) return;
  fs::path logs = logs_dir();
  fs::path folder = logs / crash_folder_name(previous->session_id);
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Without a folder the whole report is dropped: nothing is written, pruned, logged or sent. A
  // folder that already exists is reused and its files are overwritten.
  if (ec || !fs::is_directory(folder, ec)) return;

  write_text(folder / "session.json", prev_session_json(*previous).dump(2));
  copy_logs_of(logs, session_prefix(previous->session_id), folder);
  copy_newest_dump(logs, folder);
  if (store) {
    Json rows = Json::array();
    // The query is given a time window, not a session, so the rows are matched to the session
    // here.
    for (Json& row : store::ledger_query_since(*store, store::ledger_window_start(kCrashLedgerWindowMs), kCrashLedgerRows)) {
      const Json* id = json_member(row, "sessionId");
      // Rows whose sessionId is absent or not a string are skipped; the type is checked before the
      // value is read. If no row matches, the file holds an empty array.
      if (id && id->is_string() && id->get<std::string>() == previous->session_id) rows.push_back(std::move(row));
    }
    write_text(folder / "ledger.json", rows.dump(2));
  }
  // Pruning comes after the writes, so the new folder counts toward the number kept.
  keep_newest_crash_reports(logs);

  log::emit(log::Level::Warn, kTarget, "saved a crash report for the previous session",
            {log::F("dir", folder.string()), log::F("prev_session", previous->session_id)});
  // The message carries only the lifetime and the first-run flag; the session id and folder go to
  // the local log alone.
  telemetry::telemetry_enqueue({.module = "startup",
                                .message = fmt::format("previous session ended without a clean shutdown "
                                                       "(survived ~{}s, first_run={})",
                                                       prev_session_lifetime_s(*previous), previous->first_run),
                                .source = telemetry::TelemetrySource::Crash});
}

}  // namespace qm::diag
