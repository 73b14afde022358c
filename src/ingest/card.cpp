#include "ingest/card.h"

#include <algorithm>
#include <cmath>

namespace qm::ingest {
namespace {

constexpr std::uint32_t kHistoryPageSize = 16;
constexpr std::int32_t kStreetBrawl = 4;

Json optional_json(const std::optional<std::int64_t>& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

IngestCardStatus ingest_card_status_of(MatchId id, const IdSet& backend_ids, const TrackerEntries& entries,
                                       const IdSet& owed) {
  if (backend_ids.contains(id)) return "available";
  auto entry = entries.find(id);
  if (entry == entries.end()) return "not_ingested";
  if (entry->second.status == "unavailable") return "unavailable";
  if (entry->second.status == "available") return "available";
  if (entry->second.needs_history_open && !owed.contains(id)) return "waiting";
  return "ingesting";
}

std::string_view ingest_mode_label(const store::InGameHistoryRow& row) {
  if (row.game_mode == kStreetBrawl) return "Street Brawl";
  switch (row.match_mode) {
    case 2: return "Private Lobby";
    case 3: return "Co-op Bot";
    case 4: return "Ranked";
    case 7: return "Hero Labs";
    case 8: return "New Player";
    default: return "Standard";
  }
}

bool ingest_mode_admits(const store::InGameHistoryRow& row, const std::optional<std::vector<std::string>>& modes) {
  if (!modes) return true;
  return std::find(modes->begin(), modes->end(), ingest_mode_label(row)) != modes->end();
}

std::string_view ingest_card_outcome(const store::InGameHistoryRow& row, const IngestTrackerEntry* entry) {
  switch (row.outcome) {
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

Json ingest_card_to_json(const IngestCard& card) {
  const store::InGameHistoryRow& row = *card.row;
  const IngestTrackerEntry* entry = card.entry;
  const std::string_view outcome = ingest_card_outcome(row, entry);
  Json brawl = nullptr;
  if (row.game_mode == kStreetBrawl) {
    const bool team1 = row.player_team == 1;
    brawl = Json{{"us", team1 ? row.brawl_score_team1 : row.brawl_score_team0},
                 {"them", team1 ? row.brawl_score_team0 : row.brawl_score_team1},
                 {"avgRoundS", row.brawl_avg_round_s}};
  }
  Json mvp = nullptr;
  if (entry != nullptr && entry->mvp_score && std::isfinite(*entry->mvp_score)) mvp = *entry->mvp_score;
  return Json{{"matchId", std::to_string(row.match_id)},
              {"heroId", row.hero_id},
              {"outcome", std::string(outcome)},
              {"win", outcome == "win"},
              {"mode", std::string(ingest_mode_label(row))},
              {"matchMode", row.match_mode},
              {"gameMode", row.game_mode},
              {"startTime", row.start_time},
              {"durationS", row.duration_s},
              {"brawl", std::move(brawl)},
              {"kills", row.kills},
              {"deaths", row.deaths},
              {"assists", row.assists},
              {"netWorth", row.net_worth},
              {"lowPri", row.low_pri},
              {"status", std::string(card.status)},
              {"stages", entry != nullptr ? entry->stages : Json(nullptr)},
              {"mvpScore", std::move(mvp)},
              {"globalRank", entry != nullptr ? optional_json(entry->global_rank) : Json(nullptr)},
              {"averageRank", entry != nullptr ? optional_json(entry->average_rank) : Json(nullptr)},
              {"page", card.position / kHistoryPageSize + 1},
              {"slot", card.position % kHistoryPageSize + 1},
              {"copied", card.copied},
              {"awaitingGame", card.copied && card.status == "ingesting" && entry != nullptr &&
                                   entry->needs_history_open}};
}

}  // namespace qm::ingest
