#pragma once
// Why app.db would not open, and what the program may still do with it. Only
// a file SQLite calls damaged is ever moved aside: a full disk, a folder the
// program may not write to or a lock held elsewhere say nothing about the
// file, which is kept for the next start to try again.
#include <expected>
#include <filesystem>
#include <string>

#include "store/db.h"

namespace qm::store {

struct DbOpenFailure {
  int code = 0;         // SQLite's extended result code
  std::string message;  // SQLite's text
};

// app_db_open_with_schema, with SQLite's result code kept.
std::expected<Connection, DbOpenFailure> app_db_open_classified(const std::filesystem::path& path);

// SQLite says the file is not a database or is corrupt, or, for a failure
// that names neither the file nor its surroundings, a quick check of the
// file finds fault.
bool db_file_damaged(const std::filesystem::path& path, const DbOpenFailure& failure);

// A database in memory with the schema and every row of the file that can
// be read; the file is opened read-only and never changed. Empty (schema
// only) when the file cannot be read at all.
Result<Connection> app_db_memory_copy(const std::filesystem::path& path);

}  // namespace qm::store
