/*
 * Judges whether rows of match history belong to an account. history_known_matches collects what
 * the store holds, and history_attribute_rows weighs the rows against it, by hero and score first
 * and by the share of backend ids second. history_bootstrap_fetch gets further matches from the
 * public service, in the same map form as the played ones, through a cache that the caller keeps
 * between calls.
 */
#include "history/attribution.h"

#include <fmt/format.h>

#include "backend/request.h"
#include "history/log_target.h"
#include "matches/match_data_service.h"
#include "store/app_store.h"
#include "util/decimal.h"
#include "util/json_depth.h"

namespace qm::history {
namespace {

constexpr std::string_view kPlayedStatement =
    "SELECT data FROM match_history\n             WHERE local_player_account_id = ?1 ORDER BY stored_at DESC";

constexpr std::string_view kDifferentHero = "a match this account played shows a different hero";
constexpr std::string_view kScoreMatches = "hero and score match a match this account played";
constexpr std::string_view kBackendHolds = "Quillmarsh holds these matches for this account";
constexpr std::string_view kBackendLacks = "almost none of these matches are this account's on Quillmarsh";

// A JSON integer of either sign, truncated to 32 bits.
std::optional<std::uint32_t> integer_u32(const Json& object, std::string_view key) {
  const Json* value = json_member(object, key);
  if (!value || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned()) return static_cast<std::uint32_t>(value->get<std::uint64_t>());
  // A negative number wraps, so -1 becomes 4294967295 rather than being refused.
  return static_cast<std::uint32_t>(value->get<std::int64_t>());
}

std::optional<HeroScore> hero_score(const Json& object, std::string_view hero, std::string_view kills,
                                    std::string_view deaths, std::string_view assists) {
  if (!object.is_object()) return std::nullopt;
  auto h = integer_u32(object, hero);
  auto k = integer_u32(object, kills);
  auto d = integer_u32(object, deaths);
  auto a = integer_u32(object, assists);
  // One missing number refuses the whole score, so a gap is not compared as if it were 0.
  if (!h || !k || !d || !a) return std::nullopt;
  return HeroScore{*h, *k, *d, *a};
}

// Here a missing value counts as 0, unlike in hero_score.
HeroScore row_score(const InGameHistoryRow& row) {
  return {static_cast<std::uint32_t>(row.hero_id.value_or(0)), static_cast<std::uint32_t>(row.kills.value_or(0)),
          static_cast<std::uint32_t>(row.deaths.value_or(0)), static_cast<std::uint32_t>(row.assists.value_or(0))};
}

}  // namespace

KnownMatches history_known_matches(store::AppStore& store, std::uint32_t account) {
  KnownMatches known;
  for (const InGameHistoryRow& row : store::in_game_history_list(store, account)) {
    // Rows of another source do not count as evidence, nor does a row without a match id.
    if (row.match_id == 0 || row.source != "played") continue;
    // These rows go in first, so they win over the match records read below.
    known.played.emplace(row.match_id, row_score(row));
  }
  if (auto records = store::store_query_json_rows(store, kPlayedStatement, {std::to_string(account)})) {
    for (const Json& record : *records) {
      const Json* id_text = json_member(record, "matchId");
      if (!id_text || !id_text->is_string()) continue;
      // The records keep the match id as text; one that does not parse as a decimal number is
      // skipped.
      auto match_id = parse_unsigned_decimal(id_text->get_ref<const std::string&>());
      if (!match_id) continue;
      const Json* summary = json_member(record, "summary");
      if (!summary) continue;
      auto score = hero_score(*summary, "heroId", "kills", "deaths", "assists");
      if (score) known.played.emplace(*match_id, *score);  // an entry already there wins
    }
  }
  for (std::uint64_t id : store::ingest_backend_ids_list(store, account)) known.backend_ids.insert(id);
  return known;
}

AttributionVerdict history_attribute_rows(const std::vector<InGameHistoryRow>& rows, const KnownMatches& known) {
  if (rows.empty()) return {};
  if (!known.played.empty()) {
    std::size_t exact = 0;
    for (const InGameHistoryRow& row : rows) {
      auto it = known.played.find(row.match_id);
      if (it == known.played.end()) continue;
      const HeroScore score = row_score(row);
      // One shared match with another hero settles it at once, even after exact matches. The same
      // hero with another score decides nothing and is just not counted.
      if (score.hero_id != it->second.hero_id) return {Verdict::NotOurs, kDifferentHero};
      if (score == it->second) ++exact;
    }
    // Tested only after the loop, so one exact match is enough provided that no row showed a
    // different hero.
    if (exact > 0) return {Verdict::Ours, kScoreMatches};
  }
  // Reached when no played match gave an answer. With fewer than ten backend ids the share is not
  // used and the verdict stays Undecided.
  if (known.backend_ids.size() < kBackendIdsNeeded) return {};
  std::size_t held = 0;
  for (const InGameHistoryRow& row : rows) held += known.backend_ids.contains(row.match_id);
  // The rows are not empty here, so the division is sound. Of 20 rows, 10 held give 0.5 and Ours,
  // 2 held give 0.1 and NotOurs, and 5 held give 0.25 and Undecided.
  const float share = static_cast<float>(held) / static_cast<float>(rows.size());
  if (share >= 0.5f) return {Verdict::Ours, kBackendHolds};
  if (share <= 0.1f) return {Verdict::NotOurs, kBackendLacks};
  return {};
}

AnchorMap bootstrap_anchors(const Json& reply) {
  AnchorMap anchors;
  std::size_t seen = 0;
  for (const Json& entry : reply) {
    // Elements skipped below count too, so nothing after the 500th element is read.
    if (seen++ == kBootstrapEntriesMax) break;
    if (!entry.is_object()) continue;
    const Json* id = json_member(entry, "match_id");
    // The sign is checked because a negative id would wrap to a huge one when read as unsigned.
    if (!id || !id->is_number_integer() || (!id->is_number_unsigned() && id->get<std::int64_t>() < 0)) continue;
    auto score = hero_score(entry, "hero_id", "player_kills", "player_deaths", "player_assists");
    if (score) anchors.insert_or_assign(id->get<std::uint64_t>(), *score);
  }
  return anchors;
}

std::optional<AnchorMap> history_bootstrap_fetch(BootstrapCache& cache, std::uint32_t account, const Clock& clock) {
  if (cache.anchors && cache.anchors->first == account) return cache.anchors->second;
  // The failure time carries no account, so the wait holds for whichever account is asked for;
  // cached anchors are returned before it is looked at.
  if (cache.failed_at && clock.mono() - *cache.failed_at < kBootstrapRetryAfter) return std::nullopt;
  const std::string url =
      matches::match_data_url(fmt::format("/v1/players/{}/match-history?only_stored_history=true", account));
  auto body = backend::backend_request("GET", url, std::nullopt, false);
  std::optional<Json> reply;
  if (body) {
    // A failed request, text that does not parse and a reply that is no array all leave `reply`
    // empty and are handled as one failure.
    if (auto parsed = json_parse_untrusted(*body); parsed && parsed->is_array()) reply = std::move(*parsed);
  }
  if (!reply) {
    log::debug(kHistoryTarget, "history: account {}: deadlock-api bootstrap fetch failed", account);
    cache.failed_at = clock.mono();
    return std::nullopt;
  }
  AnchorMap anchors = bootstrap_anchors(*reply);
  log::info(kHistoryTarget, "history: account {}: deadlock-api bootstrap gave {} anchor matches", account,
            anchors.size());
  cache.failed_at.reset();
  // The cache holds one account, so this replaces another's anchors. An empty map is kept as well,
  // so an account without stored matches is not asked for again while it stays cached.
  cache.anchors.emplace(account, anchors);
  return anchors;
}

}  // namespace qm::history
