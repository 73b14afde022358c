#pragma once
// The session poller's threads, as the start-up starts them: the "poller"
// engine that follows the running game pass by pass, and the
// "match-discovery" watcher of the game's own match history.
#include <memory>

#include "shell_interface/app_handle.h"
#include "poller/poller_context.h"
#include "reader/core/game_reader.h"

namespace qm::poller {

// The "poller" engine thread's entry: runs `poller_loop`.
void engine_thread_main(PollerContext context);

// Lowers the thread's priority, registers the heartbeat, then passes and
// sleeps until its owner asks it to stop (or an exception ends it).
void poller_loop(PollerContext context);

// The "match-discovery" watcher of the game's own match history, with the
// real operations; it returns once its owner asks it to stop.
void in_game_history_watch(shell::AppHandle app, std::shared_ptr<reader::GameReader> reader);

}  // namespace qm::poller
