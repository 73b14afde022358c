#pragma once
// The match card of a record (the local player's hero, scores, team and
// final items, with play time, duration, mode and brawl score) from the
// product backend's match reply, for records that lack it.
#include "util/json.h"

namespace qm::matches {

// Fills `summary`, `playedAt`, `matchDuration`, `gameMode` and `brawlScore`
// of the record where each is missing or null; a value already there stays
// whole. Changes the record in memory only. False, with the record
// untouched, when the reply does not hold the record's local player.
bool match_card_line_from_backend(Json& record, const Json& reply);

}  // namespace qm::matches
