/*
 * Compares the first hero seen for each player in a pre-game lobby with the hero held when the
 * match starts. lobby_follow turns on the `watching` flag: lobby passes collect picks, a
 * GameInProgress pass writes the record and forgets the lobby, and another phase just forgets it.
 * The step functions set the display heroes after that, under the same lock, so these follow the
 * state just reached.
 */
#include "hero_swaps/hero_swap_tracker.h"

#include <algorithm>
#include <array>

#include "store/app_store.h"
#include "store/settings.h"
#include "util/steam_id.h"
#include "util/text.h"

namespace qm::hero_swaps {
namespace {

// Compared as exact text, unlike the match mode, which is lowercased first.
constexpr std::array<std::string_view, 5> kLobbyPhases = {"MatchIntro", "PreGameWait", "HeroSelection",
                                                          "WaitForMapToLoad", "WaitingForPlayersToJoin"};

void forget_lobby(HeroSwapLobby& lobby) {
  lobby.watching = false;
  lobby.picks.clear();
}

// Hero 0 counts as no hero, so it is neither kept as a first pick nor reported as the result of a
// swap.
bool eligible(const reader::LivePlayer& player) { return !player.steam_id.empty() && player.hero_id != 0; }

// Null stands for a Steam id that gives no account or gives account 0.
Json account_or_null(std::string_view steam_id) {
  auto account = steam_account_id(steam_id);
  if (!account || *account == 0) return nullptr;
  return *account;
}

// try_emplace leaves an existing entry alone, so a player seen with hero 12 and then 15 stays at
// 12. A player who shows a hero only in a later pass is added then.
void record_first_picks(HeroSwapLobby& lobby, const reader::LiveSnapshot& snapshot) {
  for (const reader::LivePlayer& player : snapshot.players)
    if (eligible(player)) lobby.picks.try_emplace(player.steam_id, player.hero_id);
}

void persist(store::AppStore* store, const Json& record) {
  if (!store) return;
  if (auto stored = store::settings_set(*store, kHeroSwapsPendingKey, json_dump(record)); !stored)
    log::warn(kHeroSwapsTarget, "hero swaps: failed to persist the pending record: {}", stored.error());
}

void match_started(HeroSwapLobby& lobby, store::AppStore* store, const Clock& clock,
                   const reader::LiveSnapshot& snapshot) {
  // The record must be built before forget_lobby, which clears the picks it is compared with.
  Json record = hero_swaps_record(snapshot, lobby, clock.unix_ms());
  log::info(kHeroSwapsTarget, "hero swaps: match started (id {}) with {} swap(s) among {} tracked pick(s)",
            snapshot.match_state.match_id, record["swaps"].size(), lobby.picks.size());
  // Without picks there was nothing to compare, and the setting keeps its earlier text. With picks
  // but no trades a record with an empty "swaps" array is written.
  if (!lobby.picks.empty()) persist(store, record);
  forget_lobby(lobby);
}

}  // namespace

bool watched_lobby_state(const reader::LiveSnapshot& snapshot) {
  const std::string mode = to_lower_ascii(snapshot.match_state.match_mode);
  if (mode != "ranked" && mode != "newplayerplacement") return false;
  for (std::string_view phase : kLobbyPhases)
    if (snapshot.match_state.game_phase == phase) return true;
  return false;
}

Json hero_swaps_record(const reader::LiveSnapshot& snapshot, const HeroSwapLobby& lobby, std::uint64_t at_ms) {
  Json swaps = Json::array();
  for (const reader::LivePlayer& player : snapshot.players) {
    if (!eligible(player)) continue;
    auto pick = lobby.picks.find(player.steam_id);
    // A player never seen in the lobby has no first pick and is left out. A pick of 12 and a hero
    // of 15 now give "from" 12 and "to" 15; a hero traded away and back gives no entry, as only
    // the two ends are compared.
    if (pick == lobby.picks.end() || pick->second == player.hero_id) continue;
    swaps.push_back(Json{{"accountId", account_or_null(player.steam_id)},
                         {"slot", player.slot},
                         {"team", player.team},
                         {"from", pick->second},
                         {"to", player.hero_id}});
  }
  const std::string& id = snapshot.match_state.match_id;
  return Json{{"matchId", id.empty() || id == "0" ? Json(nullptr) : Json(id)},
              {"at", at_ms},
              {"swaps", std::move(swaps)}};
}

namespace {

// Runs one pass of the state machine; the caller holds the tracker's lock.
void lobby_follow(HeroSwapLobby& lobby, store::AppStore* store, const Clock& clock,
                  const reader::LiveSnapshot& snapshot) {
  const bool in_lobby = watched_lobby_state(snapshot);
  const std::string& phase = snapshot.match_state.game_phase;
  if (in_lobby) {
    if (!lobby.watching) {
      lobby.watching = true;
      lobby.picks.clear();
      log::info(kHeroSwapsTarget, "hero swaps: watching the {} pre-game lobby from phase {}",
                snapshot.match_state.match_mode, phase);
    }
    record_first_picks(lobby, snapshot);
  } else if (lobby.watching && phase == "GameInProgress") {
    // This clears `watching`, so the following GameInProgress passes match no branch and the
    // record is written once per lobby. A match whose lobby was not watched writes nothing.
    match_started(lobby, store, clock, snapshot);
  } else if (lobby.watching) {
    // Also reached when the phase is still a lobby phase but the match mode is no longer a tracked
    // one.
    log::info(kHeroSwapsTarget, "hero swaps: lobby closed without a match start (phase {}); reset", phase);
    forget_lobby(lobby);
  }
}

// Shared by the test for a difference and by the writing of the values, so the two cannot
// disagree.
std::int32_t display_hero_id(const HeroSwapLobby& lobby, bool first_picks, const reader::LivePlayer& player) {
  if (!first_picks) return player.hero_id;
  auto pick = lobby.picks.find(player.steam_id);
  return pick == lobby.picks.end() ? 0 : pick->second;
}

}  // namespace

void hero_swaps_step(HeroSwapTracker& tracker, store::AppStore* store, const Clock& clock,
                     reader::LiveSnapshot& snapshot) {
  tracker.lobby.with([&](HeroSwapLobby& lobby) {
    // Must come first: in the pass that starts the match the lobby is already forgotten when the
    // display heroes are set, so they show the real heroes at once.
    lobby_follow(lobby, store, clock, snapshot);
    display_hero_ids_apply(lobby, snapshot);
  });
}

void hero_swaps_step(HeroSwapTracker& tracker, store::AppStore* store, const Clock& clock,
                     reader::SharedSnapshot& snapshot) {
  tracker.lobby.with([&](HeroSwapLobby& lobby) {
    lobby_follow(lobby, store, clock, *snapshot);
    // Worked out after lobby_follow, which may just have switched `watching`.
    const bool first_picks = lobby.watching && watched_lobby_state(*snapshot);
    const bool differs = std::ranges::any_of(snapshot->players, [&](const reader::LivePlayer& player) {
      return player.display_hero_id != display_hero_id(lobby, first_picks, player);
    });
    // edit() is what gives the caller a copy of its own, so it is called only when a value would
    // change.
    if (differs) display_hero_ids_apply(lobby, snapshot.edit());
  });
}

void display_hero_ids_apply(const HeroSwapLobby& lobby, reader::LiveSnapshot& snapshot) {
  const bool first_picks = lobby.watching && watched_lobby_state(snapshot);
  for (reader::LivePlayer& player : snapshot.players) player.display_hero_id = display_hero_id(lobby, first_picks, player);
}

void display_hero_ids_overlay(HeroSwapTracker& tracker, reader::LiveSnapshot& snapshot) {
  tracker.lobby.with([&](const HeroSwapLobby& lobby) { display_hero_ids_apply(lobby, snapshot); });
}

void hero_swaps_reset(HeroSwapTracker& tracker) {
  tracker.lobby.with(forget_lobby);
}

}  // namespace qm::hero_swaps
