#pragma once
// The session poller's presence duties: an update from every successful
// live tick, an update with no game on every pass while none is attached,
// and the reset when a failed tick detaches the reader.
#include <cstdint>
#include <optional>
#include <string>

#include "discord/manager.h"
#include "reader/roster/live_snapshot.h"
#include "util/json.h"

namespace qm::discord {

// The local player's hero as the build lab's catalog knows it.
struct PresenceHero {
  Json images = Json::object();
  std::string hideout_rich_presence;
};

// The humans in the player's party: counted in the hideout (in progress with
// no real game mode), back to 1 outside any match, else carried unchanged.
std::uint32_t party_size_next(const reader::LiveSnapshot& snapshot, std::uint32_t party_size);

// The game half of the update, with `party_size` already brought up to date.
PresenceInput presence_input_from_snapshot(const reader::LiveSnapshot& snapshot,
                                           const std::optional<PresenceHero>& hero, std::uint32_t party_size);

// The local player, the first player marked local; null when none is.
const reader::LivePlayer* local_player(const reader::LiveSnapshot& snapshot);

// Duty after a successful tick: stores the input as the last one and sends
// the update with the game running, built with the preferences of `store`
// (the defaults without one).
void presence_on_tick(store::AppStore* store, DiscordManager& manager, const reader::LiveSnapshot& snapshot,
                      const std::optional<PresenceHero>& hero);

// Duty while no game is attached: the empty input, the game not running.
void presence_on_no_game(store::AppStore* store, DiscordManager& manager);

// At a detach: forgets the last input and the party before the next update.
void presence_reset(DiscordManager& manager);

}  // namespace qm::discord
