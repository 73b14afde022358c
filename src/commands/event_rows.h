#pragma once
// One event the interface listens to: its name, the subsystem that sends it
// and the codec of its payload record. Each is declared by the subsystem
// that sends it, in its registration (Subsystem::event).
#include <string_view>

#include "util/event.h"
#include "util/record_codec.h"

namespace qm::commands {

struct EventRow {
  std::string_view name;
  std::string_view owner;
  const record::Codec* payload = nullptr;
};

template <typename Payload>
EventRow event_row(const Event<Payload>& event, std::string_view owner) {
  return {event.name, owner, &record::codec_of<Payload>()};
}

}  // namespace qm::commands
