#pragma once
// The one event a worker sends as text it wrote itself, in place of the
// whole application handle: a document written once by a writer of its own
// (the live documents, once a tick) goes out as it stands, never read back
// or written again on the way. The event is a declared one: its record says
// what the interface reads, the sender's writer what it gets. Made where the
// objects are wired, as an EventSender is.
//
//   TextSender live{app, kLiveEvent};
//   live(text);
#include <functional>
#include <string_view>
#include <utility>

#include "shell_interface/app_handle.h"
#include "util/event.h"

namespace qm::shell {

class TextSender {
 public:
  using Deliver = std::function<void(std::string_view event, std::string_view payload_text)>;

  // Sends nothing: for the parts of a test that do not watch the event.
  TextSender() = default;
  // Sends as the handle does: to every window, then to the application's
  // own listeners of that name, on this thread.
  template <typename Payload>
  TextSender(const AppHandle& app, const Event<Payload>& event)
      : TextSender([app](std::string_view name, std::string_view text) { app.emit_text(name, text); }, event) {}
  template <typename Payload>
  TextSender(Deliver deliver, const Event<Payload>& event) : deliver_(std::move(deliver)), name_(event.name) {}

  // `payload_text` is the payload's whole JSON text.
  void operator()(std::string_view payload_text) const {
    if (deliver_) deliver_(name_, payload_text);
  }
  std::string_view name() const { return name_; }

 private:
  Deliver deliver_;
  std::string_view name_;
};

}  // namespace qm::shell
