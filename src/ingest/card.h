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
#include "util/record_codec.h"

namespace qm::ingest {

// "available", "not_ingested", "waiting", "ingesting" or "unavailable".
using IngestCardStatus = std::string_view;

using IdSet = std::unordered_set<MatchId>;

// What one card is made from.
struct IngestCardSource {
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

// A Street Brawl's rounds from the player's side.
struct IngestBrawlScore {
  std::int32_t us = 0;
  std::int32_t them = 0;
  std::int32_t avg_round_s = 0;
};

// One card as the page reads it, in this key order; `page` and `slot` (from
// 1) place it in the game's own list, and what no record tells is null.
struct IngestCard {
  std::string match_id;
  std::int32_t hero_id = 0;
  std::string outcome;
  bool win = false;
  std::string mode;
  std::int32_t match_mode = 0;
  std::int32_t game_mode = 0;
  std::int64_t start_time = 0;
  std::int32_t duration_s = 0;
  std::optional<IngestBrawlScore> brawl;
  std::int32_t kills = 0;
  std::int32_t deaths = 0;
  std::int32_t assists = 0;
  std::int32_t net_worth = 0;
  bool low_pri = false;
  std::string status;
  Json stages;  // the record's seven stage flags, or null
  std::optional<double> mvp_score;
  std::optional<std::int64_t> global_rank;
  std::optional<std::int64_t> average_rank;
  std::uint32_t page = 0;
  std::uint32_t slot = 0;
  bool copied = false;
  bool awaiting_game = false;
};

const record::Codec& codec_for(record::Tag<IngestBrawlScore>);
const record::Codec& codec_for(record::Tag<IngestCard>);

IngestCard ingest_card_of(const IngestCardSource& source);

}  // namespace qm::ingest
