#pragma once
// Managed state of Discord presence: the sending end of the channel served by the
// "discord-rpc" thread, which the constructor starts.
#include <atomic>
#include <memory>

#include "util/channel.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::discord {

struct DiscordManager {
  Sender<Json> commands;
  std::atomic<bool> connected{false};
  std::atomic<bool> enabled{false};
};

// Fails only when the worker thread cannot be started.
Result<std::shared_ptr<DiscordManager>> discord_manager_new();

}  // namespace qm::discord
