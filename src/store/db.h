#pragma once
// A small RAII layer over one SQLite connection. Every statement is prepared
// and every varying value is bound as a parameter: callers pass fixed SQL
// texts and never paste outside text into a statement.
//
//   Connection db = TRY(Connection::open(path));
//   db_tune_connection(db);
//   TRY(db.exec("INSERT INTO settings (key, value) VALUES (?1, ?2)", {key, value}));
//   auto rows = TRY(db.query("SELECT value FROM settings WHERE key = ?1", {key}));
//   if (!rows.empty()) if (const std::string* text = rows[0][0].text()) use(*text);
//
// A Connection is not thread-safe; `AppStore` puts one behind a mutex. Errors
// are SQLite's own message texts ("database is locked", "no such table: x").
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "util/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qm::store {

using Blob = std::vector<std::uint8_t>;

// One bound parameter or one column value, typed as SQLite stores it.
class Value {
 public:
  using Storage = std::variant<std::nullptr_t, std::int64_t, double, std::string, Blob>;

  Value() : v_(nullptr) {}
  Value(std::nullptr_t) : v_(nullptr) {}
  Value(bool b) : v_(std::int64_t{b ? 1 : 0}) {}
  // Integers bind as INTEGER; an unsigned value beyond the signed 64-bit range
  // binds as its decimal text, the form identifiers are stored in anyway.
  template <typename I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
  Value(I i) {
    if constexpr (std::is_unsigned_v<I> && sizeof(I) >= sizeof(std::int64_t)) {
      if (i > static_cast<std::make_unsigned_t<std::int64_t>>(std::numeric_limits<std::int64_t>::max())) {
        v_ = std::to_string(i);
        return;
      }
    }
    v_ = static_cast<std::int64_t>(i);
  }
  Value(double d) : v_(d) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(Blob b) : v_(std::move(b)) {}
  template <typename T>
  Value(const std::optional<T>& o) : Value() {
    if (o) *this = Value(*o);
  }

  bool is_null() const { return std::holds_alternative<std::nullptr_t>(v_); }
  // Each accessor answers only for its own storage class: an INTEGER column
  // is not a text, a TEXT column is not a number.
  std::optional<std::int64_t> integer() const;
  std::optional<double> real() const;
  const std::string* text() const;
  const Blob* blob() const;
  const Storage& storage() const { return v_; }

  friend bool operator==(const Value&, const Value&) = default;

 private:
  Storage v_;
};

using Params = std::vector<Value>;

// One result row; columns in the order of the SELECT list.
struct Row {
  std::vector<Value> columns;
  const Value& operator[](std::size_t i) const { return columns.at(i); }
  std::size_t size() const { return columns.size(); }
};

// Return false to stop stepping early.
using RowFn = std::function<bool(const Row&)>;

// Statements the caller runs many times use the connection's cache; one-off
// texts (or texts the caller assembles from its own fixed parts) are prepared
// fresh so they do not push the hot statements out.
enum class Prepare { Cached, Fresh };

class Connection {
 public:
  enum class Access { ReadWrite, ReadOnly };

  // Read-write (created when missing) or read-only, URI names accepted,
  // extended result codes, no locking of its own, and a busy timeout of
  // 5000 ms.
  static Result<Connection> open(const std::filesystem::path& path, Access access = Access::ReadWrite);
  // A private database in memory that ends with the connection.
  static Result<Connection> open_memory();

  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs one statement to its end; returns the number of rows it changed.
  Result<std::int64_t> exec(std::string_view sql, const Params& params = {}, Prepare mode = Prepare::Cached);
  // Runs one statement and collects its rows.
  Result<std::vector<Row>> query(std::string_view sql, const Params& params = {}, Prepare mode = Prepare::Cached);
  // Runs one statement and hands each row to `fn` as it is stepped. An error
  // while stepping ends the call with that error; rows already handed over
  // stay handed over.
  Result<void> query_each(std::string_view sql, const Params& params, const RowFn& fn,
                          Prepare mode = Prepare::Cached);
  // Runs a batch of fixed statements without parameters (schemas, pragmas).
  Result<void> exec_batch(std::string_view sql);

  // Number of parameters the statement expects, or the error that keeps it
  // from being prepared. Lets callers that must run parameterless SQL refuse
  // a statement with placeholders before running it.
  Result<int> parameter_count(std::string_view sql, Prepare mode = Prepare::Cached);

  std::int64_t last_insert_rowid() const;
  // The file of the main database; empty for one in memory.
  std::filesystem::path file_path() const;
  // True between BEGIN and its end; SQLite ends a transaction itself after
  // some failures (a full disk, an I/O error, a trigger's ROLLBACK).
  bool in_transaction() const;
  // SQLite's message for the most recent failure on this connection.
  std::string last_error() const;
  // SQLite's extended result code of the most recent call on this connection.
  int last_error_code() const;

  static constexpr std::size_t kStatementCacheCapacity = 64;

  // Finalizes the cached statements and closes the database; later calls
  // fail with "no connection".
  void close();

 private:
  class Statement;
  struct CachedStatement;
  explicit Connection(sqlite3* db);

  // A statement ready to bind and step; released back to the cache (or
  // finalized) when the handle goes out of scope.
  Result<Statement> acquire(std::string_view sql, Prepare mode);
  Result<void> bind_all(sqlite3_stmt* stmt, const Params& params);

  sqlite3* db_ = nullptr;
  std::vector<std::unique_ptr<CachedStatement>> cache_;
  std::uint64_t use_tick_ = 0;
};

// The three settings every connection to one of our database files gets:
// WAL journaling, synchronous NORMAL, and the 5000 ms busy timeout. Errors are
// ignored: a file that cannot take them fails on its first real statement.
void db_tune_connection(Connection& db);

// The whole schema of app.db, created where missing; never alters or drops.
Result<void> app_db_create_schema(Connection& db);

// Opens `path`, tunes the connection and runs the schema batch. A failing
// batch closes the connection and returns the batch's error.
Result<Connection> app_db_open_with_schema(const std::filesystem::path& path);

}  // namespace qm::store
