#pragma once
// What the poller hands to features built above it. The application fills
// these slots when it starts the poller; an empty slot does nothing, so the
// pass runs the same whether or not a feature is part of the program.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "reader/live/live_tick.h"
#include "util/json.h"

namespace qm::poller {

// Where the attached game is, as the reader holds it at the moment of asking.
struct GameIdentity {
  std::optional<std::uint32_t> pid;
  std::optional<std::uint64_t> client_base;
  std::optional<std::string> build_id;
  // Set by the pass: the player is outside a real match and no post-game
  // worker runs, so background scans of the game's memory may go ahead.
  bool idle = false;
};

// A hero of the build lab's catalog, as the live steps show it.
struct HeroCard {
  std::string name;
  Json images = Json::object();  // image key -> value (text for a usable image)
  std::string hideout_rich_presence;  // the hero's own presence line in the hideout
};

struct PollerHost {
  // True while at least one window holds the interface's bridge. Any thread.
  std::function<bool()> bridge_window_exists;
  // Shows the main window, building it when needed; must not wait for it.
  std::function<void()> window_show;

  // Presence: `tick` is the pass's live tick, null while no game runs.
  std::function<void(const reader::LiveTick* tick)> presence_update;
  // Forgets the last presence game state (the game went away).
  std::function<void()> presence_reset;
  // The party finder's in-game notice, once per successful tick.
  std::function<void(const reader::LiveTick& tick)> party_finder_notice;
  // The friends panel's game target, and its loss at a detach.
  std::function<void(const reader::LiveTick& tick, const GameIdentity& game)> friends_target;
  std::function<void()> friends_target_lost;
  // A hero of the build lab's catalog by id; none without a catalog or hero.
  std::function<std::optional<HeroCard>(std::int64_t hero_id)> hero_lookup;
  // The hotkey gate: (true, pid) after an attach, (false, 0) when no game runs.
  std::function<void(bool attached, std::uint32_t pid)> hotkey_gate;

  // Auto-capture, once per successful tick.
  std::function<void(const reader::LiveTick& tick)> auto_capture_tick;
  // The copy/paste watcher launch and the ingest-pause drain, in every pass
  // whose reader knows the game's pid and module (`game` holds both and the
  // pass's `idle`).
  std::function<void(const reader::LiveTick& tick, const GameIdentity& game)> paste_watch;
  // The enriched analysis of the running match, once per successful tick.
  std::function<void(const reader::LiveTick& tick)> enriched_fold;

  // At a detach: the pending enriched record written out, then an active
  // recording stopped.
  std::function<void()> enriched_flush;
  std::function<void()> capture_stop;
};

// Calls a slot when it is filled.
template <typename Slot, typename... Args>
void call_slot(const Slot& slot, Args&&... args) {
  if (slot) slot(std::forward<Args>(args)...);
}

// A query slot's answer, or `fallback` when the slot is empty.
template <typename Slot, typename T>
T call_or(const Slot& slot, T fallback) {
  return slot ? slot() : fallback;
}

}  // namespace qm::poller
