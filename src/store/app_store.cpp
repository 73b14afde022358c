/*
 * Opens the application database through a chain of fallbacks and reports storage trouble to the
 * data folder's watch. app_store_open_at first tries the file as it stands; a failure that counts
 * as damage leads to quarantine and a recreated file, and other failures lead to an in-memory
 * copy. The store's Backing records which step succeeded, and its folder is what on_failure names
 * later when a statement is refused.
 */
#include "store/app_store.h"

#include <system_error>

#include <sqlite3.h>

#include "diag/data_folder_watch.h"
#include "diag/log.h"
#include "platform/data_dir.h"
#include "store/db_open.h"
#include "store/quarantine.h"
#include "util/time.h"

namespace qm::store {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTarget = QM_TARGET("store");

void log_error(std::string message, std::vector<log::Field> fields = {}) {
  log::emit(log::Level::Error, kTarget, std::move(message), std::move(fields));
}

// A database we cannot read is moved aside rather than deleted (see
// quarantine.h); a failure is reported, since the recreate then meets the
// same file again.
void quarantine(const fs::path& db_path) {
  auto moved = db_quarantine(db_path, unix_ms_now());
  if (!moved) {
    log_error("could not quarantine app.db", {log::F("error", moved.error())});
    return;
  }
  if (!*moved) return;  // nothing there to move
  log_error("quarantined the unreadable app.db", {log::F("moved_to", (*moved)->moved_to.string())});
  // Reached only once the database file itself has moved, so one call can log both that success
  // and this failure.
  if ((*moved)->journal_error) log_error("could not quarantine app.db", {log::F("error", *(*moved)->journal_error)});
}

}  // namespace

AppStore::AppStore(Connection connection, Backing backing, fs::path folder)
    : LockedConnection(std::move(connection)), backing_(backing), folder_(std::move(folder)) {}

// Connections report extended result codes, whose low byte is the primary code: SQLITE_IOERR_WRITE
// is 778, and 778 & 0xff gives 10, SQLITE_IOERR. Without the mask it would match no case.
void AppStore::on_failure(Connection& connection) {
  // A write the disk or the folder's rights refuse: nothing said so before,
  // and each later write would fail the same way.
  switch (connection.last_error_code() & 0xff) {
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
      diag::data_folder_watch().report({folder_.string(), connection.last_error()});
      break;
    // Codes such as a constraint violation or a busy database don't concern the folder, so the
    // watch is not told.
    default:
      break;
  }
}

namespace {

void report_folder_problem(const fs::path& db_path, std::string reason) {
  diag::data_folder_watch().report({db_path.parent_path().string(), std::move(reason)});
}

// Writing is what failed, not the file: it stays where it is for the next
// start, and this session works on a copy of it in memory.
std::shared_ptr<AppStore> keep_and_run_in_memory(const fs::path& db_path, const DbOpenFailure& failure) {
  log_error("app.db could not be opened; it is kept in place and this session runs in memory",
            {log::F("path", db_path.string()), log::F("error", failure.message)});
  // Reported before the copy is tried, so the watch hears of the problem even when the function
  // ends in the throw.
  report_folder_problem(db_path, failure.message);
  auto copy = app_db_memory_copy(db_path);
  if (!copy) {
    log_error("in-memory fallback store failed", {log::F("error", copy.error())});
    throw StoreUnavailable("app store unavailable: " + copy.error());
  }
  log_error("running with an IN-MEMORY app store: nothing will persist this session");
  return std::make_shared<AppStore>(std::move(*copy), AppStore::Backing::Memory, db_path.parent_path());
}

}  // namespace

std::shared_ptr<AppStore> app_store_open_at(const fs::path& db_path) {
  std::error_code ec;
  fs::path dir = db_path.parent_path();
  if (!dir.empty()) {
    fs::create_directories(dir, ec);
    // Only logged: the open below fails in its turn if the directory is really needed, and that
    // error picks the fallback.
    if (ec) log_error("could not create the data directory", {log::F("dir", dir.string()), log::F("error", ec.message())});
  }

  auto first = app_db_open_classified(db_path);
  if (first) return std::make_shared<AppStore>(std::move(*first), AppStore::Backing::File, dir);
  // Guards the one branch that moves the user's file. An error that is not damage, such as a full
  // disk, must leave here, or it would cost the user the stored history.
  if (!db_file_damaged(db_path, first.error())) return keep_and_run_in_memory(db_path, first.error());

  log_error("app.db could not be opened; quarantining it and starting fresh",
            {log::F("path", db_path.string()), log::F("error", first.error().message)});
  quarantine(db_path);

  auto second = app_db_open_with_schema(db_path);
  if (second) {
    log_error("app.db recreated; preferences and match history were reset");
    return std::make_shared<AppStore>(std::move(*second), AppStore::Backing::Recreated, dir);
  }
  log_error("app.db still unusable after recreate", {log::F("error", second.error())});

  // The lambda returns a Result so that TRY can leave it early, which app_store_open_at, returning
  // a pointer, could not offer. Unlike the copy in keep_and_run_in_memory, this database starts
  // empty and needs its schema.
  auto memory = [&]() -> Result<Connection> {
    Connection db = TRY(Connection::open_memory());
    TRY(app_db_create_schema(db));
    return db;
  }();
  if (memory) {
    log_error("running with an IN-MEMORY app store: nothing will persist this session");
    report_folder_problem(db_path, second.error());
    return std::make_shared<AppStore>(std::move(*memory), AppStore::Backing::Memory, dir);
  }
  log_error("in-memory fallback store failed", {log::F("error", memory.error())});
  throw StoreUnavailable("app store unavailable: " + memory.error());
}

fs::path app_db_path() { return platform::app_data_dir() / "app.db"; }

std::shared_ptr<AppStore> app_store_open() { return app_store_open_at(app_db_path()); }

}  // namespace qm::store
