/*
 * Builds the ingestion page's view as a set of closures that read the harvest when called, not
 * when the view is made. Progress and completeness come from the store passed in; the other three
 * ask the history manager, which the view keeps alive.
 */
#include "app/ingest_history_view.h"

#include "history/progress.h"

namespace qm::app {
namespace {

history::HarvestMode harvest_mode_of(ingest::HistoryMode mode) {
  switch (mode) {
    case ingest::HistoryMode::Backfill: return history::HarvestMode::Backfill;
    case ingest::HistoryMode::Assisted: return history::HarvestMode::Assisted;
    case ingest::HistoryMode::Dormant: return history::HarvestMode::Dormant;
  }
  // Reached only by a value outside the enumerators.
  return history::HarvestMode::Backfill;
}

}  // namespace

// The manager must not be null: the closures dereference it unchecked.
std::shared_ptr<ingest::IngestHistoryView> ingest_history_view_new(std::shared_ptr<history::HistoryManager> manager) {
  auto view = std::make_shared<ingest::IngestHistoryView>();
  view->progress = [](store::AppStore& store, ingest::AccountId account, ingest::HistoryMode mode, bool awaiting) {
    return history::history_progress_compute(store, account, harvest_mode_of(mode), awaiting);
  };
  view->complete = [](store::AppStore& store, ingest::AccountId account) {
    return history::history_complete_get(store, account);
  };
  view->page_open = [manager] { return manager->page_open.load(); };
  view->awaiting_evidence = [manager] { return manager->awaiting_evidence.load(); };
  view->canon = [manager]() -> std::optional<ingest::CanonList> {
    // No rows gives nullopt, which a caller can tell from a list without ids.
    auto rows = manager->row_ids();
    if (!rows) return std::nullopt;
    return ingest::CanonList{rows->account_id, std::move(rows->match_ids)};
  };
  return view;
}

}  // namespace qm::app
