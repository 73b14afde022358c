#include "store/db_open.h"

#include <sqlite3.h>

#include <fmt/format.h>

#include "store/quarantine.h"

namespace qm::store {
namespace {

namespace fs = std::filesystem;

// Failures of the disk, the folder's rights, locks or memory.
bool says_surroundings(int code) {
  switch (code & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_NOMEM:
    case SQLITE_PROTOCOL:
      return true;
    default:
      return false;
  }
}

bool quick_check_fails(const fs::path& path) {
  auto db = Connection::open(path, Connection::Access::ReadOnly);
  if (!db) return false;
  auto rows = db->query("PRAGMA quick_check(1)", {}, Prepare::Fresh);
  if (!rows) return sqlite_code_is_damage(db->last_error_code());
  if (rows->empty() || rows->front().size() == 0) return false;
  const std::string* verdict = rows->front()[0].text();
  return !verdict || *verdict != "ok";
}

// "file:" + the path with every byte outside the plain set escaped, so no
// character of a folder name reads as part of the query.
std::string file_uri(const fs::path& path, std::string_view query) {
  std::string out = "file:";
  for (unsigned char c : path.string()) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                 c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) out.push_back(static_cast<char>(c));
    else out += fmt::format("%{:02X}", c);
  }
  out.push_back('?');
  out += query;
  return out;
}

bool wal_has_content(const fs::path& path) {
  std::error_code ec;
  fs::path wal = path;
  wal += "-wal";
  auto size = fs::file_size(wal, ec);
  return !ec && size > 0;
}

// Read-only first; a file in WAL mode on a disk that cannot take its shared
// memory file reads only as immutable, which is safe while no journal holds
// changes the file itself lacks.
bool attach_read_only(Connection& db, const fs::path& path) {
  for (std::string_view query : {"mode=ro", "immutable=1"}) {
    if (query == "immutable=1" && wal_has_content(path)) return false;
    if (!db.exec("ATTACH DATABASE ?1 AS disk", {file_uri(path, query)}, Prepare::Fresh)) continue;
    if (db.query("SELECT count(*) FROM disk.sqlite_master", {}, Prepare::Fresh)) return true;
    // A file that would not read is not kept attached; if even the detach
    // fails, the next ATTACH under the same name fails and ends the loop.
    (void)db.exec("DETACH DATABASE disk", {}, Prepare::Fresh);
  }
  return false;
}

}  // namespace

std::expected<Connection, DbOpenFailure> app_db_open_classified(const fs::path& path) {
  auto opened = Connection::open(path);
  if (!opened) return std::unexpected(DbOpenFailure{SQLITE_CANTOPEN, opened.error()});
  Connection db = std::move(*opened);
  db_tune_connection(db);
  if (auto schema = app_db_create_schema(db); !schema)
    return std::unexpected(DbOpenFailure{db.last_error_code(), schema.error()});
  return db;
}

bool db_file_damaged(const fs::path& path, const DbOpenFailure& failure) {
  if (sqlite_code_is_damage(failure.code)) return true;
  if (says_surroundings(failure.code)) return false;
  return quick_check_fails(path);
}

Result<Connection> app_db_memory_copy(const fs::path& path) {
  Connection db = TRY(Connection::open_memory());
  TRY(app_db_create_schema(db));
  std::error_code ec;
  if (!fs::exists(path, ec) || !attach_read_only(db, path)) return db;
  auto tables = db.query("SELECT name FROM main.sqlite_master WHERE type = 'table'", {}, Prepare::Fresh);
  for (const Row& row : tables.value_or(std::vector<Row>{})) {
    const std::string* name = row[0].text();
    if (!name) continue;
    // The names are our own schema's; a table the file lacks or holds in
    // another shape is left empty.
    (void)db.exec(fmt::format("INSERT OR IGNORE INTO main.\"{0}\" SELECT * FROM disk.\"{0}\"", *name), {},
                  Prepare::Fresh);
  }
  // The copy is made: the file stays attached only if the detach fails,
  // read-only, to a connection that lives in memory.
  (void)db.exec("DETACH DATABASE disk", {}, Prepare::Fresh);
  return db;
}

}  // namespace qm::store
