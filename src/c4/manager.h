#pragma once
// Managed state of the board game: the channel to the "c4-ws" worker, the
// receiving end until the worker starts, and the last `c4` document (the
// reply of `c4_get_state`). The game state itself belongs to the worker.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "c4/state.h"
#include "shell_interface/app_handle.h"
#include "wsclient/socket_manager.h"
#include "wsclient/socket_worker.h"

namespace qm::c4 {

using SetActive = ws::SetActive;

struct Create {
  std::string display_name;
  std::int64_t hero_id = 0;
  std::int64_t preferred_player = 0;
  bool persistent = false;
  friend bool operator==(const Create&, const Create&) = default;
};
struct Join {
  std::string code;
  std::string display_name;
  std::int64_t hero_id = 0;
  friend bool operator==(const Join&, const Join&) = default;
};
struct MakeMove {
  std::int64_t column = 0;
  friend bool operator==(const MakeMove&, const MakeMove&) = default;
};
struct UpdateHero {
  std::int64_t hero_id = 0;
  friend bool operator==(const UpdateHero&, const UpdateHero&) = default;
};
struct RequestSwap {
  friend bool operator==(const RequestSwap&, const RequestSwap&) = default;
};
struct Rematch {
  friend bool operator==(const Rematch&, const Rematch&) = default;
};
struct Leave {
  friend bool operator==(const Leave&, const Leave&) = default;
};
struct QueueRanked {
  std::string display_name;
  std::int64_t hero_id = 0;
  friend bool operator==(const QueueRanked&, const QueueRanked&) = default;
};
struct CancelQueue {
  friend bool operator==(const CancelQueue&, const CancelQueue&) = default;
};
struct ClearRankedResult {
  friend bool operator==(const ClearRankedResult&, const ClearRankedResult&) = default;
};
struct RefreshActiveGames {
  friend bool operator==(const RefreshActiveGames&, const RefreshActiveGames&) = default;
};
struct Rejoin {
  std::string code;
  friend bool operator==(const Rejoin&, const Rejoin&) = default;
};
struct Abandon {
  std::string code;
  friend bool operator==(const Abandon&, const Abandon&) = default;
};

using C4Command = std::variant<SetActive, Create, Join, MakeMove, UpdateHero, RequestSwap, Rematch, Leave, QueueRanked,
                               CancelQueue, ClearRankedResult, RefreshActiveGames, Rejoin, Abandon>;

// What `c4_set_active` and the hide-to-tray path send.
inline C4Command c4_set_active_message(bool active) { return SetActive{active}; }

struct C4Manager : ws::SocketManager<C4Command, C4Document> {
  // The first document is that of a fresh state seen by nobody in
  // particular (an empty browser session id).
  C4Manager();
};

std::shared_ptr<C4Manager> c4_manager_new();

// Tells the worker its board is gone: the main window went to the tray.
void c4_main_window_hidden(C4Manager& manager);

}  // namespace qm::c4
