/*
 * Keeps the listeners in one list under a mutex and calls the matching ones after releasing it.
 * The mutex is not recursive, so a listener that registers, removes or emits would deadlock if it
 * were still held.
 */
#include "shell_interface/event_listeners.h"

#include <algorithm>

namespace qm::shell {

ListenerId EventListeners::listen(std::string name, EventListener listener) {
  std::lock_guard lock(mutex_);
  ListenerId id = next_id_++;
  entries_.push_back({id, std::move(name), std::make_shared<EventListener>(std::move(listener))});
  return id;
}

void EventListeners::unlisten(ListenerId id) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [id](const Entry& entry) { return entry.id == id; });
}

void EventListeners::notify(std::string_view name, std::string_view text) const {
  // Shared ownership keeps each function alive for this round, even when an earlier listener
  // removes it.
  std::vector<std::shared_ptr<EventListener>> matching;
  {
    std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_)
      if (entry.name == name) matching.push_back(entry.listener);
  }
  if (matching.empty()) return;
  // Every text an event is sent with was written by the program itself.
  const Json payload = json_parse(text).value_or(Json());
  for (const auto& listener : matching) (*listener)(payload);
}

}  // namespace qm::shell
