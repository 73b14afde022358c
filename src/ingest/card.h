#pragma once
// One card of the ingestion page: a match of the account's in-game history
// with what the product backend and the tracker know of it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "ingest/tracker_entries.h"
#include "store/history_queries.h"
#include "util/json.h"

namespace qm::ingest {

// "available", "not_ingested", "waiting", "ingesting" or "unavailable".
using IngestCardStatus = std::string_view;

using IdSet = std::unordered_set<MatchId>;

struct IngestCard {
  const store::InGameHistoryRow* row = nullptr;
  IngestCardStatus status;
  const IngestTrackerEntry* entry = nullptr;  // null without a record
  std::uint32_t position = 0;                 // in the game's own list, from 0
  bool copied = false;
};

// The status of one match, first rule that applies: on the backend list;
// no record; the record's status "unavailable" or "available"; flagged for
// the game's history and not copied ("waiting"); else "ingesting".
IngestCardStatus ingest_card_status_of(MatchId id, const IdSet& backend_ids, const TrackerEntries& entries,
                                       const IdSet& owed);

// "Street Brawl" for game mode 4, else the label of the match mode.
std::string_view ingest_mode_label(const store::InGameHistoryRow& row);

// Whether the row passes a mode filter; no filter passes every row, an
// empty one none.
bool ingest_mode_admits(const store::InGameHistoryRow& row, const std::optional<std::vector<std::string>>& modes);

// "win", "loss", "penalized", "not_scored" or "unknown".
std::string_view ingest_card_outcome(const store::InGameHistoryRow& row, const IngestTrackerEntry* entry);

// The card object: matchId, heroId, outcome, win, mode, matchMode, gameMode,
// startTime, durationS, brawl, kills, deaths, assists, netWorth, lowPri,
// status, stages, mvpScore, globalRank, averageRank, page, slot, copied,
// awaitingGame.
Json ingest_card_to_json(const IngestCard& card);

}  // namespace qm::ingest
