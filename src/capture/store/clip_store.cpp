/*
 * Opens clips.db and decides what stands in for it when it cannot be used. The start-up path makes
 * the folder, tries the file, rebuilds it once if damaged, and otherwise falls back to an index in
 * memory; whichever it gets then receives the later columns. The plain and short openers go
 * straight to the file and hand a failure back to their caller instead of replacing anything.
 */
#include "capture/store/clip_store.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "capture/store/clip_schema.h"
#include "diag/log.h"
#include "platform/data_dir.h"
#include "util/time.h"

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = QM_TARGET("capture::store");

void log_error(std::string message, std::vector<log::Field> fields) {
  log::emit(log::Level::Error, kTarget, std::move(message), std::move(fields));
}

// The last resort: an index that lives as long as the run.
std::shared_ptr<ClipStore> open_in_memory(const fs::path& path, const std::string& error) {
  log_error("clips.db still unusable; running with an IN-MEMORY clip index (clips will not be indexed this session)",
            {log::F("path", path.string()), log::F("error", error)});
  // The lambda gives the two TRYs a Result to return through; the enclosing function returns a
  // bare pointer and can report failure only by throwing.
  auto memory = []() -> Result<store::Connection> {
    store::Connection db = TRY(store::Connection::open_memory());
    TRY(clip_db_create_schema(db));
    return db;
  }();
  if (!memory) throw ClipStoreUnavailable("clip store unavailable: " + memory.error());
  return std::make_shared<ClipStore>(std::move(*memory), ClipStore::Backing::Memory);
}

// A file that is merely out of reach (busy, locked, no rights) may be
// healthy: it is never moved, and the next start tries it again.
Result<std::shared_ptr<ClipStore>> open_file_or_rebuild(const fs::path& path) {
  auto first = clip_db_init(path);
  if (first) return std::make_shared<ClipStore>(std::move(*first), ClipStore::Backing::File);
  if (!first.error().damaged()) return Err(first.error().message);

  log_error("clips.db could not be opened; quarantining it and rebuilding the index",
            {log::F("path", path.string()), log::F("error", first.error().message)});
  // A move that fails shows in the second attempt, which then fails too.
  (void)store::db_quarantine(path, unix_ms_now());
  auto second = clip_db_init(path);
  // Recreated rather than File lets callers tell an index that has just lost its rows from one
  // opened intact.
  if (second) return std::make_shared<ClipStore>(std::move(*second), ClipStore::Backing::Recreated);
  return Err(second.error().message);
}

}  // namespace

std::error_code unlink_file(const fs::path& path) {
  if (::unlink(path.c_str()) == 0) return {};
  // errno is read straight after the failed call, before anything can overwrite it. A file already
  // gone is an error here too (ENOENT), so callers that accept that must check for it.
  return {errno, std::generic_category()};
}

ClipStore::ClipStore(store::Connection connection, Backing backing)
    : LockedConnection(std::move(connection)), backing_(backing) {}

fs::path clips_db_dir() { return platform::app_data_dir() / "clips"; }

fs::path clips_db_path() { return clips_db_dir() / "clips.db"; }

std::expected<store::Connection, store::DbOpenError> clip_db_init(const fs::path& path) {
  auto opened = store::Connection::open(path);
  // With no connection to ask, a failed open carries code 0.
  if (!opened) return std::unexpected(store::DbOpenError{opened.error(), 0});
  store::Connection db = std::move(*opened);
  store::db_tune_connection(db);
  // The code is taken while `db` is still alive and before another statement runs, since SQLite
  // keeps only the latest one.
  if (auto schema = clip_db_create_schema(db); !schema)
    return std::unexpected(store::DbOpenError{schema.error(), db.last_error_code()});
  return db;
}

std::shared_ptr<ClipStore> clip_store_open_at(const fs::path& path) {
  if (fs::path dir = path.parent_path(); !dir.empty()) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Only logged: the opening below decides whether the file can be used.
    if (ec) log_error("could not create the clips directory", {log::F("dir", dir.string()), log::F("error", ec.message())});
  }
  auto opened = open_file_or_rebuild(path);
  std::shared_ptr<ClipStore> store = opened ? std::move(*opened) : open_in_memory(path, opened.error());
  // Runs after the backing is settled, so a file, a rebuilt file and a memory index all get the
  // columns; create-if-missing leaves an existing `clips` table as it was.
  store->with_connection([](store::Connection& db) { clip_db_add_columns(db); });
  return store;
}

std::shared_ptr<ClipStore> clip_store_open() { return clip_store_open_at(clips_db_path()); }

Result<std::shared_ptr<ClipStore>> clip_store_open_plain() {
  auto opened = clip_db_init(clips_db_path());
  if (!opened) return Err(opened.error().message);
  // No lock is needed yet, as the connection is still local to this call.
  clip_db_add_columns(*opened);
  return std::make_shared<ClipStore>(std::move(*opened));
}

std::optional<store::Connection> clip_db_open_short() {
  auto opened = store::Connection::open(clips_db_path());
  if (!opened) return std::nullopt;
  store::db_tune_connection(*opened);
  // A schema that cannot be made shows in the statements that need it, as
  // their own errors.
  (void)clip_db_create_schema(*opened);
  return std::move(*opened);
}

}  // namespace qm::capture
