#pragma once
// The application handle: cheap to copy, handed to every worker, command and
// callback. Through it they reach managed state, windows, events and the main
// thread.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/managed_state.h"
#include "shell/window.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::shell {

struct AppCore;

class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  template <typename T>
  std::shared_ptr<T> state() const {
    return managed().template get<T>();
  }
  template <typename T>
  bool manage(std::shared_ptr<T> object) const {
    return managed().manage(std::move(object));
  }
  ManagedState& managed() const;

  // Sends an event to every window that holds the bridge. Any thread.
  void emit(std::string_view event, const Json& payload) const;

  // Queues a task on the main thread.
  bool run_on_main(std::function<void()> task) const;

  // Main thread only.
  WindowPtr get_window(std::string_view label) const;
  std::vector<WindowPtr> windows() const;
  Result<WindowPtr> create_window(const WindowConfig& config) const;

  // Asks the event loop to end with `code`; the run-event handler may refuse.
  void request_exit(int code) const;
  // Restarts the program with the same arguments after an orderly exit.
  void request_restart() const;

  const std::vector<std::string>& args() const;
  // The application's default window icon, when it has one.
  const WindowIcon* default_window_icon() const;
  bool valid() const { return core_ != nullptr; }
  // The shell's own state; opaque outside src/shell.
  const std::shared_ptr<AppCore>& core() const { return core_; }

 private:
  std::shared_ptr<AppCore> core_;
};

}  // namespace qm::shell
