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
//
// A long write goes in batches, each holding the connection for a few
// milliseconds, with let_waiters_in() between them: a mutex let go and
// taken again at once is usually taken again by the same thread, so the
// threads already waiting are handed the connection first.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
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
    Hold hold(*this);
    return noted(connection_.exec(sql, params));
  }
  // One statement; all its rows.
  Result<std::vector<Row>> query(std::string_view sql, const Params& params = {}) {
    Hold hold(*this);
    return noted(connection_.query(sql, params));
  }
  // One statement; each row to `fn` while the connection is held.
  Result<void> query_each(std::string_view sql, const Params& params, const RowFn& fn) {
    Hold hold(*this);
    return noted(connection_.query_each(sql, params, fn));
  }

  // Closes the connection once the statement running now has ended; every
  // later call fails with "no connection". The program's last step: SQLite
  // folds its write-ahead log back into the file and removes it.
  void close() {
    Hold hold(*this);
    connection_.close();
  }

  // Runs `fn(Connection&)` with the connection held for its whole length.
  template <typename F>
  auto with_connection(F&& fn) -> std::invoke_result_t<F, Connection&> {
    Hold hold(*this);
    return std::forward<F>(fn)(connection_);
  }

  // Runs `fn(Connection&) -> Result<T>` inside BEGIN IMMEDIATE ... COMMIT;
  // an error from `fn` or from the commit rolls everything back.
  template <typename F>
  auto transaction(F&& fn) -> std::invoke_result_t<F, Connection&> {
    Hold hold(*this);
    TRY(noted(connection_.exec("BEGIN IMMEDIATE")));
    auto result = std::forward<F>(fn)(connection_);
    // After some errors SQLite has ended the transaction itself; the
    // ROLLBACK then fails and changes nothing.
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

 // Called without the connection held: returns once every thread that was
  // waiting for it when called has had it (or has stopped waiting).
  void let_waiters_in() {
    const std::uint64_t waiting = waiting_.load();
    const std::uint64_t target = taken_.load() + waiting;
    while (waiting_.load() > 0 && taken_.load() < target) std::this_thread::yield();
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

  // The connection held for one scope, counted for let_waiters_in.
  class Hold {
   public:
    explicit Hold(LockedConnection& owner) : owner_(owner) {
      owner_.waiting_.fetch_add(1);
      owner_.mutex_.lock();
      owner_.waiting_.fetch_sub(1);
      owner_.taken_.fetch_add(1);
    }
    ~Hold() { owner_.mutex_.unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    LockedConnection& owner_;
  };

  std::recursive_mutex mutex_;
  std::atomic<std::uint64_t> waiting_{0};
  std::atomic<std::uint64_t> taken_{0};
  Connection connection_;
};

}  // namespace qm::store
