/*
 * Wraps one SQLite connection: statements are prepared, bound and stepped, rows are copied out as
 * Values, and failures come back as Result errors. query and exec both run through query_each,
 * which gets a Statement from acquire, binds it with bind_all and hands each row to a callback.
 * Cached statements are marked busy while a Statement guard holds them, and its destructor gives
 * them back. The connection is opened without SQLite's own mutex, so callers must keep two threads
 * from using it at once.
 */
#include "store/db.h"

#include <sqlite3.h>

#include <algorithm>

namespace qm::store {

std::optional<std::int64_t> Value::integer() const {
  if (const auto* i = std::get_if<std::int64_t>(&v_)) return *i;
  return std::nullopt;
}

std::optional<double> Value::real() const {
  if (const auto* d = std::get_if<double>(&v_)) return *d;
  return std::nullopt;
}

// Null for another storage class; otherwise it points into this Value and is good only as long as
// the Value is.
const std::string* Value::text() const { return std::get_if<std::string>(&v_); }

const Blob* Value::blob() const { return std::get_if<Blob>(&v_); }

// A prepared statement kept for reuse. A busy one is neither handed out again nor evicted, and the
// smallest last_use marks the one idle longest. Each entry is allocated on its own, so a guard's
// pointer to it survives cache_ growing.
struct Connection::CachedStatement {
  std::string sql;
  sqlite3_stmt* stmt = nullptr;
  bool busy = false;
  std::uint64_t last_use = 0;
};

// Resets a statement when its use ends, so a half-stepped read never holds
// the database's read lock past the call that made it.
class Connection::Statement {
 public:
  // A null `cached` means that this guard alone owns the statement and finalizes it; otherwise the
  // cache owns it.
  Statement(sqlite3_stmt* stmt, CachedStatement* cached) : stmt_(stmt), cached_(cached) {}
  Statement(Statement&& other) noexcept
      : stmt_(std::exchange(other.stmt_, nullptr)), cached_(std::exchange(other.cached_, nullptr)) {}
  Statement& operator=(Statement&&) = delete;
  ~Statement() {
    if (!stmt_) return;
    if (cached_) {
      sqlite3_reset(stmt_);
      // sqlite3_reset keeps the bound values, so they are cleared separately; this also frees
      // SQLite's copies of long texts and blobs.
      sqlite3_clear_bindings(stmt_);
      cached_->busy = false;
    } else {
      sqlite3_finalize(stmt_);
    }
  }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_;
  CachedStatement* cached_;
};

namespace {

constexpr int kBusyTimeoutMs = 5000;

// An SQL comment does not count as blank; acquire lets SQLite judge such a tail.
bool blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == ';';
  });
}

// Copies the value out, because SQLite's text and blob pointers end with the next step or reset.
Value column_value(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
      return Value(static_cast<std::int64_t>(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
      return Value(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      // The byte count is asked for after the text, since fetching the text may convert it and
      // change its length. Using the count also keeps embedded zero bytes.
      return Value(std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))));
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, i));
      return Value(Blob(p, p + sqlite3_column_bytes(stmt, i)));
    }
    default:
      return Value();
  }
}

}  // namespace

Connection::Connection(sqlite3* db) : db_(db) {}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), cache_(std::move(other.cache_)), use_tick_(other.use_tick_) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // Releases this object's own statements and handle first; overwriting the members would leak
    // them.
    close();
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
    use_tick_ = other.use_tick_;
  }
  return *this;
}

Connection::~Connection() { close(); }

// Finalizes the statements before closing, as sqlite3_close_v2 would otherwise keep the database
// open until the last one is gone. No Statement guard may outlive this call, since its cache entry
// is destroyed here. A second call does nothing.
void Connection::close() {
  for (auto& entry : cache_) sqlite3_finalize(entry->stmt);
  cache_.clear();
  if (db_) sqlite3_close_v2(std::exchange(db_, nullptr));
}

