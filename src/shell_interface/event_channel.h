#pragma once
// Where one declared event goes: its name and the delivery of a payload
// already written as JSON text. The senders a worker holds are built on it:
// EventSender writes its payload with the event's record codec, TextSender
// sends a document the worker wrote itself.
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "shell_interface/app_handle.h"
#include "util/event.h"

namespace qm::shell {

class EventChannel {
 public:
  using Deliver = std::function<void(std::string_view event, std::string_view payload_text)>;

  // Sends nothing: for the parts of a test that do not watch the event.
  EventChannel() = default;
  // Sends as the handle does: to every window, then to the application's
  // own listeners of that name, on this thread.
  template <typename Payload>
  EventChannel(const AppHandle& app, const Event<Payload>& event)
      : EventChannel([app](std::string_view name, std::string_view text) { app.emit_text(name, text); }, event) {}
  // The same while the application lives, without keeping it alive: for a
  // sender that an object the application manages holds.
  template <typename Payload>
  EventChannel(std::weak_ptr<AppHost> host, const Event<Payload>& event)
      : EventChannel(
            [host = std::move(host)](std::string_view name, std::string_view text) {
              if (auto alive = host.lock()) AppHandle(std::move(alive)).emit_text(name, text);
            },
            event) {}
  template <typename Payload>
  EventChannel(Deliver deliver, const Event<Payload>& event) : deliver_(std::move(deliver)), name_(event.name) {}

  std::string_view name() const { return name_; }

 protected:
  void send_text(std::string_view payload_text) const {
    if (deliver_) deliver_(name_, payload_text);
  }

 private:
  Deliver deliver_;
  std::string_view name_;
};

}  // namespace qm::shell
