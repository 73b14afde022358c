#pragma once
// The session poller's work, as the start-up starts it: the "poller"
// engine thread that follows the running game pass by pass, and the
// "match-discovery" task that watches the game's own match history.
#include <memory>

#include "reader/reader.h"
#include "shell_interface/app_handle.h"
#include "poller/poller_context.h"
#include "util/repeating_task.h"

namespace qm::poller {

// The "poller" engine thread's entry: runs `poller_loop`.
void engine_thread_main(PollerContext context);

// Lowers the thread's priority, registers the heartbeat, then passes and
// sleeps until its owner asks it to stop (or an exception ends it).
void poller_loop(PollerContext context);

// The "match-discovery" watcher of the game's own match history, with the
// real operations, as its owner's repeating task. A tick reads the game and
// the record store, so it runs on the blocking pool.
RepeatingTask in_game_history_watch_task(shell::AppHandle app, std::shared_ptr<reader::GameReader> reader);

}  // namespace qm::poller
