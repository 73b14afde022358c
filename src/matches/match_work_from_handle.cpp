/*
 * Gathers the work's parts from the application handle, with a process-wide tracking state to fall
 * back on when the handle has none.
 */
#include "matches/match_work_from_handle.h"

#include "reader/core/reader_scans.h"
#include "reader/reader.h"

namespace qm::matches {

MatchWork match_work(const shell::AppHandle& app) {
  std::shared_ptr<MatchTracking> tracking = app.state<MatchTracking>();
  if (!tracking) {
    // Made on first need, then shared by every later call that finds no state.
    static MatchTracking* process = new MatchTracking();
    // Shares no ownership: the process's own state is never destroyed.
    tracking = std::shared_ptr<MatchTracking>(std::shared_ptr<void>(), process);
  }
  return MatchWork{app.state<store::AppStore>(), std::move(tracking),
                   reader::scan_memory_now(app.state<reader::GameReader>()),
                   shell::EventSender(app, kMatchStatusEvent), shell::EventSender(app, kMatchEnrichedEvent)};
}

}  // namespace qm::matches
