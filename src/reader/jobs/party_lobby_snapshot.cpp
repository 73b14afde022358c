/*
 * Keeps one document behind a mutex and hands out copies, so a reader never holds the lock while
 * using it.
 */
#include "reader/jobs/party_lobby_snapshot.h"

#include <mutex>

namespace qm::reader {
namespace {

struct Snapshot {
  std::mutex mutex;
  Json document;
};

// Created at first use and deliberately not deleted, so it still exists while other static objects
// are destroyed at exit.
Snapshot& snapshot() {
  static Snapshot* instance = new Snapshot;
  return *instance;
}

}  // namespace

Json party_lobby_snapshot_get() {
  std::lock_guard lock(snapshot().mutex);
  return snapshot().document;
}

void party_lobby_snapshot_put(Json document) {
  std::lock_guard lock(snapshot().mutex);
  snapshot().document = std::move(document);
}

void party_lobby_snapshot_clear() { party_lobby_snapshot_put(nullptr); }

}  // namespace qm::reader