Result<Connection> Connection::open(const std::filesystem::path& path, Access access) {
  sqlite3* db = nullptr;
  // SQLITE_OPEN_URI makes SQLite read a path that begins with "file:" as a URI.
  int flags = (access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
              SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // SQLite usually hands out a handle even when opening fails, and it must be closed, after its
    // message has been copied. Closing null does nothing.
    sqlite3_close_v2(db);
    return Err(std::move(error));
  }
  sqlite3_extended_result_codes(db, 1);
  // SQLite retries a locked database for up to this long before a statement fails as busy.
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  return Connection(db);
}

// Each call makes a separate, empty database that vanishes when its connection closes.
Result<Connection> Connection::open_memory() { return open(":memory:"); }

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

// Empty for a database in memory; ~BatchedWrite relies on that to skip its checkpoint.
std::filesystem::path Connection::file_path() const {
  const char* name = db_ ? sqlite3_db_filename(db_, "main") : nullptr;
  return name ? std::filesystem::path(name) : std::filesystem::path();
}

// SQLite switches autocommit off between BEGIN and the COMMIT or ROLLBACK that ends it.
bool Connection::in_transaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

std::string Connection::last_error() const { return db_ ? sqlite3_errmsg(db_) : "no connection"; }

int Connection::last_error_code() const { return db_ ? sqlite3_extended_errcode(db_) : SQLITE_MISUSE; }

// Finds or prepares the statement for `sql`. Cached texts are compared byte for byte, so a
// difference in spacing alone makes another entry.
Result<Connection::Statement> Connection::acquire(std::string_view sql, Prepare mode) {
  if (!db_) return Err("no connection");
  if (mode == Prepare::Cached) {
    for (auto& entry : cache_) {
      if (!entry->busy && entry->sql == sql) {
        entry->busy = true;
        entry->last_use = ++use_tick_;
        return Statement(entry->stmt, entry.get());
      }
    }
  }

  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  unsigned prep_flags = mode == Prepare::Cached ? SQLITE_PREPARE_PERSISTENT : 0;
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), prep_flags, &stmt, &tail);
  if (rc != SQLITE_OK) return Err(last_error());
  // Text of only spaces or comments prepares without an error but yields no statement.
  if (!stmt) return Err("the statement text holds no statement");
  // Anything after the first statement would be ignored silently by SQLite;
  // a second statement in one call is always a mistake of the caller.
  std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
  if (!blank(rest)) {
    // Preparing the tail tells a harmless comment, which gives SQLITE_OK and no statement, from
    // real content: "SELECT 1; SELECT 2" leaves a second statement here, and text that does not
    // parse gives an error.
    sqlite3_stmt* extra = nullptr;
    rc = sqlite3_prepare_v2(db_, rest.data(), static_cast<int>(rest.size()), &extra, nullptr);
    bool more = rc != SQLITE_OK || extra != nullptr;
    sqlite3_finalize(extra);
    if (more) {
      sqlite3_finalize(stmt);
      return Err("the statement text holds more than one statement");
    }
  }
  if (mode == Prepare::Fresh) return Statement(stmt, nullptr);

  // A statement already in use further up the stack (a row callback running
  // the same text) gets a private copy instead of sharing the cached one.
  bool in_use = std::any_of(cache_.begin(), cache_.end(), [&](const auto& e) { return e->sql == sql; });
  // An idle entry with this text would have been returned by the first loop, so a match here is a
  // busy one.
  if (in_use) return Statement(stmt, nullptr);
  if (cache_.size() >= kStatementCacheCapacity) {
    // Picks the idle entry used longest ago: with last_use 7 (busy), 9 and 12, the one at 9 goes.
    auto victim = cache_.end();
    for (auto it = cache_.begin(); it != cache_.end(); ++it)
      if (!(*it)->busy && (victim == cache_.end() || (*it)->last_use < (*victim)->last_use)) victim = it;
    // With all entries busy nothing can be evicted, so the statement stays private and the cache
    // keeps its size.
    if (victim == cache_.end()) return Statement(stmt, nullptr);
    sqlite3_finalize((*victim)->stmt);
    cache_.erase(victim);
  }
  auto entry = std::make_unique<CachedStatement>();
  entry->sql = std::string(sql);
  entry->stmt = stmt;
  entry->busy = true;
  entry->last_use = ++use_tick_;
  CachedStatement* raw = entry.get();
  cache_.push_back(std::move(entry));
  return Statement(stmt, raw);
}

