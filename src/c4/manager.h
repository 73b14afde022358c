#pragma once
// Managed state of the board game: the command channel to the "c4-ws" worker.
#include <memory>

#include "util/worker_channel.h"

namespace qm::c4 {

using C4ManagerShared = WorkerSharedState;

struct C4Manager : WorkerChannel<Json> {};

inline std::shared_ptr<C4Manager> c4_manager_new() { return worker_channel_new<C4Manager>(); }

}  // namespace qm::c4
