#pragma once
// What the session poller offers the interface: no command, only the
// events of its passes (the reader's status, the live document with its
// events and the walk census, a match's end) and its post-game worker's
// `match_metadata_cached`.
#include "commands/dispatcher.h"

namespace qm::poller {

void register_poller_events(commands::CommandTable& table);

}  // namespace qm::poller
