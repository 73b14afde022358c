#pragma once
// Hero trades in the lobby of a ranked or placement match. The tracker
// remembers the first hero it saw each player hold; at the first
// "GameInProgress" pass every player holding another hero has swapped, and
// the swaps wait in the setting "hero_swaps_pending" for the match's end.
// While the lobby lasts the live state shows the first picks, so the
// interface does not flicker through the trades.
#include <cstdint>
#include <map>
#include <string>

#include "reader/roster/live_snapshot.h"
#include "reader/roster/shared_snapshot.h"
#include "matches/pending_take.h"
#include "util/json.h"
#include "util/locked.h"
#include "util/time.h"

namespace qm::store {
class AppStore;
}

namespace qm::hero_swaps {

using matches::kHeroSwapsPendingKey;
using matches::kHeroSwapsTarget;

// The program's one tracker is managed state: the poller steps it and the
// live command lays its first picks over the roster.
struct HeroSwapLobby {
  bool watching = false;
  std::map<std::string, std::int32_t> picks;  // Steam id text -> first hero seen
};

struct HeroSwapTracker {
  // Held by the poller for its whole step and by the live command while it
  // applies the overlay.
  Locked<HeroSwapLobby> lobby;
};

// A tracked match mode ("ranked", "newplayerplacement", ASCII case ignored)
// in one of the lobby phases.
bool watched_lobby_state(const reader::LiveSnapshot& snapshot);

// One poller pass: follows the lobby, writes the pending record at the
// start into `store` (nowhere without one), then sets every player's
// `display_hero_id`. Takes the lock.
void hero_swaps_step(HeroSwapTracker& tracker, store::AppStore* store, const Clock& clock,
                     reader::LiveSnapshot& snapshot);
// The same over the tick's shared document: the display heroes go into the
// caller's own copy, made only when one of them differs from what the
// reader wrote.
void hero_swaps_step(HeroSwapTracker& tracker, store::AppStore* store, const Clock& clock,
                     reader::SharedSnapshot& snapshot);

// Sets every player's `display_hero_id`: the first pick while a watched
// lobby lasts (0 for a player without one), the player's own hero
// otherwise. `lobby` is the tracker's, under its lock.
void display_hero_ids_apply(const HeroSwapLobby& lobby, reader::LiveSnapshot& snapshot);

// The same under the tracker's lock; for readers of the live state outside
// the poller, which must not hold the reader's lock.
void display_hero_ids_overlay(HeroSwapTracker& tracker, reader::LiveSnapshot& snapshot);

// The game went away: the lobby is forgotten; the setting stays.
void hero_swaps_reset(HeroSwapTracker& tracker);

// The pending record as it is stored: {"matchId", "at", "swaps"}.
Json hero_swaps_record(const reader::LiveSnapshot& snapshot, const HeroSwapLobby& lobby, std::uint64_t at_ms);

}  // namespace qm::hero_swaps
