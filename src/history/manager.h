#pragma once
// Managed state of the in-game history harvest: the command channel to the "history" worker.
#include <memory>

#include "util/worker_channel.h"

namespace qm::history {

using HistoryManagerShared = WorkerSharedState;

struct HistoryManager : WorkerChannel<Json> {};

inline std::shared_ptr<HistoryManager> history_manager_new() { return worker_channel_new<HistoryManager>(); }

}  // namespace qm::history
