#include "app/ingest_state.h"

#include <string_view>

#include "ingest/check.h"
#include "ingest/sync_state.h"
#include "matches/match_work_from_handle.h"

namespace qm::app {
namespace {

// Sends as the handle does while the application lives. The ingest state is
// managed by the application, and a handle held in it would keep the
// application's host, and with it the state, from ever ending.
std::function<void(std::string_view, std::string_view)> while_alive(const shell::AppHandle& app) {
  return [host = std::weak_ptr<shell::AppHost>(app.host())](std::string_view event, std::string_view text) {
    if (auto alive = host.lock()) shell::AppHandle(alive).emit_text(event, text);
  };
}

}  // namespace

std::shared_ptr<ingest::IngestShared> ingest_shared_new(const shell::AppHandle& app,
                                                        std::shared_ptr<const ingest::IngestHistoryView> history) {
  matches::MatchWork work = matches::match_work(app);
  work.status = shell::EventSender<matches::MatchStatusChange>(while_alive(app), matches::kMatchStatusEvent);
  work.enriched = shell::EventSender<matches::MatchEnriched>(while_alive(app), matches::kMatchEnrichedEvent);
  return std::make_shared<ingest::IngestShared>(ingest::IngestWork{
      .matches = std::move(work),
      .sync_event = shell::EventSender<ingest::IngestSyncStatus>(while_alive(app), ingest::kHistorySyncEvent),
      .check_event = shell::EventSender<ingest::IngestCheckStatus>(while_alive(app), ingest::kIngestCheckEvent),
      .history = std::move(history),
  });
}

}  // namespace qm::app
