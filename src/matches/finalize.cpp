/*
 * Turns the last live snapshot of a match into its stored "played" record. Under one hold of the
 * store connection it checks that no record exists, takes the pending hero swaps and builds,
 * assembles the JSON and stores it, and only then commits the takes. Once the hold is released, a
 * new record is entered in the ledger, announced as a status and, when builds were taken, followed
 * by their upload on the worker pool.
 */
#include "matches/finalize.h"

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "matches/log_target.h"
#include "matches/match_status.h"
#include "matches/pending_take.h"
#include "matches/record_store.h"
#include "matches/stages.h"
#include "matches/uploads.h"
#include "store/app_store.h"
#include "store/settings.h"
#include "util/steam_id.h"
#include "util/text.h"
#include "util/worker_pool.h"

namespace qm::matches {
namespace {

using reader::LivePlayer;
using reader::LiveSnapshot;

// A null player with `spectated` false means the local player could not be determined, which is
// different from having watched the match. The pointer refers into the snapshot's player list, so
// the snapshot must outlive it.
struct LocalPlayer {
  const LivePlayer* player = nullptr;
  bool spectated = false;
};

// Account 0 is treated as no account, so it can neither match the signed-in user nor reach the
// record.
std::optional<std::uint64_t> player_account(const LivePlayer& player) {
  auto account = steam_account_id(player.steam_id);
  if (!account || *account == 0) return std::nullopt;
  return account;
}

LocalPlayer settle_local_player(store::AppStore& store, const LiveSnapshot& snapshot) {
  for (const LivePlayer& player : snapshot.players) {
    if (!player.is_local) continue;
    // The first entry marked local decides. Without the snapshot's spectating flag, it still
    // counts as a spectator if it has hero 0 and a team other than 2 and 3; hero 0 on team 2
    // remains a player.
    const bool spectating = snapshot.spectating || (player.hero_id == 0 && player.team != 2 && player.team != 3);
    return spectating ? LocalPlayer{nullptr, true} : LocalPlayer{&player, false};
  }
  if (snapshot.spectating) return {nullptr, true};
  // No entry is marked local, so the signed-in account is looked up among the players instead.
  auto signed_in = store::current_steam_account_id(store);
  if (!signed_in || snapshot.players.empty()) return {};
  for (const LivePlayer& player : snapshot.players)
    if (player_account(player) == *signed_in) return {&player, false};
  return {};
}

// Whole seconds of the game clock: negative and not-a-number as 0, the
// fraction dropped, at most the largest signed 64-bit number.
std::optional<std::int64_t> match_duration(const std::optional<float>& clock) {
  if (!clock) return std::nullopt;
  const double seconds = static_cast<double>(*clock);
  if (std::isnan(seconds) || seconds <= 0) return 0;
  // The bound is 2^63, one above the largest signed 64-bit number, which a double cannot hold
  // exactly. Casting a value this large would be undefined, so it is caught before the cast.
  if (seconds >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(seconds);
}

// Counts back from `t0` by the game clock to estimate the start: `t0` 1,700,000,000,000 with 1,800
// seconds gives 1,699,998,200,000. Without a duration `t0` itself is used, and an overflow in
// either step gives the smallest 64-bit number.
std::int64_t played_at(std::int64_t t0, std::optional<std::int64_t> duration) {
  if (!duration) return t0;
  std::int64_t millis = 0;
  if (__builtin_mul_overflow(*duration, std::int64_t{1000}, &millis)) return std::numeric_limits<std::int64_t>::min();
  std::int64_t at = 0;
  if (__builtin_sub_overflow(t0, millis, &at)) return std::numeric_limits<std::int64_t>::min();
  return at;
}

// Scores are seen from the local player's side: 3 for team 2 and 1 for team 3 become mine 1,
// theirs 3 for a player on team 3. With no local player, team 2's view is used.
Json brawl_score_json(const LiveSnapshot& snapshot, const LivePlayer* local) {
  const auto& score = snapshot.match_state.brawl_score;
  if (!score) return nullptr;
  if (local && local->team == 3) return Json{{"mine", score->team3}, {"theirs", score->team2}};
  return Json{{"mine", score->team2}, {"theirs", score->team3}};
}

Json summary_json(const LivePlayer* local) {
  if (!local) return nullptr;
  return Json{{"heroId", local->hero_id},
              {"kills", local->kills},
              {"deaths", local->deaths},
              {"assists", local->assists},
              {"teamId", local->team}};
}

// The default outcome is Existed, so an empty `{}` returned from the store step means a record was
// already there.
struct Finalized {
  enum class Outcome { Existed, Stored, Refused, Failed } outcome = Outcome::Existed;
  std::string error;
  bool has_builds = false;
};

// The record of the match, built from the tick and the pending records.
Json played_record(store::AppStore& store, const LiveSnapshot& snapshot, const std::string& id, const Clock& clock,
                   const PendingTake& swaps, const PendingTake& builds, std::int64_t t0) {
  const LocalPlayer local = settle_local_player(store, snapshot);
  const auto& state = snapshot.match_state;
  const bool brawl = icontains_ascii(state.game_mode, "brawl");
  const auto duration = match_duration(state.clock);
  Json account = nullptr;
  if (local.player)
    if (auto number = player_account(*local.player)) account = std::to_string(*number);
  Json amber_won = nullptr;
  // Set only for a brawl with a score: 3 to 1 for team 2 gives true, 1 to 3 false. Otherwise it
  // stays null, and for other modes enrichment can fill it from the metadata's winner.
  if (brawl && state.brawl_score) amber_won = state.brawl_score->team2 > state.brawl_score->team3;

  Json record = Json::object();
  record["matchId"] = id;
  record["storedAt"] = clock.unix_ms();
  record["playedAt"] = played_at(t0, duration);
  record["matchDuration"] = duration ? Json(*duration) : Json(nullptr);
  record["status"] = "played";
  record["localPlayerAccountId"] = std::move(account);
  record["spectated"] = local.spectated;
  record["gameMode"] = brawl ? 4 : 1;
  record["matchMode"] = match_mode_number(state.match_mode);
  record["brawlScore"] = brawl_score_json(snapshot, local.player);
  record["amberHandWon"] = std::move(amber_won);
  record["clusterId"] = nullptr;
  record["metadataSalt"] = nullptr;
  record["summary"] = summary_json(local.player);
  record["heroSwaps"] = swaps.value ? *swaps.value : Json(nullptr);
  // The flag follows whether the take gave a value, not what that value holds, so an empty list
  // still counts as resolved.
  record["swapsResolved"] = swaps.value.has_value();
  record["heroBuilds"] = builds.value ? *builds.value : Json(nullptr);
  record["buildsResolved"] = builds.value.has_value();
  return record;
}

// From the exists check to the store under one hold of the connection, so
// a record that another thread stores meanwhile is never overwritten.
Finalized store_played(store::AppStore& store, const LiveSnapshot& snapshot, std::uint64_t match_id,
                       const Clock& clock) {
  const std::string id = std::to_string(match_id);
  return store.with_connection([&](store::Connection&) -> Finalized {
    if (match_record_exists(store, id)) return {};
    const std::int64_t t0 = static_cast<std::int64_t>(clock.unix_ms());
    const PendingTake swaps = hero_swaps_take_pending(store, match_id, clock);
    const PendingTake builds = hero_builds_take_pending(store, match_id, clock);
    const Json record = played_record(store, snapshot, id, clock, swaps, builds, t0);
    auto stored = match_record_store(store, record);
    if (!stored) return {Finalized::Outcome::Failed, stored.error()};
    if (!*stored) return {Finalized::Outcome::Refused};
    // Reached only once the record is stored. A failed or refused store returns earlier and leaves
    // both takes uncommitted.
    pending_commit(store, swaps);
    pending_commit(store, builds);
    return {Finalized::Outcome::Stored, {}, builds.value.has_value()};
  });
}

void builds_upload_start(const MatchWork& work, std::uint64_t match_id) {
  pool_post([work, match_id] { (void)match_builds_upload(work, match_id); });
}

}  // namespace

// Names match regardless of case, so "ranked" gives 4. An unknown name gives null, which
// match_summary_fields treats as missing and can later fill from the metadata.
Json match_mode_number(std::string_view match_mode) {
  constexpr std::array<std::pair<std::string_view, int>, 6> kModes = {{{"Unranked", 1},
                                                                       {"PrivateLobby", 2},
                                                                       {"CoopBot", 3},
                                                                       {"Ranked", 4},
                                                                       {"HeroLabs", 7},
                                                                       {"NewPlayerPlacement", 8}}};
  for (const auto& [name, number] : kModes)
    if (iequals_ascii(match_mode, name)) return number;
  return nullptr;
}

// The tick must carry a roster, since it is read without a check. Calling again for a match
// already stored changes nothing.
void match_finalize_played(const MatchWork& work, const reader::LiveTick& tick, std::uint64_t match_id,
                           const Clock& clock) {
  if (match_id == 0) return;
  auto store = work.store;
  if (!store) return;
  const Finalized done = store_played(*store, *tick.roster, match_id, clock);
  switch (done.outcome) {
    case Finalized::Outcome::Existed:
    // Neither case writes a ledger stage or sends a status, so a repeated call is not announced
    // twice.
    case Finalized::Outcome::Refused:
      return;
    case Finalized::Outcome::Failed:
      log::warn(kMatchesTarget, "match {}: failed to store played row: {}", match_id, done.error);
      ledger_match_stage(work, match_id, "played", false, Json{{"error", done.error}});
      return;
    case Finalized::Outcome::Stored:
      break;
  }
  log::info(kMatchesTarget, "match {}: stored as played", match_id);
  ledger_match_stage(work, match_id, "played", true);
  match_status_emit(work.status, std::to_string(match_id), "played");
  if (done.has_builds) builds_upload_start(work, match_id);
}

}  // namespace qm::matches
