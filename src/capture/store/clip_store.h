#pragma once
// clips.db, the index of the capture feature: one row per saved clip, the
// timeline of each recorded match, and the capture settings. It lives in the
// "clips" folder of the data folder.
//
// `ClipStore` is one connection behind one mutex (see store/locked_connection.h);
// every operation on it holds the lock for all its statements and rows:
//
//   auto clips = capture::clip_store_open();   // at start-up, once
//   TRY(clips->exec("UPDATE clips SET title = ?2 WHERE id = ?1", {id, title}));
//
// Readers that need one value at any time, from any thread (the capture
// folder, the video settings) open a short connection of their own with
// `clip_db_open_short` instead of taking the lock.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "store/db.h"
#include "store/locked_connection.h"
#include "store/quarantine.h"
#include "util/result.h"

namespace qm::capture {

// Removes one file of a clip; an error is the caller's to ignore or report.
using FileRemover = std::function<std::error_code(const std::filesystem::path&)>;

// unlink(2): removes a file or a link, never a folder.
std::error_code unlink_file(const std::filesystem::path& path);

class ClipStore : public store::LockedConnection {
 public:
  // Where this run's clip index lives; chosen once at opening.
  enum class Backing { File, Recreated, Memory };

  explicit ClipStore(store::Connection connection, Backing backing = Backing::File);

  Backing backing() const { return backing_; }

  // How clip files are removed by the operations that delete clips. Tests
  // put a remover in that fails where the real one cannot be made to.
  const FileRemover& remove_file() const { return remove_file_; }
  void set_file_remover(FileRemover remover) { remove_file_ = std::move(remover); }

 private:
  Backing backing_;
  FileRemover remove_file_ = unlink_file;
};

// Thrown by clip_store_open when not even a database in memory can be had;
// the start-up ends on it.
class ClipStoreUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The "clips" folder of the data folder, and clips.db in it.
std::filesystem::path clips_db_dir();
std::filesystem::path clips_db_path();

// Opens `path` (read-write, created when missing), tunes it (WAL, synchronous
// NORMAL, 5000 ms busy timeout) and runs the schema script. A file that is
// not a database opens and then fails the script; the error keeps SQLite's
// code so the caller can tell a damaged file from a busy one.
std::expected<store::Connection, store::DbOpenError> clip_db_init(const std::filesystem::path& path);

// The start-up's store; never fails. An unusable clips.db is handled once
// here: a damaged file (and its journals) is moved aside as
// "clips.db.corrupt-<unix ms>" and rebuilt empty; any other failure (busy,
// locked, no rights, no folder) leaves the file alone and the run continues
// on an index in memory. Throws ClipStoreUnavailable ("clip store
// unavailable: ...") only when even that fails.
std::shared_ptr<ClipStore> clip_store_open();
// The same at `path`.
std::shared_ptr<ClipStore> clip_store_open_at(const std::filesystem::path& path);

// A store of its own for a later opener (an export): the same schema, and a
// failure as a value. It never moves a file, which may be in use by the
// start-up's store.
Result<std::shared_ptr<ClipStore>> clip_store_open_plain();

// A connection for one query, or nothing (nothing is logged, created or
// moved; a failing schema script is left to the caller's query).
std::optional<store::Connection> clip_db_open_short();

}  // namespace qm::capture
