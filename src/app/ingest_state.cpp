#include "app/ingest_state.h"

#include <string_view>

#include "ingest/check.h"
#include "ingest/sync_state.h"
#include "matches/match_work_from_handle.h"

namespace qm::app {

std::shared_ptr<ingest::IngestShared> ingest_shared_new(const shell::AppHandle& app,
                                                        std::shared_ptr<const ingest::IngestHistoryView> history) {
  // Its senders send while the application lives: the ingest state is
  // managed by the application, and a handle held in it would keep the
  // application's host, and with it the state, from ever ending.
  const std::weak_ptr<shell::AppHost> host = app.host();
  matches::MatchWork work = matches::match_work(app);
  work.status = shell::EventSender(host, matches::kMatchStatusEvent);
  work.enriched = shell::EventSender(host, matches::kMatchEnrichedEvent);
  return std::make_shared<ingest::IngestShared>(ingest::IngestWork{
      .matches = std::move(work),
      .sync_event = shell::EventSender(host, ingest::kHistorySyncEvent),
      .check_event = shell::EventSender(host, ingest::kIngestCheckEvent),
      .history = std::move(history),
  });
}

}  // namespace qm::app
