#pragma once
// The "c4-ws" worker: the service socket loop with the board game's steps.
// It connects while the game is open, a game or the ranked queue is held,
// messages wait to go out, or a create or join waits for its answer.
#include <memory>
#include <optional>

#include "c4/manager.h"
#include "c4/state.h"
#include "util/channel.h"
#include "wsclient/socket_env.h"
#include "wsclient/socket_worker.h"

namespace qm::c4 {

using C4UiState = ws::UiState<C4Document>;

class C4Worker {
 public:
  using Document = C4Document;
  // Reads (or makes) the browser session id and purges the saved games.
  C4Worker(ws::SocketEnv env, Receiver<C4Command> commands, std::shared_ptr<C4UiState> ui_state);
  ~C4Worker();
  C4Worker(const C4Worker&) = delete;
  C4Worker& operator=(const C4Worker&) = delete;

  void run();
  // One pass and the wait it asks for (see SocketWorker::pass).
  std::optional<Millis> pass();
  std::uint32_t attempt() const;
  const std::string& browser_session_id() const;

 private:
  class Feature;
  std::unique_ptr<Feature> feature_;
  std::unique_ptr<ws::SocketWorker<C4Command>> loop_;
};

// The body of the "c4-ws" thread: returns once every sender is gone.
void c4_thread(ws::SocketEnv env, Receiver<C4Command> command_rx, std::shared_ptr<C4UiState> ui_state);

}  // namespace qm::c4
