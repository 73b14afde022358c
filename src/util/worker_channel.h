#pragma once
// The managed half of a worker's command channel: commands send on it from
// any thread, and the receiving end waits here until the setup step hands it
// to the worker thread, once, which the manager owns.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "util/channel.h"
#include "util/json.h"
#include "util/locked.h"
#include "util/owned_threads.h"

namespace qm {

// State a worker shares with the commands that read it.
struct WorkerSharedState {
  Locked<Json> state{Json::object()};
};

template <typename Message, typename Shared = WorkerSharedState>
struct WorkerChannel {
  explicit WorkerChannel(std::string owner) : threads(std::move(owner)) {}

  Sender<Message> commands;
  Locked<std::optional<Receiver<Message>>> receiver;
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  std::atomic<bool> active{false};

  // The receiving end, once; nothing on later calls.
  std::optional<Receiver<Message>> take_receiver() { return receiver.take(); }

  // The worker's (and whatever else the manager runs); whoever starts the
  // worker there closes the channel at its stop.
  ThreadOwner threads;
};

// A manager type derived from WorkerChannel, with its channel opened.
template <typename Manager>
std::shared_ptr<Manager> worker_channel_new() {
  auto manager = std::make_shared<Manager>();
  auto [sender, receiver] = channel<typename decltype(manager->commands)::value_type>();
  manager->commands = std::move(sender);
  manager->receiver.put(std::move(receiver));
  return manager;
}

}  // namespace qm
