#pragma once
// Managed state of the friends panel: the command channel to the "friends"
// worker (its receiving end waits here until the setup step takes it), the
// last published snapshot, and `active`, the panel-open flag the session
// poller reads before it offers a game target.
#include <cstdint>
#include <memory>
#include <variant>

#include "friends/snapshot.h"
#include "util/worker_channel.h"

namespace qm::friends {

// The game the poller is attached to, outside a real match.
struct GameTarget {
  std::uint32_t pid = 0;
  std::uint32_t account_id = 0;  // the Steam account running the game
  // A process handle means nothing here: always 0, never used.
  std::uint64_t process_handle = 0;
  bool operator==(const GameTarget&) const = default;
};
struct SetActive {
  bool active = false;
  bool operator==(const SetActive&) const = default;
};
struct Refresh {
  bool operator==(const Refresh&) const = default;
};
struct TargetLost {
  bool operator==(const TargetLost&) const = default;
};

using FriendsCommand = std::variant<GameTarget, SetActive, Refresh, TargetLost>;

// What `friends_set_active` and the hide-to-tray path send.
inline FriendsCommand friends_set_active_message(bool active) { return SetActive{active}; }

// `commands` is the sending end, `shared` the shared snapshot.
struct FriendsManager : WorkerChannel<FriendsCommand, FriendsSharedSnapshot> {
  FriendsManager() : WorkerChannel("friends") {}
};

inline std::shared_ptr<FriendsManager> friends_manager_new() { return worker_channel_new<FriendsManager>(); }

// Marks the panel closed and tells the worker: the main window went to the
// tray.
void friends_main_window_hidden(FriendsManager& manager);

}  // namespace qm::friends
