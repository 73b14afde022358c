#pragma once
// The `match_ended` event the poller sends when a tick first sees a match
// end.
#include <cstddef>
#include <string>

#include "util/event.h"
#include "util/record_codec.h"

namespace qm::poller {

// The match that ended; its salts and metadata address are not known yet
// when it ends, and go out as null.
struct MatchEnded {
  std::string match_id;
  std::nullptr_t cluster_id = nullptr;
  std::nullptr_t metadata_salt = nullptr;
  std::nullptr_t replay_salt = nullptr;
  std::nullptr_t meta_url = nullptr;
};
const record::Codec& codec_for(record::Tag<MatchEnded>);

inline constexpr Event<MatchEnded> kMatchEndedEvent{"match_ended"};

}  // namespace qm::poller
