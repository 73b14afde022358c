#pragma once
// The application handle: cheap to copy, handed to every worker, command and
// callback. Through it they reach managed state, windows, events and the main
// thread. It is an interface only: the shell (src/shell) is the host that
// carries it out over GTK, and tests bring hosts of their own, so a library
// that takes a handle links nothing of the desktop.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell_interface/event_listeners.h"
#include "shell_interface/managed_state.h"
#include "util/event.h"
#include "util/json.h"
#include "util/record_codec.h"
#include "util/result.h"

namespace qm::shell {

// Windows are the shell's own; through the handle they are only passed on.
class Window;
struct WindowConfig;
struct WindowIcon;
using WindowPtr = std::shared_ptr<Window>;

// What a handle reaches. One host lives for the whole run of the program.
class AppHost {
 public:
  virtual ~AppHost() = default;

  ManagedState managed;
  // Reached by every event after the windows; see AppHandle::emit.
  EventListeners listeners;

  // Sends an event to every window that holds the bridge, its payload as
  // JSON text. Any thread.
  virtual void emit(std::string_view event, std::string_view payload_text) = 0;
  // Queues a task on the main thread; false when it could not be queued.
  virtual bool run_on_main(std::function<void()> task) = 0;
  // Queues a task on the main thread to run once `delay` has passed.
  virtual bool run_on_main_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;

  // Main thread only.
  virtual WindowPtr get_window(std::string_view label) = 0;
  virtual std::vector<WindowPtr> windows() = 0;
  virtual Result<WindowPtr> create_window(const WindowConfig& config) = 0;

  virtual void request_exit(int code) = 0;
  virtual void request_restart() = 0;

  virtual const std::vector<std::string>& args() const = 0;
  virtual const WindowIcon* default_window_icon() const = 0;
};

class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<AppHost> host) : host_(std::move(host)) {}

  template <typename T>
  std::shared_ptr<T> state() const {
    return managed().template get<T>();
  }
  template <typename T>
  bool manage(std::shared_ptr<T> object) const {
    return managed().manage(std::move(object));
  }
  ManagedState& managed() const { return host_->managed; }

  // Sends an event to every window that holds the bridge, then to the
  // application's own listeners of that name, on this thread. Any thread.
  // The payload is written by the codec of the event's declared record.
  template <typename Payload>
  void emit(const Event<Payload>& event, const std::type_identity_t<Payload>& payload) const {
    emit_text(event.name, record::interface_text(payload));
  }
  // The application's own listeners of an event (see handle/event_listeners.h).
  ListenerId listen(std::string event, EventListener listener) const {
    return host_->listeners.listen(std::move(event), std::move(listener));
  }
  void unlisten(ListenerId id) const { host_->listeners.unlisten(id); }

  // Queues a task on the main thread.
  bool run_on_main(std::function<void()> task) const { return host_->run_on_main(std::move(task)); }
  // Delayed work is a task on the main loop, never a thread that sleeps;
  // a task whose owner may be gone by then holds a weak reference to it.
  bool run_on_main_after(std::chrono::milliseconds delay, std::function<void()> task) const {
    return host_->run_on_main_after(delay, std::move(task));
  }

  // Main thread only.
  WindowPtr get_window(std::string_view label) const { return host_->get_window(label); }
  std::vector<WindowPtr> windows() const { return host_->windows(); }
  Result<WindowPtr> create_window(const WindowConfig& config) const { return host_->create_window(config); }

  // Asks the event loop to end with `code`; the run-event handler may refuse.
  void request_exit(int code) const { host_->request_exit(code); }
  // Restarts the program with the same arguments after an orderly exit.
  void request_restart() const { host_->request_restart(); }

  const std::vector<std::string>& args() const { return host_->args(); }
  // The application's default window icon, when it has one.
  const WindowIcon* default_window_icon() const { return host_->default_window_icon(); }
  bool valid() const { return host_ != nullptr; }
  const std::shared_ptr<AppHost>& host() const { return host_; }

 private:
  // The delivery itself: a name and a payload already written as JSON text.
  // Only the narrow senders reach it, each made for one declared event
  // through an EventChannel (a payload its sender writes itself, as the
  // live documents are written once a tick, goes through a TextSender), and
  // the shell's relay of the page's own events between its windows.
  void emit_text(std::string_view event, std::string_view payload_text) const {
    host_->emit(event, payload_text);
    host_->listeners.notify(event, payload_text);
  }
  friend class EventChannel;
  friend struct PageEventRelay;

  std::shared_ptr<AppHost> host_;
};

}  // namespace qm::shell
