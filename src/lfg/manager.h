#pragma once
// Managed state of the party finder: the command channel to the "lfg-ws" worker.
#include <memory>

#include "util/worker_channel.h"

namespace qm::lfg {

using LfgManagerShared = WorkerSharedState;

struct LfgManager : WorkerChannel<Json> {};

inline std::shared_ptr<LfgManager> lfg_manager_new() { return worker_channel_new<LfgManager>(); }

}  // namespace qm::lfg
