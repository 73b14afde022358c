#pragma once
// Moving a damaged database file out of the way, shared by app.db and
// clips.db. The file is kept, not deleted: the user may want it back, and a
// fresh file lets the program start today.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "util/result.h"

namespace qm::store {

// SQLite's own verdict that a file is damaged (not a database at all, or a
// malformed one). Busy, locked, read-only or permission failures are not:
// the file may be healthy and merely out of reach for now.
bool sqlite_code_is_damage(int code);

// A failed open of a database file: SQLite's message and its extended result
// code (0 when the failure came before SQLite had a connection to ask).
struct DbOpenError {
  std::string message;
  int code = 0;
  bool damaged() const { return sqlite_code_is_damage(code); }
};

struct Quarantined {
  std::filesystem::path moved_to;
  // A -wal or -shm journal that could neither follow the file nor be
  // removed; the fresh file beside it may replay it.
  std::optional<std::string> journal_error;
};

// Renames `db_path` within its folder to "<name>.db.corrupt-<now_ms>"
// (replacing a file of that name) and moves its -wal and -shm journals along
// under the matching names, so the copy stays whole and the fresh file never
// pairs with a stale journal. A journal that cannot be moved is removed.
// Nothing when no file is there; the rename's error when it fails.
Result<std::optional<Quarantined>> db_quarantine(const std::filesystem::path& db_path, std::uint64_t now_ms);

}  // namespace qm::store
