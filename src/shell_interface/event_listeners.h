#pragma once
// The application's own listeners of its events. Every event the handle
// sends is handed to the windows first and then to the listeners registered
// for its name, which run on the emitting thread before emit returns: a
// worker that sends an event has told its in-process listeners by the time
// it goes on, whether or not a main loop runs. Events travel as text; the
// payload is read back into a tree only when a listener of that name is
// there to take it.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace qm::shell {

using EventListener = std::function<void(const Json& payload)>;
using ListenerId = std::uint64_t;

class EventListeners {
 public:
  // Registers `listener` for the event `name`; the id removes it again.
  ListenerId listen(std::string name, EventListener listener);
  // A listener removed while it runs finishes that call.
  void unlisten(ListenerId id);

  // Calls every listener of `name` in the order they were registered with
  // the payload `text` reads as. The list is copied first, so a listener may
  // listen, unlisten or emit.
  void notify(std::string_view name, std::string_view text) const;

 private:
  struct Entry {
    ListenerId id;
    std::string name;
    std::shared_ptr<EventListener> listener;
  };

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  ListenerId next_id_ = 1;
};

}  // namespace qm::shell
