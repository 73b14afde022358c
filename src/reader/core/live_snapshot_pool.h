#pragma once
// The documents the live tick builds in, kept from tick to tick: a tick
// writes its document over one an earlier tick made, whose players and
// modifier lists keep the room of their texts, so that a match whose
// document changes little from one tick to the next costs few
// allocations. A document that another still holds (the one the last tick
// kept, the one published, a copy a command took) is never written over.
#include <array>
#include <atomic>
#include <memory>

#include "reader/roster/live_snapshot.h"

namespace qm::reader {

class LiveSnapshotPool {
 public:
  // A document no one else holds, made anew when every one is held.
  std::shared_ptr<LiveSnapshot> take() {
    for (std::shared_ptr<LiveSnapshot>& document : documents_) {
      if (!document || document.use_count() != 1) continue;
      // The last holder let go on another thread: its reads come before
      // the writes of this tick.
      std::atomic_thread_fence(std::memory_order_acquire);
      return document;
    }
    std::shared_ptr<LiveSnapshot>& slot = documents_[next_++ % documents_.size()];
    slot = std::make_shared<LiveSnapshot>();
    return slot;
  }

 private:
  // The one the last tick kept, the one published before it, and one to
  // write: three hold what a tick needs while nothing else keeps a copy.
  std::array<std::shared_ptr<LiveSnapshot>, 3> documents_;
  std::size_t next_ = 0;
};

}  // namespace qm::reader
