#pragma once
// Managed state of the party finder: the channel to the "lfg-ws" worker, the
// receiving end until the worker starts, the last `lfg` document (the reply
// of `lfg_get_state`), and the in-match flag the session poller last
// reported. The party finder's state itself belongs to the worker.
#include <memory>
#include <optional>
#include <variant>

#include "lfg/state.h"
#include "shell_interface/app_handle.h"
#include "util/json.h"
#include "util/locked.h"
#include "wsclient/socket_manager.h"
#include "wsclient/socket_worker.h"

namespace qm::lfg {

using SetActive = ws::SetActive;

// One ready message for the service, sent only while connected.
struct Send {
  Json message;
  friend bool operator==(const Send&, const Send&) = default;
};

// The session poller's in-match flag.
struct SetInGame {
  bool in_game = false;
  friend bool operator==(const SetInGame&, const SetInGame&) = default;
};

using LfgCommand = std::variant<SetActive, Send, SetInGame>;

// What `lfg_set_active` and the hide-to-tray path send.
inline LfgCommand lfg_set_active_message(bool active) { return SetActive{active}; }

struct LfgManager : ws::SocketManager<LfgCommand, LfgDocument> {
  LfgManager();

  // The session poller's own: its last reported in-match flag.
  Locked<std::optional<bool>> last_in_game;
};

std::shared_ptr<LfgManager> lfg_manager_new();

// Tells the worker its panel is gone: the main window went to the tray.
void lfg_main_window_hidden(LfgManager& manager);

// The session poller's report of its in-match flag: stored in
// `last_in_game` and sent as SetInGame when it is the first or a changed
// value. A failed send is ignored.
void lfg_report_in_match(LfgManager& manager, bool in_match);

}  // namespace qm::lfg
