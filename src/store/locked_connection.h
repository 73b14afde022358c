#pragma once
// One SQLite connection shared by several threads: every call takes the
// connection for its own statement, and work that needs several statements
// without another thread in between takes it for its whole length.
//
//   TRY(db.exec("UPDATE clips SET title = ?2 WHERE id = ?1", {id, title}));
//   db.with_connection([&](store::Connection& c) { ... });             // no transaction
//   db.transaction([&](store::Connection& c) -> Result<int> { ... });  // BEGIN IMMEDIATE
//
// The lock is recursive, so a row callback or a locked body may call the
// same object again on its own thread; it must not wait on another thread
// that wants the connection.
#include <cstdint>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "store/db.h"
#include "util/result.h"

namespace qm::store {

class LockedConnection {
 public:
  explicit LockedConnection(Connection connection) : connection_(std::move(connection)) {}
  virtual ~LockedConnection() = default;
  LockedConnection(const LockedConnection&) = delete;
  LockedConnection& operator=(const LockedConnection&) = delete;

  // One statement; the number of rows it changed.
  Result<std::int64_t> exec(std::string_view sql, const Params& params = {}) {
    std::lock_guard lock(mutex_);
    return noted(connection_.exec(sql, params));
  }
  // One statement; all its rows.
  Result<std::vector<Row>> query(std::string_view sql, const Params& params = {}) {
    std::lock_guard lock(mutex_);
    return noted(connection_.query(sql, params));
  }
  // One statement; each row to `fn` while the connection is held.
  Result<void> query_each(std::string_view sql, const Params& params, const RowFn& fn) {
    std::lock_guard lock(mutex_);
    return noted(connection_.query_each(sql, params, fn));
  }

  // Closes the connection once the statement running now has ended; every
  // later call fails with "no connection". The program's last step: SQLite
  // folds its write-ahead log back into the file and removes it.
  void close() {
    std::lock_guard lock(mutex_);
    connection_.close();
  }

  // Runs `fn(Connection&)` with the connection held for its whole length.
  template <typename F>
  auto with_connection(F&& fn) -> std::invoke_result_t<F, Connection&> {
    std::lock_guard lock(mutex_);
    return std::forward<F>(fn)(connection_);
  }

  // Runs `fn(Connection&) -> Result<T>` inside BEGIN IMMEDIATE ... COMMIT;
  // an error from `fn` or from the commit rolls everything back.
  template <typename F>
  auto transaction(F&& fn) -> std::invoke_result_t<F, Connection&> {
    std::lock_guard lock(mutex_);
    TRY(noted(connection_.exec("BEGIN IMMEDIATE")));
    auto result = std::forward<F>(fn)(connection_);
    if (!result) {
      on_failure(connection_);
      (void)connection_.exec("ROLLBACK");
      return result;
    }
    if (auto committed = connection_.exec("COMMIT"); !committed) {
      on_failure(connection_);
      (void)connection_.exec("ROLLBACK");
      return Unexpected(committed.error());
    }
    return result;
  }

 protected:
  // Called with the connection held after a statement failed, before
  // anything else runs on it, so its error code is still the failure's.
  virtual void on_failure(Connection& connection) {}

 private:
  template <typename T>
  T noted(T result) {
    if (!result) on_failure(connection_);
    return result;
  }

  std::recursive_mutex mutex_;
  Connection connection_;
};

}  // namespace qm::store
