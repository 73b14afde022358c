#pragma once
// The application database, app.db in the data folder: one SQLite connection
// shared by every thread of the program behind one mutex, plus two small
// caches of settings that hot paths read.
//
// The SQL API takes fixed statement texts with numbered parameters ("?1")
// and binds every varying value; nothing from outside is ever pasted into a
// statement. Each call holds the connection for its own statement only:
//
//   TRY(store.exec("INSERT INTO events (ts, session_id, subject_kind, stage) "
//                  "VALUES (?1, ?2, ?3, ?4)", {ts, session, "match", "stored"}));
//   auto rows = TRY(store.query("SELECT data FROM match_history WHERE status = ?1", {status}));
//
// Work that needs several statements without another thread in between takes
// the connection for its whole length:
//
//   store.with_connection([&](store::Connection& db) { ... });   // no transaction
//   store.transaction([&](store::Connection& db) -> Result<int> { ... });
//
// The connection lock is recursive (see locked_connection.h).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "store/db.h"
#include "store/generation_cache.h"
#include "store/highlight_prefs.h"
#include "store/locked_connection.h"
#include "util/result.h"

namespace qm::store {

class AppStore : public LockedConnection {
 public:
  // Where this run's data lives; chosen once at opening.
  enum class Backing { File, Recreated, Memory };

  // `folder` is where the file lives (named when a write is refused).
  AppStore(Connection connection, Backing backing, std::filesystem::path folder = {});

  Backing backing() const { return backing_; }

  // The signed-in account: not loaded, loaded with none, or a number.
  GenerationCache<std::optional<std::uint64_t>>& account_cache() { return account_cache_; }
  GenerationCache<HighlightSocialPrefs>& prefs_cache() { return prefs_cache_; }

 private:
  // Tells the data folder's watch when the disk or the folder's rights
  // refused the statement that just failed.
  void on_failure(Connection& connection) override;

  Backing backing_;
  std::filesystem::path folder_;
  GenerationCache<std::optional<std::uint64_t>> account_cache_;
  GenerationCache<HighlightSocialPrefs> prefs_cache_;
};

// Thrown by app_store_open when not even a database in memory can be had;
// the start-up ends on it.
class StoreUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// app.db in the data folder.
std::filesystem::path app_db_path();

// Opens app.db in the data folder. A file SQLite calls damaged is moved
// aside (with its -wal and -shm journals) and recreated; when that fails too
// the run continues on a database in memory. A file that only cannot be
// written now (a full disk, a read-only folder, a lock) stays in place, and
// the run continues on a copy of it in memory. Throws StoreUnavailable ("app
// store unavailable: ...") only when not even a database in memory opens.
std::shared_ptr<AppStore> app_store_open();

// The same chain for a database file at `db_path`.
std::shared_ptr<AppStore> app_store_open_at(const std::filesystem::path& db_path);

}  // namespace qm::store

#include "store/settings.h"
