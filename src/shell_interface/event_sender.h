#pragma once
// The one event a worker or a function below a command body sends, in
// place of the whole application handle: its signature then says what it
// tells the interface and nothing more. Made from the handle where the
// objects are wired (the start-up, a command body), from a weak host for
// an object the application manages, or from any function that takes the
// event's name and its payload as text (see EventChannel).
//
//   EventSender<Json> quests{app, kQuestsEvent};
//   quests(document);
#include <type_traits>

#include "shell_interface/event_channel.h"
#include "util/record_codec.h"

namespace qm::shell {

template <typename Payload>
class EventSender : public EventChannel {
 public:
  EventSender() = default;
  template <typename Source>
  EventSender(Source&& source, const Event<Payload>& event) : EventChannel(std::forward<Source>(source), event) {}

  // The payload written by the codec of the event's declared record.
  void operator()(const std::type_identity_t<Payload>& payload) const { send_text(record::interface_text(payload)); }
};

}  // namespace qm::shell
