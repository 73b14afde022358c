#pragma once
// One line of the interface's `log` stream, and the event that carries it:
// the logging hook's copy of each log line the console shows, and the
// capture's status texts for the player, which are lines of the console
// only (their developer's line is in the session log already).
#include <cstdint>
#include <string>

#include "util/event.h"
#include "util/record_codec.h"

namespace qm::telemetry {

struct UiLogLine {
  std::uint64_t ts = 0;
  std::string level;  // "TRACE" ... "ERROR"
  std::string target;
  std::string message;
};
const record::Codec& codec_for(record::Tag<UiLogLine>);

inline constexpr Event<UiLogLine> kLogEvent{"log"};

}  // namespace qm::telemetry
