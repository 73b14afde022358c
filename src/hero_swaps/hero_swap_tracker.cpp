#include "hero_swaps/hero_swap_tracker.h"

#include <array>

#include "store/app_store.h"
#include "store/settings.h"
#include "util/steam_id.h"
#include "util/text.h"

namespace qm::hero_swaps {
namespace {

constexpr std::array<std::string_view, 5> kLobbyPhases = {"MatchIntro", "PreGameWait", "HeroSelection",
                                                          "WaitForMapToLoad", "WaitingForPlayersToJoin"};

void forget_lobby(HeroSwapTracker& tracker) {
  tracker.watching = false;
  tracker.picks.clear();
}

bool eligible(const reader::LivePlayer& player) { return !player.steam_id.empty() && player.hero_id != 0; }

Json account_or_null(std::string_view steam_id) {
  auto account = steam_account_id(steam_id);
  if (!account || *account == 0) return nullptr;
  return *account;
}

void record_first_picks(HeroSwapTracker& tracker, const reader::LiveSnapshot& snapshot) {
  for (const reader::LivePlayer& player : snapshot.players)
    if (eligible(player)) tracker.picks.try_emplace(player.steam_id, player.hero_id);
}

void persist(const shell::AppHandle& app, const Json& record) {
  auto store = app.state<store::AppStore>();
  if (!store) return;
  if (auto stored = store::settings_set(*store, kHeroSwapsPendingKey, json_dump(record)); !stored)
    log::warn(kHeroSwapsTarget, "hero swaps: failed to persist the pending record: {}", stored.error());
}

void match_started(HeroSwapTracker& tracker, const shell::AppHandle& app, const Clock& clock,
                   const reader::LiveSnapshot& snapshot) {
  Json record = hero_swaps_record(snapshot, tracker, clock.unix_ms());
  log::info(kHeroSwapsTarget, "hero swaps: match started (id {}) with {} swap(s) among {} tracked pick(s)",
            snapshot.match_state.match_id, record["swaps"].size(), tracker.picks.size());
  if (!tracker.picks.empty()) persist(app, record);
  forget_lobby(tracker);
}

}  // namespace

bool watched_lobby_state(const reader::LiveSnapshot& snapshot) {
  const std::string mode = to_lower_ascii(snapshot.match_state.match_mode);
  if (mode != "ranked" && mode != "newplayerplacement") return false;
  for (std::string_view phase : kLobbyPhases)
    if (snapshot.match_state.game_phase == phase) return true;
  return false;
}

Json hero_swaps_record(const reader::LiveSnapshot& snapshot, const HeroSwapTracker& tracker, std::uint64_t at_ms) {
  Json swaps = Json::array();
  for (const reader::LivePlayer& player : snapshot.players) {
    if (!eligible(player)) continue;
    auto pick = tracker.picks.find(player.steam_id);
    if (pick == tracker.picks.end() || pick->second == player.hero_id) continue;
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

void hero_swaps_step(HeroSwapTracker& tracker, const shell::AppHandle& app, const Clock& clock,
                     reader::LiveSnapshot& snapshot) {
  std::lock_guard lock(tracker.mutex);
  const bool lobby = watched_lobby_state(snapshot);
  const std::string& phase = snapshot.match_state.game_phase;
  if (lobby) {
    if (!tracker.watching) {
      tracker.watching = true;
      tracker.picks.clear();
      log::info(kHeroSwapsTarget, "hero swaps: watching the {} pre-game lobby from phase {}",
                snapshot.match_state.match_mode, phase);
    }
    record_first_picks(tracker, snapshot);
  } else if (tracker.watching && phase == "GameInProgress") {
    match_started(tracker, app, clock, snapshot);
  } else if (tracker.watching) {
    log::info(kHeroSwapsTarget, "hero swaps: lobby closed without a match start (phase {}); reset", phase);
    forget_lobby(tracker);
  }
  display_hero_ids_apply(tracker, snapshot);
}

void display_hero_ids_apply(const HeroSwapTracker& tracker, reader::LiveSnapshot& snapshot) {
  const bool first_picks = tracker.watching && watched_lobby_state(snapshot);
  for (reader::LivePlayer& player : snapshot.players) {
    if (!first_picks) {
      player.display_hero_id = player.hero_id;
      continue;
    }
    auto pick = tracker.picks.find(player.steam_id);
    player.display_hero_id = pick == tracker.picks.end() ? 0 : pick->second;
  }
}

void display_hero_ids_overlay(const shell::AppHandle& app, reader::LiveSnapshot& snapshot) {
  auto tracker = app.state<HeroSwapTracker>();
  if (!tracker) return;
  std::lock_guard lock(tracker->mutex);
  display_hero_ids_apply(*tracker, snapshot);
}

void hero_swaps_reset(HeroSwapTracker& tracker) {
  std::lock_guard lock(tracker.mutex);
  forget_lobby(tracker);
}

}  // namespace qm::hero_swaps
