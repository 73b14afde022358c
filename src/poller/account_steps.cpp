/*
 * Turns one snapshot of the game into what two other workers take: the live push manager gets a
 * copied view of the match, and the history manager gets a Tick with process, module base and
 * account. For the Tick, history_target_step asks history_target_account, which tries its sources
 * in order. Nothing is kept here between calls, and either step does nothing when its manager is
 * null.
 */
#include "poller/account_steps.h"

#include <limits>

#include "history/manager.h"
#include "livepush/manager.h"
#include "platform/steam_registry.h"
#include "poller/live_steps.h"
#include "matches/postmatch_inflight.h"
#include "store/app_store.h"
#include "store/settings.h"
#include "util/steam_id.h"

namespace qm::poller {
namespace {

std::optional<std::uint32_t> as_account(std::optional<std::uint64_t> value) {
  // The range check keeps the cast below from wrapping: 4294967297 would otherwise pass for
  // account 1.
  if (!value || *value == 0 || *value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// The pointer leads into `snapshot`, so it holds only while that snapshot lives and its players
// are not changed.
const reader::LivePlayer* local_of(const reader::LiveSnapshot& snapshot) {
  for (const reader::LivePlayer& player : snapshot.players)
    if (player.is_local) return &player;
  return nullptr;
}

}  // namespace

bool pass_idle(const reader::LiveSnapshot& snapshot) {
  const reader::MatchState& state = snapshot.match_state;
  // Any phase other than "GameInProgress" counts as outside, whatever the mode; within that phase
  // only an unset mode does.
  const bool outside_match = state.game_phase != "GameInProgress" || match_mode_unset(state.match_mode);
  return outside_match && !matches::postmatch_inflight_any();
}

livepush::LiveSnapshot livepush_view(const reader::LiveSnapshot& snapshot) {
  livepush::LiveSnapshot view;
  view.spectating = snapshot.spectating;
  const reader::MatchState& state = snapshot.match_state;
  view.match_state = {state.match_id, state.game_phase, state.game_mode, state.match_mode, state.clock, std::nullopt};
  if (state.brawl_score) view.match_state.brawl_score = livepush::BrawlScore{state.brawl_score->team2, state.brawl_score->team3};
  view.players.reserve(snapshot.players.size());
  for (const reader::LivePlayer& p : snapshot.players)
    view.players.push_back({p.steam_id, p.name, p.hero_id, p.team, p.kills, p.deaths, p.assists, p.net_worth, p.level,
                            p.is_local});
  return view;
}

void live_report_step(livepush::LivePushManager* manager, store::AppStore* store, const reader::LiveSnapshot& snapshot) {
  if (!manager) return;
  livepush::livepush_on_tick(*manager, store, livepush_view(snapshot));
}

std::optional<std::uint32_t> history_target_account(store::AppStore* store, const reader::LiveSnapshot& snapshot) {
  // A local player whose id gives no account does not end the search; the next source is tried.
  if (const reader::LivePlayer* local = local_of(snapshot))
    if (auto account = as_account(steam_account_id(local->steam_id))) return account;
  if (auto active = platform::steam_active_user(); active && *active != 0) return active;
  if (store) return as_account(store::current_steam_account_id(*store));
  return std::nullopt;
}

void history_target_step(history::HistoryManager* manager, store::AppStore* store,
                         const reader::LiveSnapshot& snapshot, const GameIdentity& game) {
  // The pid and the base are dereferenced in the message below, so both must be set.
  if (!manager || !game.pid || !game.client_base) return;
  auto account = history_target_account(store, snapshot);
  if (!account) return;
  (void)manager->commands.send(history::HistoryMsg::Tick{
      .build_id = game.build_id.value_or("unknown"),
      .client_base = *game.client_base,
      .pid = *game.pid,
      .account_id = *account,
      .harvest = game.idle,
  });
}

}  // namespace qm::poller
