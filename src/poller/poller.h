#pragma once
// The session poller's threads, as the start-up starts them. The game
// reader they follow is not built yet, so a pass has no game to attach to;
// the loop keeps its cadence so the engine thread is there from the start.
#include <memory>

#include "handle/app_handle.h"
#include "reader/core/game_reader.h"

namespace qm::poller {

// The "poller" engine thread's entry: runs `poller_loop`.
void engine_thread_main(shell::AppHandle app, std::shared_ptr<reader::GameReader> reader);

// Endless; never returns.
[[noreturn]] void poller_loop(shell::AppHandle app, std::shared_ptr<reader::GameReader> reader);

// The "match-discovery" watcher of the game's own match history.
void in_game_history_watch(shell::AppHandle app, std::shared_ptr<reader::GameReader> reader);

}  // namespace qm::poller
