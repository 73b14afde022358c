#pragma once
// The reader's own commands: its status and a fresh attach, the live
// snapshot, a walk on demand, the schema lists, the live views of one
// player, the objectives, creeps and minimap, the detail switch, the match
// ids and the party and lobby details. Every one that takes the reader's
// lock runs off the main thread; a game that is not there is an ordinary
// reply, never a rejection, except for `reconnect` and `walk_now`.
#include <cstdint>
#include <functional>

#include "commands/dispatcher.h"
#include "reader/roster/live_snapshot.h"

namespace qm::reader {

// What the commands hand to features built above the reader; the
// application fills the slots, and an empty slot does nothing.
struct ReaderCommandHost {
  // After every reconnect, whether it attached or not, with the reader's
  // lock still held: whether the reader now has a game process, and its id.
  std::function<void(const shell::AppHandle& app, bool attached, std::uint32_t pid)> hotkey_gate;
  // The heroes the live state shows, laid over a copy of the roster. Called
  // without the reader's lock.
  std::function<void(const shell::AppHandle& app, LiveSnapshot& snapshot)> live_overlay;
};

void register_reader_commands(commands::CommandTable& table, ReaderCommandHost host);

}  // namespace qm::reader
