#include "matches/enrich.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "matches/in_game_row.h"
#include "matches/log_target.h"
#include "matches/match_status.h"
#include "matches/player_lookup.h"
#include "matches/record_json.h"
#include "matches/record_store.h"
#include "matches/stages.h"
#include "store/history_queries.h"

namespace qm::matches {
namespace {

constexpr std::int64_t kStreetBrawl = 4;

std::optional<std::int64_t> integer_of(const Json& object, std::string_view key) {
  return json_integer_id(json_member(object, key));
}
// A card's number: 0 for a field the metadata leaves out (its message's
// default), null for one it holds that does not read (a name this program
// does not know, a text that is no number): unknown, never a value.
Json card_integer(const Json& object, std::string_view key) {
  if (!json_member(object, key)) return 0;
  if (auto value = integer_of(object, key)) return *value;
  return nullptr;
}

bool absent_or_null(const Json& object, std::string_view key) {
  const Json* value = json_member(object, key);
  return !value || value->is_null();
}

bool is_json_integer(const Json* value, std::int64_t number) {
  return value && value->is_number_integer() && json_integer_id(value) == number;
}

// A JSON integer the record's own readers take as a time: one within the
// signed 64-bit range.
bool is_signed_integer(const Json* value) {
  if (!value || !value->is_number_integer()) return false;
  return !value->is_number_unsigned() ||
         value->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}

// The Street Brawl rounds; null when the metadata has no list of them.
const Json* brawl_rounds(const Json& match_info) {
  const Json* rounds = json_member(match_info, "street_brawl_rounds");
  return rounds && rounds->is_array() ? rounds : nullptr;
}

std::int64_t rounds_won_by(const Json& rounds, std::int64_t team) {
  return std::count_if(rounds.begin(), rounds.end(),
                       [&](const Json& round) { return integer_of(round, "winning_team") == team; });
}

// The rounds' mean length, truncated. The game's message calls a round's
// length `round_duration_s`; documents of other programs `duration_s`.
std::int32_t average_round_seconds(const Json* rounds) {
  if (!rounds || rounds->empty()) return 0;
  __int128 total = 0;
  for (const Json& round : *rounds) {
    auto seconds = integer_of(round, "duration_s");
    if (!seconds) seconds = integer_of(round, "round_duration_s");
    total += seconds.value_or(0);
  }
  const __int128 mean = total / static_cast<__int128>(rounds->size());
  return static_cast<std::int32_t>(std::clamp<__int128>(mean, std::numeric_limits<std::int32_t>::min(),
                                                        std::numeric_limits<std::int32_t>::max()));
}

// The game numbers its teams 2 (amber) and 3 (sapphire); metadata 0 and 1.
Json game_team_number(const Json& player) {
  const Json team = card_integer(player, "team");
  if (!team.is_number_integer()) return team;
  if (team == 0) return 2;
  if (team == 1) return 3;
  return team;
}

Json summary_card(const Json& player) {
  Json card = Json::object();
  card["heroId"] = card_integer(player, "hero_id");
  card["kills"] = card_integer(player, "kills");
  card["deaths"] = card_integer(player, "deaths");
  card["assists"] = card_integer(player, "assists");
  card["netWorth"] = card_integer(player, "net_worth");
  card["teamId"] = game_team_number(player);
  card["items"] = match_player_final_items(player);
  return card;
}

// 1 a win, 2 a loss, 0 a tie or a team that is neither side; null when the
// player's team is not there or does not read, or the mode or the winner
// does not read. In Street Brawl the rounds decide, whatever the match's
// winner says.
Json player_match_outcome(const Json& player, const Json& match_info, const Json* rounds) {
  const Json team = json_member(player, "team") ? card_integer(player, "team") : Json(nullptr);
  const Json mode = card_integer(match_info, "game_mode");
  if (team.is_null() || mode.is_null()) return nullptr;
  const bool known_team = team == 0 || team == 1;
  if (!known_team) return 0;
  const std::int64_t side = team.get<std::int64_t>();
  if (mode == kStreetBrawl) {
    if (!rounds) return 0;
    const std::int64_t mine = rounds_won_by(*rounds, side);
    const std::int64_t theirs = rounds_won_by(*rounds, 1 - side);
    return mine == theirs ? 0 : mine > theirs ? 1 : 2;
  }
  const Json winner = card_integer(match_info, "winning_team");
  if (winner.is_null()) return nullptr;
  if (winner == 0 || winner == 1) return winner == side ? 1 : 2;
  return 0;
}

// The in-game history card of the local player, in the row object's shape.
Json in_game_card(std::uint64_t match_id, const Json& player, const Json& match_info) {
  const Json* rounds = brawl_rounds(match_info);
  Json card = Json::object();
  card["match_id"] = std::to_string(match_id);
  card["hero_id"] = card_integer(player, "hero_id");
  card["match_result"] = card_integer(match_info, "winning_team");
  card["player_team"] = card_integer(player, "team");
  card["match_mode"] = card_integer(match_info, "match_mode");
  card["game_mode"] = card_integer(match_info, "game_mode");
  card["start_time"] = card_integer(match_info, "start_time");
  card["match_duration_s"] = card_integer(match_info, "duration_s");
  card["player_kills"] = card_integer(player, "kills");
  card["player_deaths"] = card_integer(player, "deaths");
  card["player_assists"] = card_integer(player, "assists");
  card["net_worth"] = card_integer(player, "net_worth");
  card["brawl_score_team0"] = rounds ? rounds_won_by(*rounds, 0) : 0;
  card["brawl_score_team1"] = rounds ? rounds_won_by(*rounds, 1) : 0;
  card["brawl_avg_round_time_s"] = average_round_seconds(rounds);
  card["player_match_outcome"] = player_match_outcome(player, match_info, rounds);
  card["low_pri_pool"] = 0;
  return card;
}

// The match's row of the in-game history canon, for a match the local
// player played. A row already there (harvested from the game, or written
// before) is never replaced from here.
void feed_in_game_history(store::AppStore& store, std::uint64_t match_id, const Json& record, const Json& match_info) {
  if (json_bool(record, "spectated") == true) return;
  auto account = integer_of(record, "localPlayerAccountId");
  if (!account || *account < 1 || *account > std::numeric_limits<std::uint32_t>::max()) return;
  const Json* player = match_player_by_account(json_member(match_info, "players"), *account);
  if (!player) return;
  auto row = in_game_row_from_json(in_game_card(match_id, *player, match_info), static_cast<std::uint32_t>(*account));
  if (!row) return;
  row->source = "played";
  // The check and the write under one hold, so that a harvest in between
  // cannot have its row overwritten from here.
  const std::uint32_t added = store.with_connection([&](store::Connection&) -> std::uint32_t {
    if (in_game_history_has(store, match_id)) return 0;
    return store::in_game_history_upsert_rows(store, {*row});
  });
  if (added >= 1) log::info(kMatchesTarget, "match {}: added to the in-game history canon (played)", match_id);
}

// The record's fields from the metadata, in their fixed order. True when
// the record changed.
bool enrich_record(Json& record, const Json& match_info) {
  if (!record.is_object()) return false;
  const Json* players = json_member(match_info, "players");
  std::optional<Json> card;
  if (auto account = integer_of(record, "localPlayerAccountId"))
    if (const Json* player = match_player_by_account(players, *account)) card = summary_card(*player);
  auto winner = integer_of(match_info, "winning_team");
  auto duration = integer_of(match_info, "duration_s");
  if (!card && !duration && !winner) return false;

  bool changed = false;
  if (card) changed |= json_set_if_changed(record, "summary", std::move(*card));
  changed |= match_summary_fields(record, match_info);
  if (duration) changed |= json_set_if_changed(record, "matchDuration", *duration);
  if (!is_signed_integer(json_member(record, "playedAt"))) {
    auto start = integer_of(match_info, "start_time");
    if (start && *start >= 1 && *start <= std::numeric_limits<std::int64_t>::max() / 1000)
      changed |= json_set_if_changed(record, "playedAt", *start * 1000);
  }
  // A Street Brawl match has rounds, not a winning side.
  if (winner && !is_json_integer(json_member(record, "gameMode"), kStreetBrawl))
    changed |= json_set_if_changed(record, "amberHandWon", *winner == 0 || *winner == 2);
  return changed;
}

}  // namespace

bool metadata_of_another_match(std::uint64_t match_id, const Json& match_info) {
  const Json* value = json_member(match_info, "match_id");
  if (value && value->is_number_unsigned() && value->get<std::uint64_t>() == match_id) return false;
  auto own = json_integer_id(value);
  if (!own || (*own >= 0 && static_cast<std::uint64_t>(*own) == match_id)) return false;
  log::warn(kMatchesTarget, "match {}: the metadata is of match {}; left unused", match_id, *own);
  return true;
}

bool match_summary_fields(Json& record, const Json& match_info) {
  if (!record.is_object()) return false;
  bool changed = false;
  for (auto [key, source] : {std::pair{"gameMode", "game_mode"}, std::pair{"matchMode", "match_mode"}}) {
    if (!absent_or_null(record, key)) continue;
    if (auto mode = integer_of(match_info, source)) {
      record[key] = *mode;
      changed = true;
    }
  }
  const Json* rounds = brawl_rounds(match_info);
  if (is_json_integer(json_member(record, "gameMode"), kStreetBrawl) && absent_or_null(record, "brawlScore") && rounds) {
    const std::int64_t team0 = rounds_won_by(*rounds, 0);
    const std::int64_t team1 = rounds_won_by(*rounds, 1);
    if (team0 + team1 >= 1) {
      const Json* summary = json_member(record, "summary");
      const bool sapphire = summary && is_json_integer(json_member(*summary, "teamId"), 3);
      Json score = Json::object();
      score["mine"] = sapphire ? team1 : team0;
      score["theirs"] = sapphire ? team0 : team1;
      record["brawlScore"] = std::move(score);
      changed = true;
    }
  }
  return changed;
}

bool in_game_history_has(store::AppStore& store, std::uint64_t match_id) {
  auto rows = store.query("SELECT 1 FROM in_game_history WHERE match_id = ?1", {std::to_string(match_id)});
  return rows && !rows->empty();
}

void match_record_enrich_from_metadata(const MatchWork& work, std::uint64_t match_id, const Json& metadata) {
  auto store = work.store;
  if (!store) return;
  const Json* match_info = json_member(metadata, "match_info");
  if (!match_info || !match_info->is_object()) return;
  const Json* players = json_member(*match_info, "players");
  if (!players || !players->is_array()) return;
  if (metadata_of_another_match(match_id, *match_info)) return;

  const std::string id = std::to_string(match_id);
  Json enriched;
  auto stored = match_record_update(*store, id, [&](Json& record) {
    if (!enrich_record(record, *match_info)) return false;
    enriched = record;
    return true;
  });
  if (!stored) {
    log::warn(kMatchesTarget, "match {}: failed to store enriched row: {}", match_id, stored.error());
    return;
  }
  if (!*stored) return;
  log::info(kMatchesTarget, "match {}: row enriched from captured metadata", match_id);
  feed_in_game_history(*store, match_id, enriched, *match_info);
  ledger_match_stage(work, match_id, "metadata_cached", true);
  match_status_emit(work.status, id, "enriched");
}

}  // namespace qm::matches
