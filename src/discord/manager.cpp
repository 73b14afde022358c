#include "discord/manager.h"

#include "util/thread.h"

namespace qm::discord {

Result<std::shared_ptr<DiscordManager>> discord_manager_new() {
  auto manager = std::make_shared<DiscordManager>();
  auto [sender, receiver] = channel<Json>();
  manager->commands = std::move(sender);
  auto receiving = std::make_shared<Receiver<Json>>(std::move(receiver));
  // Until the worker lands, requests are taken and dropped so no sender waits.
  TRY(spawn_thread("discord-rpc", [receiving] {
    while (receiving->recv()) {
    }
  }));
  return manager;
}

}  // namespace qm::discord
