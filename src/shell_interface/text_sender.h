#pragma once
// The one event a worker sends as text it wrote itself, in place of the
// whole application handle: a document written once by a writer of its own
// (the live documents, once a tick) goes out as it stands, never read back
// or written again on the way. The event is a declared one: its record says
// what the interface reads, the sender's writer what it gets. Made where the
// objects are wired, as an EventSender is (see EventChannel).
//
//   TextSender live{app, kLiveEvent};
//   live(text);
#include "shell_interface/event_channel.h"

namespace qm::shell {

class TextSender : public EventChannel {
 public:
  using EventChannel::EventChannel;

  // `payload_text` is the payload's whole JSON text.
  void operator()(std::string_view payload_text) const { send_text(payload_text); }
};

}  // namespace qm::shell
