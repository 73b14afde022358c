/*
 * Starts the thread that runs discord_worker and carries presence updates and status requests to
 * it over one channel. A status request brings its own reply channel, so callers on different
 * threads cannot receive each other's answers.
 */
#include "discord/manager.h"

namespace qm::discord {

Result<std::shared_ptr<DiscordManager>> discord_manager_new(const Clock& clock) {
  auto manager = std::make_shared<DiscordManager>();
  auto [sender, receiver] = channel<DiscordMsg>();
  manager->tx.put(std::move(sender));
  auto receiving = std::make_shared<Receiver<DiscordMsg>>(std::move(receiver));
  // Registered before the thread starts, so the worker does not run without a way for a stop to
  // end its channel.
  manager->threads.on_stop(receiving->closer());
  TRY(manager->threads.start("discord-rpc", [receiving, &clock] { discord_worker(std::move(*receiving), clock); }));
  return manager;
}

void discord_send(DiscordManager& manager, PresenceUpdate update) {
  Sender<DiscordMsg> tx = manager.tx.get();
  (void)tx.send(DiscordMsg{std::move(update)});
}

std::optional<DiscordStatus> discord_status_ask(DiscordManager& manager, std::chrono::milliseconds wait) {
  auto [reply, answer] = channel<DiscordStatus>();
  Sender<DiscordMsg> tx = manager.tx.get();
  if (!tx.send(DiscordMsg{StatusRequest{std::move(reply)}})) return DiscordStatus{};
  return answer.recv_for(wait);
}

DiscordStatus discord_status_query(DiscordManager& manager, std::chrono::milliseconds wait) {
  return discord_status_ask(manager, wait).value_or(DiscordStatus{});
}

void discord_apply(DiscordManager& manager, store::AppStore* store) {
  // A stored input is sent as a running game, so presence_reset has to forget it once the game is
  // gone.
  std::optional<PresenceInput> input = manager.last_input.get();
  discord_send(manager, input ? presence_update_build(store, *input, true)
                              : presence_update_build(store, PresenceInput{}, false));
}

}  // namespace qm::discord
