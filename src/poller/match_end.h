#pragma once
// The pass whose tick first saw a match end: one log line, the
// `match_ended` event, the stored played record, then the post-game
// worker, in this order. The reader decides that a match ended and that it
// is told once; this step acts on what the tick carries.
#include <cstddef>
#include <string>

#include "poller/poller_context.h"
#include "reader/live/live_tick.h"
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

void match_end_step(PollerContext& context, const reader::LiveTick& tick);

}  // namespace qm::poller
