#pragma once
// Managed state of the in-game history harvest: the command channel to the "history" worker,
// whose receiving end waits here until the setup step takes it out once.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "util/channel.h"
#include "util/json.h"

namespace qm::history {

struct HistoryManagerShared {
  std::mutex mutex;
  Json state = Json::object();
};

struct HistoryManager {
  Sender<Json> commands;
  std::mutex receiver_mutex;
  std::optional<Receiver<Json>> receiver;
  std::shared_ptr<HistoryManagerShared> shared = std::make_shared<HistoryManagerShared>();
  std::atomic<bool> active{false};

  // The receiving end, once; nothing on later calls.
  std::optional<Receiver<Json>> take_receiver() {
    std::lock_guard lock(receiver_mutex);
    auto out = std::move(receiver);
    receiver.reset();
    return out;
  }
};

inline std::shared_ptr<HistoryManager> history_manager_new() {
  auto manager = std::make_shared<HistoryManager>();
  auto [sender, receiver] = channel<Json>();
  manager->commands = std::move(sender);
  manager->receiver.emplace(std::move(receiver));
  return manager;
}

}  // namespace qm::history
