#pragma once
// The interface's sixteen match_history_ commands over the stored records.
// They only read and write match_history: no event, no log line, no thread.
// Each runs on the worker pool, so the main thread never waits on the
// store while a worker's long transaction holds it. Declared beside them:
// the events of the work on matches (`match_status`, `match_enriched`) and
// of the in-game history harvest (`history_progress`).
#include "commands/dispatcher.h"

namespace qm::matches {

void register_match_history_commands(commands::CommandTable& table);

}  // namespace qm::matches
