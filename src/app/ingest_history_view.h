#pragma once
// The ingestion page's view of the in-game history harvest, read from the
// history manager and the harvest's settings.
#include <memory>

#include "history/manager.h"
#include "ingest/history_view.h"

namespace qm::app {

std::shared_ptr<ingest::IngestHistoryView> ingest_history_view_new(std::shared_ptr<history::HistoryManager> manager);

}  // namespace qm::app
