#pragma once
// What the program learnt about a match beyond its metadata, sent to the
// product backend once each: the salts, the banned heroes and the local
// player's hero swaps with one POST to "/match/details", and every player's
// hero build with one POST to "/match/player-builds". A backend that lacks
// an endpoint (404 or 501: a deployment older than this client) pauses that
// kind of upload for an hour. Both block their caller for the request.
#include <cstdint>

#include "matches/match_work.h"
#include "matches/tracking.h"

namespace qm::matches {

inline constexpr std::int64_t kUploadPauseMs = 3'600'000;
inline constexpr std::uint32_t kDetailsMissesToPause = 3;

// Whether details uploads are paused now. An hour after a pause began the
// misses drop back to two, so one more missing-endpoint reply pauses again.
// The details sweep asks this at the start of each pass.
bool details_uploads_paused(MatchTracking& tracking);
bool builds_uploads_paused(MatchTracking& tracking);

// False only when a request was made and failed; true when sent, nothing
// was left to send, uploads are paused, or there is no record or database.
bool match_details_upload(const MatchWork& work, std::uint64_t match_id);
bool match_builds_upload(const MatchWork& work, std::uint64_t match_id);

}  // namespace qm::matches
