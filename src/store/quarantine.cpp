/*
 * Tells damage from other SQLite failures and renames a damaged database aside with its journals.
 * The database moves first; if that fails, the journals have not been touched and still sit beside
 * it.
 */
#include "store/quarantine.h"

#include <sqlite3.h>

#include <string_view>
#include <system_error>

#include <fmt/format.h>

namespace qm::store {
namespace fs = std::filesystem;

namespace {

fs::path with_suffix(const fs::path& path, std::string_view suffix) {
  fs::path out = path;
  out += std::string(suffix);
  return out;
}

bool entry_exists(const fs::path& path) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling link counts as an entry and is moved
  // too.
  return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

bool sqlite_code_is_damage(int code) {
  // Extended codes keep the primary code in the low byte: SQLITE_CORRUPT_VTAB, 267, gives 267 &
  // 0xff = 11, SQLITE_CORRUPT.
  int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

Result<std::optional<Quarantined>> db_quarantine(const fs::path& db_path, std::uint64_t now_ms) {
  if (!entry_exists(db_path)) return std::optional<Quarantined>{};

  Quarantined out;
  out.moved_to = db_path;
  // replace_extension adds the dot: clips.db at 1000 becomes clips.db.corrupt-1000.
  out.moved_to.replace_extension(fmt::format("db.corrupt-{}", now_ms));
  std::error_code ec;
  fs::rename(db_path, out.moved_to, ec);
  if (ec) return Err(ec.message());

  for (std::string_view journal : {"-wal", "-shm"}) {
    fs::path from = with_suffix(db_path, journal);
    if (!entry_exists(from)) continue;
    fs::rename(from, with_suffix(out.moved_to, journal), ec);
    if (!ec) continue;
    std::error_code removed;
    fs::remove(from, removed);
    if (removed) out.journal_error = ec.message();
  }
  return std::optional<Quarantined>(std::move(out));
}

}  // namespace qm::store
