#include "app/event_table.h"

#include <vector>

#include "capture/store/capture_error_event.h"
#include "capture/store/clip_record.h"
#include "commands/owners.h"
#include "history/progress.h"
#include "matches/enrichment_events.h"
#include "poller/live_steps.h"
#include "poller/match_end.h"
#include "poller/status_event.h"

namespace qm::app {
namespace {

using namespace commands::owners;

using commands::event_row;
using commands::untyped_event;

}  // namespace

// A sender that declares its payload record names its declaration here
// (event_row); the others are listed by name until they do.
std::span<const commands::EventRow> event_rows() {
  static const std::vector<commands::EventRow> rows = {
      event_row(poller::kStatusEvent, kSessionPoller),
      // Written by its column table straight to text (reader/livedoc).
      {poller::kLiveEvent, kSessionPoller, &poller::live_document_record()},
      event_row(poller::kLiveEventEvent, kSessionPoller),
      event_row(poller::kMatchEndedEvent, kSessionPoller),
      {poller::kWalkReportEvent, kSessionPoller, &poller::walk_report_record()},
      event_row(matches::kMatchMetadataCachedEvent, kSessionPoller),
      event_row(matches::kMatchEnrichedEvent, kSessionPoller),
      event_row(history::kHistoryProgressEvent, kMatchTracker),
      event_row(capture::kClipSavedEvent, kClipTriggers),
      event_row(capture::kCaptureErrorEvent, kClipTriggers),
      untyped_event("log", kClipTriggers),
  };
  return rows;
}

}  // namespace qm::app
