#pragma once
// The "history" worker: serves the manager's channel until every sender is
// gone, harvesting on the poller's ticks. The clock drives every timing
// rule of the harvest, so a test runs them on a manual one.
#include "history/harvest_state.h"
#include "history/history_work.h"
#include "history/manager.h"
#include "util/channel.h"
#include "util/time.h"

namespace qm::history {

// What one message does to the worker's state; `Tick` may harvest.
void history_message_apply(const HistoryWork& work, HarvestState& state, const Clock& clock, HistoryMsg message);

void history_worker(HistoryWork work, Receiver<HistoryMsg> commands, const Clock& clock = system_clock());

}  // namespace qm::history
