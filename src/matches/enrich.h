#pragma once
// A match record enriched from the match's metadata (the game's
// CMsgMatchMetaDataContents as JSON, {"match_info": {...}}): the local
// player's summary card, the duration, the play time, the winner and the
// modes; and, for a match the local player played, its row of the in-game
// history canon. The metadata may come from game memory, the metadata cache
// or the public match-data service.
#include <cstdint>

#include "matches/match_work.h"
#include "store/app_store.h"
#include "util/json.h"

namespace qm::matches {

// Fills the record from the metadata without overwriting what it already
// has except the card fields the metadata decides. When the record changed:
// stores it, writes the in-game history row (never a second one), records
// the ledger stage "metadata_cached" and sends `match_status` "enriched".
// Metadata of another match, or without `match_info.players`, changes
// nothing.
void match_record_enrich_from_metadata(const MatchWork& work, std::uint64_t match_id, const Json& metadata);

// Fills `gameMode` and `matchMode` where missing or null and, in Street
// Brawl, a missing `brawlScore` from the rounds. True when the record
// changed; values already there are never overwritten.
bool match_summary_fields(Json& record, const Json& match_info);

// Whether in_game_history holds a row for the match; a failing read is false.
bool in_game_history_has(store::AppStore& store, std::uint64_t match_id);

// True when `match_info.match_id` reads as an id other than `match_id`
// (logged as a WARN): such metadata must never become this match's card.
bool metadata_of_another_match(std::uint64_t match_id, const Json& match_info);

}  // namespace qm::matches
