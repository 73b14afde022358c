/*
 * Packs logs, crash evidence, flight records, vitals, state and system facts into one zip file in
 * a given folder. bundle_write takes a lock, reserves an unused file name, opens the archive over
 * it, adds the entries in order, closes it and then trims the folder. Each entry goes in through
 * one of the two scrubbing helpers, which get the API key prefix along with the archive. Without a
 * store, the ledger and state entries are left out. Failure to create or finish the archive comes
 * back as an error result.
 */
#include "diag_report/bundle.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "diag_report/bundle_entries.h"
#include "diag_report/bundle_file_entry.h"
#include "diag_report/bundle_texts.h"
#include "diag_report/crash_report.h"
#include "diag/diag_clock.h"
#include "diag/diag_init.h"
#include "diag/flight_recorder.h"
#include "store/ledger.h"
#include "diag/log.h"
#include "diag/session_marker.h"
#include "diag/text_format.h"
#include "matches/recency.h"
#include "util/utf8.h"
#include "store/app_store.h"
#include "store/settings.h"
#include "telemetry/scrub.h"
#include "util/text.h"

namespace qm::diag {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = QM_TARGET("diag::bundle");
// These counts limit how many of the newest files are copied into a bundle.
constexpr std::size_t kSessionLogsKept = 3;
constexpr std::size_t kFlightDumpsKept = 5;
constexpr std::size_t kInstallerLogsInBundle = 5;
constexpr std::int64_t kMatchRows = 500;

// Held for a whole export, so two exports in this process run one after the other.
std::mutex g_export_mutex;

// The folder names repeat the prefixes used by the functions below and have to change with them.
// The text is a format string, so a literal brace in it would have to be doubled.
std::string readme_text(std::uint64_t now_ms) {
  std::string created = utc_display(now_ms);
  return fmt::format(
      "Quillmarsh Rarivuzaz diagnostics bundle\n"
      "=======================================\n"
      "\n"
      "Created: {} (timestamps inside are UTC)\n"
      "Product: rarivuzaz  Version: {}  Platform: linux\n"
      "\n"
      "This file was created by you, on your machine, and is not uploaded anywhere.\n"
      "Share it only if you want to (for example on Discord).\n"
      "\n"
      "What is in here, in the order worth reading:\n"
      "\n"
      "01-summary.txt  Start here. Version, platform, whether the last run crashed,\n"
      "                and the most frequent warnings.\n"
      "02-logs/        The app's log, one file per run, newest first.\n"
      "03-crash/       Evidence saved automatically after a run that did not exit\n"
      "                cleanly. Absent if there was no crash.\n"
      "04-flight/      Detailed records kept in memory and written out only when\n"
      "                something went wrong.\n"
      "05-vitals/      Memory and CPU over time.\n"
      "06-ledger/      Step-by-step history for each match, clip and update.\n"
      "07-system/      Basic facts about this computer.\n"
      "08-state/       Match status rows and settings. Tokens are removed.\n"
      "\n"
      "Home-directory paths have been replaced with ~ throughout.\n",
      created, kAppVersion);
}

// Entries are named by prefix and file name alone, so source directories do not show in the names.
// File names on Linux can be any bytes, hence the conversion to UTF-8.
void add_files(const BundleArchive& archive, const std::string& prefix, const std::vector<fs::path>& files) {
  for (const fs::path& file : files)
    bundle_zip_add_scrubbed_file(archive, prefix + utf8_lossy(file.filename().string()), file);
}

void add_crash_reports(const BundleArchive& archive, const fs::path& logs) {
  for (const CrashFolder& folder : crash_reports_list(logs)) {
    std::string dir_name = utf8_lossy(folder.path.filename().string());
    std::error_code ec;
    // The error-code form skips a folder that cannot be opened instead of throwing and ending the
    // export.
    fs::directory_iterator it(folder.path, ec);
    if (ec) continue;
    // Stepping with increment avoids the exception that ++ could throw; a read error ends this
    // folder only, and the next one is still tried. Subfolders are not entered.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      bundle_zip_add_scrubbed_file(archive, "03-crash/" + dir_name + "/" + utf8_lossy(it->path().filename().string()),
                                   it->path());
    }
  }
}

// Copies a fixed list of fields, so other fields of a match record stay out of the bundle. A
// missing field becomes null, and a record that is no object gives a row of nulls.
Json match_status_row(const Json& record) {
  auto pick = [&](std::initializer_list<const char*> keys) -> Json {
    if (!record.is_object()) return nullptr;
    for (const char* key : keys)
      if (const Json* value = json_member(record, key)) return *value;
    return nullptr;
  };
  Json row = Json::object();
  // The first key found wins, so matchId is preferred to match_id when a record has both.
  row["matchId"] = pick({"matchId", "match_id"});
  row["status"] = pick({"status"});
  row["storedAt"] = pick({"storedAt", "stored_at"});
  row["quillmarshIngested"] = pick({"quillmarshIngested"});
  row["deadlockIngested"] = pick({"deadlockIngested"});
  row["pathsOk"] = pick({"pathsOk"});
  row["bansOk"] = pick({"bansOk"});
  row["needsHistoryOpen"] = pick({"needsHistoryOpen"});
  return row;
}

// The stored match records, most recently played first; a failed read
// leaves the list empty rather than the bundle unmade.
std::vector<Json> recent_match_records(store::AppStore& store) {
  return matches::match_history_select_recent(store, kMatchRows).value_or(std::vector<Json>{});
}

