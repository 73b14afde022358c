/*
 * Declares six events in the command table under the session poller's owner; the last one is
 * defined by the matches code, the others by the poller's own headers.
 */
#include "poller/commands.h"

#include "commands/owners.h"
#include "commands/subsystem.h"
#include "matches/enriched_event.h"
#include "poller/live_steps.h"
#include "poller/match_ended_event.h"
#include "poller/status_event.h"
#include "reader/livedoc/live_records.h"

namespace qm::poller {

void register_poller_events(commands::CommandTable& table) {
  commands::Subsystem poller(table, commands::owners::kSessionPoller);
  poller.event(kStatusEvent);
  poller.event(kLiveEvent);
  poller.event(kLiveEventEvent);
  poller.event(kMatchEndedEvent);
  poller.event(kWalkReportEvent);
  poller.event(matches::kMatchMetadataCachedEvent);
}

}  // namespace qm::poller
