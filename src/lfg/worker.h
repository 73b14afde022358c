#pragma once
// The "lfg-ws" worker: the service socket loop with the party finder's
// steps. It connects while an account is known and the finder is open, or
// while the user owns or joined a party or waits on an application.
#include <memory>
#include <optional>

#include "lfg/manager.h"
#include "lfg/state.h"
#include "shell_interface/app_handle.h"
#include "shell_interface/event_sender.h"
#include "util/channel.h"
#include "wsclient/socket_env.h"
#include "wsclient/socket_worker.h"

namespace qm::lfg {

using LfgUiState = ws::UiState<LfgDocument>;

class LfgWorker {
 public:
  using Document = LfgDocument;
  LfgWorker(ws::SocketEnv env, Receiver<LfgCommand> commands, std::shared_ptr<LfgUiState> ui_state);
  ~LfgWorker();
  LfgWorker(const LfgWorker&) = delete;
  LfgWorker& operator=(const LfgWorker&) = delete;

  void run();
  // One pass and the wait it asks for (see SocketWorker::pass).
  std::optional<Millis> pass();
  std::uint32_t attempt() const;

 private:
  class Feature;
  std::unique_ptr<Feature> feature_;
  std::unique_ptr<ws::SocketWorker<LfgCommand>> loop_;
};

// The body of the "lfg-ws" thread: returns once every sender is gone.
void lfg_thread(ws::SocketEnv env, Receiver<LfgCommand> command_rx, std::shared_ptr<LfgUiState> ui_state);

// The `lfg` document built from the state, stored and sent only when it
// differs from the one `ui_state` holds.
void lfg_dispatch_and_emit(const shell::EventSender<LfgDocument>& lfg_event, const LfgState& state, LfgUiState& ui_state);

}  // namespace qm::lfg