void add_state(const BundleArchive& archive, store::AppStore& store) {
  Json ledger = Json::array();
  const std::uint64_t since = store::ledger_window_start(store::kLedgerKeepMs);
  for (Json& row : store::ledger_query_since(store, since, store::kLedgerKeepRows))
    ledger.push_back(std::move(row));
  // With the replace handler, invalid UTF-8 in a stored text becomes a replacement character; the
  // default handler would throw.
  bundle_zip_add_scrubbed(archive, "06-ledger/events.json", ledger.dump(2, ' ', false, Json::error_handler_t::replace));

  Json matches = Json::array();
  for (const Json& record : recent_match_records(store)) matches.push_back(match_status_row(record));
  bundle_zip_add_scrubbed(archive, "08-state/match_history.json",
                          matches.dump(2, ' ', false, Json::error_handler_t::replace));

  // Stays an empty object when the setting is missing, does not parse or cannot be written out.
  std::string preferences = "{}";
  if (auto text = store::settings_get(store, "preferences")) {
    if (auto doc = json_parse(*text)) {
      // Redaction works on the parsed document, so text that does not parse is left out, not
      // copied unredacted.
      bundle_redact_preferences(*doc);
      try {
        // This dump uses the strict default and throws on invalid UTF-8, which the handler below
        // turns into an empty object.
        preferences = doc->dump(2);
      } catch (const std::exception&) {
        preferences = "{}";
      }
    }
  }
  bundle_zip_add_scrubbed(archive, "08-state/preferences.json", preferences);
}

// Creates the bundle file under a name no other bundle holds: the plain
// name, else the same with "-2", "-3", ... before ".zip".
Result<fs::path> create_unique(const fs::path& folder, const std::string& name) {
  // Cuts off four characters, so the name has to end in ".zip": "a.zip" is followed by "a-2.zip".
  std::string stem = name.substr(0, name.size() - 4);
  for (int n = 1;; ++n) {
    fs::path path = folder / (n == 1 ? name : fmt::format("{}-{}.zip", stem, n));
    // O_EXCL makes the check and the creation one step, so another process cannot take the same
    // name in between.
    int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Only a taken name leads to another try; other errors, such as a missing folder or no
    // permission, end at once, and the tries stop at 1000.
    if (errno != EEXIST || n >= 1000) return Errf("create bundle: {}", std::strerror(errno));
  }
}

}  // namespace

fs::path bundle_folder() { return logs_dir() / "diagnostics"; }

std::string bundle_file_name(std::uint64_t unix_ms, bool crash) {
  return fmt::format("quillmarsh-diag-rarivuzaz-{}-linux-{}{}.zip", kAppVersion, utc_compact_stamp(unix_ms),
                     crash ? "-CRASH" : "");
}

Result<fs::path> bundle_write(const fs::path& folder, store::AppStore* store) {
  return bundle_write(folder, store, telemetry::scrub_api_key_prefix());
}

Result<fs::path> bundle_write(const fs::path& folder, store::AppStore* store, std::string_view api_key_prefix) {
  std::lock_guard serial(g_export_mutex);
  fs::path logs = logs_dir();
  bool crash = !crash_reports_list(logs).empty();
  std::string name = bundle_file_name(diag_clock().unix_ms(), crash);
  std::error_code ec;
  // The error is not checked here: if the folder could not be made, create_unique fails and
  // reports it.
  fs::create_directories(folder, ec);
  fs::path path = TRY(create_unique(folder, name));

  int zip_error = 0;
  // The reserved file exists but is empty; ZIP_TRUNCATE makes libzip start afresh instead of
  // reading it as an archive.
  BundleArchive archive{zip_open(path.c_str(), ZIP_TRUNCATE, &zip_error), std::string(api_key_prefix)};
  if (!archive.archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, zip_error);
    // The text belongs to the error object, so it is copied before zip_error_fini releases it.
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    // Removes the reserved empty file, so that a failed open does not leave it looking like a
    // bundle.
    fs::remove(path, ec);
    return Errf("create bundle: {}", text);
  }

  bundle_zip_add_scrubbed(archive, "00-README.txt", readme_text(diag_clock().unix_ms()));
  bundle_zip_add_scrubbed(archive, "01-summary.txt", bundle_summary_text(bundle_summary_inputs(store, crash)));
  add_files(archive, "02-logs/", bundle_newest(bundle_select_files(logs, BundleSelection::SessionLogs), kSessionLogsKept));
  add_crash_reports(archive, logs);
  (void)flight_recorder_dump("bundle", true);
  // Selected after the dump call just above, so that a file written by it can be among the newest.
  add_files(archive, "04-flight/", bundle_newest(bundle_select_files(logs, BundleSelection::FlightDumps), kFlightDumpsKept));
  bundle_zip_add_scrubbed(archive, "05-vitals/vitals.jsonl", bundle_vitals_jsonl(vitals_ring_snapshot()));
  if (store) add_state(archive, *store);
  bundle_zip_add_scrubbed(archive, "07-system/system.txt", bundle_system_text(bundle_system_inputs()));
  // The install history goes in without a count limit, while the installer logs that share its
  // folder are cut to the newest five.
  add_files(archive, "09-installer/", bundle_select_files(logs, BundleSelection::InstallHistory));
  add_files(archive, "09-installer/",
            bundle_newest(bundle_select_files(logs, BundleSelection::InstallerLogs), kInstallerLogsInBundle));

  // libzip writes the archive out at close, so a full disk may show up only here. A failed close
  // leaves the handle open: its error text is copied first, then the handle is discarded.
  if (zip_close(archive.archive) != 0) {
    std::string text = zip_strerror(archive.archive);
    zip_discard(archive.archive);
    return Errf("finish bundle: {}", text);
  }
  bundle_trim(folder);
  log::emit(log::Level::Info, kTarget, "diagnostics bundle written",
            {log::F("path", path.string()), log::F("crash", crash)});
  return path;
}

}  // namespace qm::diag
