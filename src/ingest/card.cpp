/*
 * Turns one row of the game's match history, plus what the tracker recorded for that match, into
 * the flat card the page shows. The status is worked out first by ingest_card_status_of and handed
 * in through the source; ingest_card_of then fills in the rest, taking outcome and mode label from
 * the helpers above it. The row is the main source, and the tracker entry fills gaps and adds
 * stages, score and ranks. The functions keep no state between calls, and the two codecs at the
 * end fix the key names on the wire.
 */
#include "ingest/card.h"

#include <algorithm>
#include <cmath>

#include "util/record_table.h"

namespace qm::ingest {
namespace {

// Both page and slot divide by this, so together they lead back to one position: (page - 1) * 16 +
// (slot - 1).
constexpr std::uint32_t kHistoryPageSize = 16;
// A value of game_mode, not of match_mode: the two number independently, and match_mode 4 is
// "Ranked".
constexpr std::int32_t kStreetBrawl = 4;

}  // namespace

// The backend list is asked first, so a match on it is "available" even when its record still says
// "unavailable" or is missing. The returned views point at string literals and stay valid for the
// whole run.
IngestCardStatus ingest_card_status_of(MatchId id, const IdSet& backend_ids, const TrackerEntries& entries,
                                       const IdSet& owed) {
  if (backend_ids.contains(id)) return "available";
  auto entry = entries.find(id);
  if (entry == entries.end()) return "not_ingested";
  if (entry->second.status == "unavailable") return "unavailable";
  if (entry->second.status == "available") return "available";
  // A flagged match that is in `owed` falls through to "ingesting". ingest_card_of picks those out
  // again with awaiting_game.
  if (entry->second.needs_history_open && !owed.contains(id)) return "waiting";
  return "ingesting";
}

// Game mode is tested before match mode, so a row with game mode 4 and match mode 4 is "Street
// Brawl", not "Ranked". A missing match mode counts as 0 and gets "Standard", like any number
// without a case.
std::string_view ingest_mode_label(const store::InGameHistoryRow& row) {
  if (row.game_mode == kStreetBrawl) return "Street Brawl";
  switch (row.match_mode.value_or(0)) {
    case 2: return "Private Lobby";
    case 3: return "Co-op Bot";
    case 4: return "Ranked";
    case 7: return "Hero Labs";
    case 8: return "New Player";
    default: return "Standard";
  }
}

// The filter holds the labels themselves and compares them exactly, so changing a label in
// ingest_mode_label also changes which filters match it.
bool ingest_mode_admits(const store::InGameHistoryRow& row, const std::optional<std::vector<std::string>>& modes) {
  if (!modes) return true;
  return std::find(modes->begin(), modes->end(), ingest_mode_label(row)) != modes->end();
}

// The row's own outcome wins over the tracker. The entry is asked only when the row has no outcome
// or has 0, and an entry without `won` still leaves "unknown".
std::string_view ingest_card_outcome(const store::InGameHistoryRow& row, const IngestTrackerEntry* entry) {
  switch (row.outcome.value_or(0)) {
    case 1: return "win";
    case 2: return "loss";
    case 3:
    case 4: return "penalized";
    case 5: return "not_scored";
    case 0:
      if (entry != nullptr && entry->won) return *entry->won ? "win" : "loss";
      return "unknown";
    default: return "unknown";
  }
}

// The row must not be null, since it is dereferenced at once; the entry may be. Missing numbers in
// the row become 0, so a 0 on the card can mean either zero or not known.
IngestCard ingest_card_of(const IngestCardSource& source) {
  const store::InGameHistoryRow& row = *source.row;
  const IngestTrackerEntry* entry = source.entry;
  IngestCard card;
  card.match_id = std::to_string(row.match_id);
  card.hero_id = row.hero_id.value_or(0);
  card.outcome = ingest_card_outcome(row, entry);
  // Derived from the outcome text so that the two cannot disagree. False is not the same as a
  // loss: "penalized", "not_scored" and "unknown" give false too.
  card.win = card.outcome == "win";
  card.mode = ingest_mode_label(row);
  card.match_mode = row.match_mode.value_or(0);
  card.game_mode = row.game_mode.value_or(0);
  card.start_time = row.start_time.value_or(0);
  card.duration_s = row.duration_s.value_or(0);
  // The row stores scores by team and the card by side. With team 0 at 3, team 1 at 1 and
  // player_team 1, us is 1 and them is 3. A missing player_team is read as team 0. For other game
  // modes brawl stays empty.
  if (row.game_mode == kStreetBrawl) {
    const bool team1 = row.player_team == 1;
    const std::int32_t score0 = row.brawl_score_team0.value_or(0), score1 = row.brawl_score_team1.value_or(0);
    card.brawl = IngestBrawlScore{team1 ? score1 : score0, team1 ? score0 : score1, row.brawl_avg_round_s.value_or(0)};
  }
  card.kills = row.kills.value_or(0);
  card.deaths = row.deaths.value_or(0);
  card.assists = row.assists.value_or(0);
  card.net_worth = row.net_worth.value_or(0);
  card.low_pri = row.low_pri;
  card.status = source.status;
  card.stages = entry != nullptr ? entry->stages : Json(nullptr);
  if (entry != nullptr) {
    // JSON has no way to write NaN or infinity, so a score that is not finite is left empty like a
    // missing one.
    if (entry->mvp_score && std::isfinite(*entry->mvp_score)) card.mvp_score = entry->mvp_score;
    card.global_rank = entry->global_rank;
    card.average_rank = entry->average_rank;
  }
  // Position counts from 0, page and slot from 1: position 0 is page 1 slot 1, 16 is page 2 slot
  // 1, and 37 is page 3 slot 6.
  card.page = source.position / kHistoryPageSize + 1;
  card.slot = source.position % kHistoryPageSize + 1;
  card.copied = source.copied;
  // Separates a copied match that still needs the game's history from one that is "ingesting" for
  // another reason. It relies on source.status having been computed with the same copied set.
  card.awaiting_game = source.copied && source.status == "ingesting" && entry != nullptr && entry->needs_history_open;
  return card;
}

const record::Codec& codec_for(record::Tag<IngestBrawlScore>) {
  // A function-local static is built once, on the first call and safely across threads, so the
  // returned reference stays valid for later callers.
  static const record::RecordCodec codec("IngestBrawlScore", {
                                                                 record::required<&IngestBrawlScore::us>("us"),
                                                                 record::required<&IngestBrawlScore::them>("them"),
                                                                 record::required<&IngestBrawlScore::avg_round_s>(
                                                                     "avgRoundS"),
                                                             });
  return codec;
}

const record::Codec& codec_for(record::Tag<IngestCard>) {
  using C = IngestCard;
  // Absent::null writes an empty brawl, score or rank as null, so the page finds the same keys on
  // every card.
  static const record::RecordCodec codec("IngestCard",
                                         {
                                             record::required<&C::match_id>("matchId"),
                                             record::required<&C::hero_id>("heroId"),
                                             record::required<&C::outcome>("outcome"),
                                             record::required<&C::win>("win"),
                                             record::required<&C::mode>("mode"),
                                             record::required<&C::match_mode>("matchMode"),
                                             record::required<&C::game_mode>("gameMode"),
                                             record::required<&C::start_time>("startTime"),
                                             record::required<&C::duration_s>("durationS"),
                                             record::required<&C::brawl>("brawl"),
                                             record::required<&C::kills>("kills"),
                                             record::required<&C::deaths>("deaths"),
                                             record::required<&C::assists>("assists"),
                                             record::required<&C::net_worth>("netWorth"),
                                             record::required<&C::low_pri>("lowPri"),
                                             record::required<&C::status>("status"),
                                             record::required<&C::stages>("stages"),
                                             record::required<&C::mvp_score>("mvpScore"),
                                             record::required<&C::global_rank>("globalRank"),
                                             record::required<&C::average_rank>("averageRank"),
                                             record::required<&C::page>("page"),
                                             record::required<&C::slot>("slot"),
                                             record::required<&C::copied>("copied"),
                                             record::required<&C::awaiting_game>("awaitingGame"),
                                         },
                                         {.absent = record::Absent::null});
  return codec;
}

}  // namespace qm::ingest
