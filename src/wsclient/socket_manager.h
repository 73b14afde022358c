#pragma once
// The managed half of a socket feature: the channel its commands travel on,
// the receiving end until the worker is started, the last published
// document, and the worker's thread.
#include <memory>
#include <optional>
#include <string>

#include "util/channel.h"
#include "util/locked.h"
#include "util/owned_threads.h"
#include "wsclient/ui_state.h"

namespace qm::ws {

template <typename Command, typename Document>
struct SocketManager {
  SocketManager(Document fresh_document, std::string owner)
      : ui_state(std::make_shared<UiState<Document>>(std::move(fresh_document))), threads(std::move(owner)) {
    auto [tx, rx] = channel<Command>();
    command_tx = std::move(tx);
    command_rx.put(std::move(rx));
  }

  Sender<Command> command_tx;
  std::shared_ptr<UiState<Document>> ui_state;
  Locked<std::optional<Receiver<Command>>> command_rx;

  // The receiving end, once; nothing on later calls.
  std::optional<Receiver<Command>> take_receiver() { return command_rx.take(); }

  // The worker's; whoever starts it there closes the channel at its stop.
  ThreadOwner threads;
};

}  // namespace qm::ws
