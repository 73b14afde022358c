#include "store/batched_write.h"

namespace qm::store {
BatchedWrite::BatchedWrite(LockedConnection& store) : store_(store) {
  store_.with_connection([](Connection& db) { (void)db.exec("PRAGMA wal_autocheckpoint=0", {}, Prepare::Fresh); });
}

BatchedWrite::~BatchedWrite() {
  const std::filesystem::path file = store_.with_connection([](Connection& db) {
    (void)db.exec("PRAGMA wal_autocheckpoint=1000", {}, Prepare::Fresh);  // SQLite's own default
    return db.file_path();
  });
  if (file.empty()) return;
  // A passive checkpoint lets the shared connection read and write on
  // while it copies; what it cannot fold in now, a later commit does.
  if (auto own = Connection::open(file)) (void)own->query("PRAGMA wal_checkpoint(PASSIVE)", {}, Prepare::Fresh);
}

bool BatchedWrite::batch(const std::function<bool(Connection&)>& body) {
  return held([&](Connection& db) {
    if (!db.exec("BEGIN DEFERRED")) return false;
    if (!body(db) || !db.exec("COMMIT")) {
      (void)db.exec("ROLLBACK");  // fails only where SQLite already ended the transaction
      return false;
    }
    return true;
  });
}

}  // namespace qm::store
