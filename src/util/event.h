#pragma once
// One event the interface listens to, declared once beside the code that
// sends it: its name, and by its type the record its payload is written
// from (a type with a codec, see record_table.h; Json while the payload is
// still built as a tree). The sending subsystem declares it in its
// registration (commands/subsystem.h), and the interface's event names and
// payload types are generated from the declarations.
//
//   inline constexpr Event<MatchEnded> kMatchEndedEvent{"match_ended"};
//   app.emit(kMatchEndedEvent, MatchEnded{...});
#include <string_view>

namespace qm {

template <typename Payload>
struct Event {
  using payload_type = Payload;
  std::string_view name;
};

}  // namespace qm
