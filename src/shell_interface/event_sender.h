#pragma once
// The one event a worker or a function below a command body sends, in
// place of the whole application handle: its signature then says what it
// tells the interface and nothing more. Made from the handle where the
// objects are wired (the start-up, a command body), or from any function
// that takes the event's name and its payload as text.
//
//   EventSender<Json> quests{app, kQuestsEvent};
//   quests(document);
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "shell_interface/app_handle.h"
#include "util/event.h"
#include "util/record_codec.h"

namespace qm::shell {

template <typename Payload>
class EventSender {
 public:
  using Deliver = std::function<void(std::string_view event, std::string_view payload_text)>;

  // Sends nothing: for the parts of a test that do not watch the event.
  EventSender() = default;
  // Sends as the handle does: to every window, then to the application's
  // own listeners of that name, on this thread.
  EventSender(const AppHandle& app, const Event<Payload>& event)
      : EventSender([app](std::string_view name, std::string_view text) { app.emit_text(name, text); }, event) {}
  // The same while the application lives, without keeping it alive: for a
  // sender that an object the application manages holds.
  EventSender(std::weak_ptr<AppHost> host, const Event<Payload>& event)
      : EventSender(
            [host = std::move(host)](std::string_view name, std::string_view text) {
              if (auto alive = host.lock()) AppHandle(std::move(alive)).emit_text(name, text);
            },
            event) {}
  EventSender(Deliver deliver, const Event<Payload>& event) : deliver_(std::move(deliver)), name_(event.name) {}

  // The payload written by the codec of the event's declared record.
  void operator()(const std::type_identity_t<Payload>& payload) const {
    if (deliver_) deliver_(name_, record::interface_text(payload));
  }
  std::string_view name() const { return name_; }

 private:
  Deliver deliver_;
  std::string_view name_;
};

}  // namespace qm::shell