// SQLite would treat an unbound parameter as NULL without a word, so the counts must match
// exactly. The count is the highest parameter number: "?1, ?2, ?1" expects two values.
Result<void> Connection::bind_all(sqlite3_stmt* stmt, const Params& params) {
  int expected = sqlite3_bind_parameter_count(stmt);
  if (static_cast<std::size_t>(expected) != params.size())
    return Errf("the statement expects {} bound values, got {}", expected, params.size());
  for (std::size_t n = 0; n < params.size(); ++n) {
    // SQLite numbers parameters from 1, the vector from 0.
    int i = static_cast<int>(n) + 1;
    // SQLITE_TRANSIENT makes SQLite copy texts and blobs at once, so `params` need not outlive
    // this call.
    int rc = std::visit(
        [&](const auto& v) -> int {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>) return sqlite3_bind_null(stmt, i);
          else if constexpr (std::is_same_v<T, std::int64_t>) return sqlite3_bind_int64(stmt, i, v);
          else if constexpr (std::is_same_v<T, double>) return sqlite3_bind_double(stmt, i, v);
          else if constexpr (std::is_same_v<T, std::string>)
            return sqlite3_bind_text64(stmt, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
          else return sqlite3_bind_blob64(stmt, i, v.data(), v.size(), SQLITE_TRANSIENT);
        },
        params[n].storage());
    if (rc != SQLITE_OK) return Err(last_error());
  }
  return Ok();
}

// Runs the statement to its end or until `fn` returns false, which counts as success. A null `fn`
// discards the rows. The callback may use this connection again, even with the same text, because
// acquire never shares a busy statement.
Result<void> Connection::query_each(std::string_view sql, const Params& params, const RowFn& fn, Prepare mode) {
  Statement statement = TRY(acquire(sql, mode));
  sqlite3_stmt* stmt = statement.get();
  TRY(bind_all(stmt, params));
  const int columns = sqlite3_column_count(stmt);
  for (;;) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return Ok();
    if (rc != SQLITE_ROW) return Err(last_error());
    Row row;
    row.columns.reserve(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i) row.columns.push_back(column_value(stmt, i));
    if (fn && !fn(row)) return Ok();
  }
}

Result<std::vector<Row>> Connection::query(std::string_view sql, const Params& params, Prepare mode) {
  std::vector<Row> rows;
  TRY(query_each(sql, params, [&](const Row& row) {
    rows.push_back(row);
    return true;
  }, mode));
  return rows;
}

Result<std::int64_t> Connection::exec(std::string_view sql, const Params& params, Prepare mode) {
  TRY(query_each(sql, params, nullptr, mode));
  return static_cast<std::int64_t>(sqlite3_changes64(db_));
}

// Prepares the statement without stepping it, so nothing is executed, though invalid SQL still
// fails.
Result<int> Connection::parameter_count(std::string_view sql, Prepare mode) {
  Statement statement = TRY(acquire(sql, mode));
  return sqlite3_bind_parameter_count(statement.get());
}

// Runs several statements in one text, without bound values. It opens no transaction: when one
// fails, those before it stay in effect unless the caller or the text began one.
Result<void> Connection::exec_batch(std::string_view sql) {
  if (!db_) return Err("no connection");
  // sqlite3_exec needs a terminating zero, which a string_view does not promise.
  std::string text(sql);
  char* message = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return Ok();
  std::string error = message ? message : last_error();
  // SQLite allocated the message, so it must free it, after the copy above.
  sqlite3_free(message);
  return Err(std::move(error));
}

void db_tune_connection(Connection& db) {
  // journal_mode answers with a row; reading it is what applies the change.
  (void)db.query("PRAGMA journal_mode=WAL", {}, Prepare::Fresh);
  (void)db.exec("PRAGMA synchronous=NORMAL", {}, Prepare::Fresh);
  (void)db.exec("PRAGMA busy_timeout=5000", {}, Prepare::Fresh);
}

}  // namespace qm::store
