#pragma once
// One thing that happened in the game between two ticks: a kill, a death, an
// assist, the local player's ultimate, a parry, a pause or the start or end
// of a match. The poller sends it to the interface and to auto-capture.
#include <cstdint>
#include <optional>
#include <string>

#include "util/record_codec.h"

namespace qm::reader {

struct LiveEvent {
  std::uint64_t seq = 0;  // numbered across the whole run, never repeated
  std::string kind;       // "kill", "death", "assist", "ult", "parry", "pause", "unpause", "match_start", "match_end"
  std::string match_id;   // the roster's match id text
  std::optional<float> clock;
  std::optional<std::int32_t> slot;
  std::optional<std::int32_t> other_slot;
  std::optional<std::string> detail;
  bool operator==(const LiveEvent&) const = default;
};
// As the `live_event` payload: the fields' keys, absent values as null.
const record::Codec& codec_for(record::Tag<LiveEvent>);

}  // namespace qm::reader
