#pragma once
// One event the interface listens to: its name, the subsystem that sends it
// and the codec of its payload record. A subsystem declares its events in
// its registration (Subsystem::event); the events of the others are still
// listed in src/app/event_table.cpp.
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

// An event whose sender does not declare a payload record yet: its payload
// is any JSON to the interface.
inline EventRow untyped_event(std::string_view name, std::string_view owner) {
  return {name, owner, &record::json_codec()};
}

}  // namespace qm::commands
