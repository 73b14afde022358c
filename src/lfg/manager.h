#pragma once
// Managed state of the party finder: the command channel to the "lfg-ws" worker,
// whose receiving end waits here until the setup step takes it out once.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "util/channel.h"
#include "util/json.h"

namespace qm::lfg {

struct LfgManagerShared {
  std::mutex mutex;
  Json state = Json::object();
};

struct LfgManager {
  Sender<Json> commands;
  std::mutex receiver_mutex;
  std::optional<Receiver<Json>> receiver;
  std::shared_ptr<LfgManagerShared> shared = std::make_shared<LfgManagerShared>();
  std::atomic<bool> active{false};

  // The receiving end, once; nothing on later calls.
  std::optional<Receiver<Json>> take_receiver() {
    std::lock_guard lock(receiver_mutex);
    auto out = std::move(receiver);
    receiver.reset();
    return out;
  }
};

inline std::shared_ptr<LfgManager> lfg_manager_new() {
  auto manager = std::make_shared<LfgManager>();
  auto [sender, receiver] = channel<Json>();
  manager->commands = std::move(sender);
  manager->receiver.emplace(std::move(receiver));
  return manager;
}

}  // namespace qm::lfg
