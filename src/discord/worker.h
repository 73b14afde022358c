#pragma once
// The "discord-rpc" worker: it owns the connection to the local Discord
// client, turns each presence update into an activity, sends it only when
// it changed, clears it when presence is off (or the game is gone and the
// player asked for presence in game only), and connects lazily, at most
// once every 15 seconds.
#include <chrono>
#include <cstdint>
#include <optional>
#include <variant>

#include "discord/activity.h"
#include "discord/presence.h"
#include "platform/discord_ipc.h"
#include "util/channel.h"
#include "util/time.h"

namespace qm::discord {

inline constexpr std::chrono::seconds kConnectInterval{15};
// How long the whole handshake may take, however slowly its answer
// trickles in; any write is bounded by it too. After it the connection is
// closed and tried again after kConnectInterval.
inline constexpr std::chrono::milliseconds kHandshakeTimeout{3000};

struct DiscordStatus {
  bool connected = false;
  bool enabled = false;
};

struct StatusRequest {
  Sender<DiscordStatus> reply;
};

using DiscordMsg = std::variant<PresenceUpdate, StatusRequest>;

struct DiscordWorkerState {
  std::optional<std::int64_t> match_start;
  bool start_from_clock = false;
  std::optional<platform::DiscordIpcConnection> client;
  std::optional<PresenceActivity> last_activity;
  std::optional<MonoTime> last_connect_attempt;
  bool enabled = false;
};

// Serves messages one at a time until every sender is gone.
void discord_worker(Receiver<DiscordMsg> messages, const Clock& clock);

// Everything the worker does for one update.
void discord_set_activity(DiscordWorkerState& state, const PresenceUpdate& update, const Clock& clock);

// True when a connection exists afterwards; tries at most once per 15 s.
bool discord_connect(DiscordWorkerState& state, const Clock& clock);

// The elapsed-time start for this update's phase (kept or recomputed).
void match_start_update(DiscordWorkerState& state, const PresenceInput& input, const Clock& clock);

}  // namespace qm::discord
