#pragma once
// The ingest's shared state as the start-up makes it, with what the ingest
// works with: the application's work on matches, the page's two events and
// the harvest as the page reads it (none: no history manager).
#include <memory>

#include "ingest/history_view.h"
#include "ingest/ingest_shared.h"
#include "shell_interface/app_handle.h"

namespace qm::app {

std::shared_ptr<ingest::IngestShared> ingest_shared_new(const shell::AppHandle& app,
                                                        std::shared_ptr<const ingest::IngestHistoryView> history);

}  // namespace qm::app
