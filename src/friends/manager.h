#pragma once
// Managed state of the friends panel: the command channel to the "friends" worker.
#include <memory>

#include "util/worker_channel.h"

namespace qm::friends {

using FriendsManagerShared = WorkerSharedState;

struct FriendsManager : WorkerChannel<Json> {};

inline std::shared_ptr<FriendsManager> friends_manager_new() { return worker_channel_new<FriendsManager>(); }

}  // namespace qm::friends
