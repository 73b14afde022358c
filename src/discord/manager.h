#pragma once
// Managed state of Discord presence: the sending end of the "discord-rpc"
// worker's channel, the session poller's last presence input and the party
// size it carries from the hideout into the match. Each behind its own
// lock, held only for a copy; nothing is sent or awaited under one.
#include <chrono>
#include <memory>
#include <optional>

#include "discord/presence.h"
#include "discord/worker.h"
#include "util/channel.h"
#include "util/locked.h"
#include "util/owned_threads.h"
#include "util/result.h"
#include "util/time.h"

namespace qm::discord {

// How long discord_status waits for the worker, which may be in the middle
// of a connection attempt.
inline constexpr std::chrono::milliseconds kStatusWait{500};

struct DiscordManager {
  Locked<std::optional<PresenceInput>> last_input;
  Locked<Sender<DiscordMsg>> tx;
  Locked<std::uint32_t> party_size{1u};
  // "discord-rpc". Its stop ends the worker's channel, and with it the
  // worker.
  ThreadOwner threads{"discord"};
};

// Starts "discord-rpc"; fails only when the thread cannot be started.
Result<std::shared_ptr<DiscordManager>> discord_manager_new(const Clock& clock = system_clock());

// Clones the sender under its lock and sends after; a failed send is dropped.
void discord_send(DiscordManager& manager, PresenceUpdate update);

// The worker's connected and enabled flags, both false when it does not
// answer within `wait`.
DiscordStatus discord_status_query(DiscordManager& manager, std::chrono::milliseconds wait = kStatusWait);
// The worker's answer within `wait`; none while it is busy for longer (in
// a connection attempt). A worker that has ended answers both false.
std::optional<DiscordStatus> discord_status_ask(DiscordManager& manager, std::chrono::milliseconds wait = kStatusWait);

// Rebuilds the update from the poller's last input (or the empty one with no
// game) with the current preferences and account, and sends it.
void discord_apply(DiscordManager& manager, store::AppStore* store);

}  // namespace qm::discord
