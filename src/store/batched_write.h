#pragma once
// A long write to a shared database, in batches: each batch is a
// transaction that holds the connection for its own few milliseconds, and
// whoever waits for the connection has it before the next batch. The
// write-ahead log is folded back into the file afterwards by a connection
// of the write's own, so that no batch pays for that (and its disk flush)
// while it holds the shared connection.
//
//   store::BatchedWrite write(store);
//   for (...) if (!write.batch([&](store::Connection& db) { ...; return true; })) break;
#include <functional>

#include "store/locked_connection.h"

namespace qm::store {

class BatchedWrite {
 public:
  explicit BatchedWrite(LockedConnection& store);
  ~BatchedWrite();
  BatchedWrite(const BatchedWrite&) = delete;
  BatchedWrite& operator=(const BatchedWrite&) = delete;

  // `body` inside BEGIN DEFERRED ... COMMIT; false when it or the commit
  // failed, and the batch was rolled back.
  bool batch(const std::function<bool(Connection&)>& body);

  // `body` with the connection held, outside a transaction (a read).
  template <typename F>
  auto held(F&& fn) -> std::invoke_result_t<F, Connection&> {
    struct Release {
      LockedConnection& store;
      ~Release() { store.let_waiters_in(); }
    } release{store_};
    return store_.with_connection(std::forward<F>(fn));
  }

 private:
  LockedConnection& store_;
};

}  // namespace qm::store
