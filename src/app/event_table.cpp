#include "app/event_table.h"

#include <vector>

#include "app/window_commands.h"
#include "backend/auth/auth_state.h"
#include "c4/state.h"
#include "capture/audio/mic_level.h"
#include "capture/export/export_events.h"
#include "capture/store/capture_error_event.h"
#include "capture/store/clip_record.h"
#include "diag/vitals.h"
#include "friends/snapshot.h"
#include "history/progress.h"
#include "ingest/check.h"
#include "ingest/sync_state.h"
#include "lfg/state.h"
#include "matches/enrichment_events.h"
#include "matches/match_status.h"
#include "poller/live_steps.h"
#include "poller/match_end.h"
#include "poller/status_event.h"
#include "quests/quests.h"
#include "updater/status.h"

namespace qm::app {
namespace {

constexpr std::string_view kApplicationShell = "Application shell and start-up";
constexpr std::string_view kDiagnostics = "Diagnostics and logging";
constexpr std::string_view kBackendClient = "Backend client, sign-in and telemetry";
constexpr std::string_view kMatchTracker = "Match tracker and history";
constexpr std::string_view kSessionPoller = "Session poller";
constexpr std::string_view kMatchIngest = "Match ingest and enrichment";
constexpr std::string_view kCaptureEngine = "Capture engine";
constexpr std::string_view kClipTriggers = "Clip triggers, scoring and clip store";
constexpr std::string_view kClipExport = "Clip export";
constexpr std::string_view kPartyFinder = "Party finder and mini-game";
constexpr std::string_view kFriendsQuests = "Friends, quests, presence and ad surface";
constexpr std::string_view kDesktopIntegration = "Desktop integration";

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
      event_row(matches::kMatchStatusEvent, kMatchTracker),
      event_row(history::kHistoryProgressEvent, kMatchTracker),
      event_row(ingest::kHistorySyncEvent, kMatchIngest),
      event_row(ingest::kIngestCheckEvent, kMatchIngest),
      event_row(backend::kAuthStateEvent, kBackendClient),
      event_row(capture::kClipSavedEvent, kClipTriggers),
      event_row(capture::kCaptureErrorEvent, kClipTriggers),
      untyped_event("log", kClipTriggers),
      event_row(capture::kMicLevelEvent, kCaptureEngine),
      event_row(capture::kExportProgressEvent, kClipExport),
      event_row(capture::kExportDoneEvent, kClipExport),
      event_row(capture::kExportFailedEvent, kClipExport),
      event_row(lfg::kLfgEvent, kPartyFinder),
      event_row(c4::kC4Event, kPartyFinder),
      event_row(friends::kFriendsEvent, kFriendsQuests),
      event_row(quests::kQuestsEvent, kFriendsQuests),
      event_row(updater::kUpdateStatusEvent, kDesktopIntegration),
      event_row(kCloseGuardEvent, kApplicationShell),
      event_row(kClosePromptEvent, kApplicationShell),
      event_row(diag::kVitalsEvent, kDiagnostics),
  };
  return rows;
}

}  // namespace qm::app
