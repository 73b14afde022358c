#pragma once
// Keeps the events the application sends under the given names, through
// the application's own listeners: they run on the emitting thread, so the
// events are here by the time the call that sent them returns.
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "shell_interface/app_handle.h"

namespace qm::test {

class EventRecorder {
 public:
  struct Event {
    std::string name;
    Json payload;
  };

  EventRecorder(shell::AppHandle app, std::initializer_list<std::string> names) : app_(std::move(app)) {
    for (const std::string& name : names)
      ids_.push_back(app_.listen(name, [this, name](const Json& payload) {
        std::lock_guard lock(mutex_);
        events_.push_back({name, payload});
      }));
  }
  ~EventRecorder() {
    for (shell::ListenerId id : ids_) app_.unlisten(id);
  }
  EventRecorder(const EventRecorder&) = delete;
  EventRecorder& operator=(const EventRecorder&) = delete;

  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<Json> payloads() const {
    std::vector<Json> out;
    for (const Event& event : events()) out.push_back(event.payload);
    return out;
  }

 private:
  shell::AppHandle app_;
  std::vector<shell::ListenerId> ids_;
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

}  // namespace qm::test
