#pragma once
// The capture manager's clip index, opened off the main thread. clips.db may
// be busy at start-up (another copy of the program, a backup tool holding
// it): SQLite then retries each statement for up to five seconds, and the
// window must not wait for that. The slot is handed out at once; whoever
// reaches the index through it waits until the opening has ended (the
// capture commands and workers run on pool or worker threads). The opening
// ends with the file, a rebuilt file or an index in memory (clip_store_open).
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "capture/store/clip_store.h"
#include "util/owned_threads.h"

namespace qm::capture {

class ClipStoreSlot {
 public:
  ClipStoreSlot() = default;
  // A store that is there at once (tests, and a store opened elsewhere).
  ClipStoreSlot& operator=(std::shared_ptr<ClipStore> store);

  // Opens with `open` on a thread of its own ("clips-open"); false when the
  // thread cannot start (logged; the store is then opened here, on the
  // caller's).
  bool open_in_background(std::function<std::shared_ptr<ClipStore>()> open);

  // The store, once the opening has ended; null when there is none.
  std::shared_ptr<ClipStore> shared() const;
  ClipStore* get() const { return shared().get(); }
  ClipStore& operator*() const { return *shared(); }
  ClipStore* operator->() const { return get(); }
  explicit operator bool() const { return shared() != nullptr; }
  // True once the opening has ended (never waits).
  bool ready() const;

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable opened;
    bool pending = false;
    std::shared_ptr<ClipStore> store;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  ThreadOwner threads_{"clip-store"};
};

}  // namespace qm::capture
