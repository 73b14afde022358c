#pragma once
// The saved board games in app.db's table c4_games: one row per persistent
// ("async") or ranked game the service told us of, with a time to live by
// type. Live games are never written. Nothing reads the rows back here;
// every failure is silent, as a lost row costs nothing but a reminder.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "c4/state.h"

namespace qm::store {
class AppStore;
}

namespace qm::c4 {

inline constexpr std::int64_t kRankedTtlMs = 172'800'000;  // 48 hours
inline constexpr std::int64_t kAsyncTtlMs = 86'400'000;    // 24 hours

// Writes the row of the state's current game when it is ranked or
// persistent; `account` is the signed-in account, `now_ms` the time of the
// write.
void c4_game_save(store::AppStore& store, const C4State& state, std::string_view browser_session_id,
                  std::optional<std::uint64_t> account, std::uint64_t now_ms);

void c4_game_delete(store::AppStore& store, std::string_view game_code);

// At the worker's start: live rows, then rows whose time is up at `now_ms`.
void c4_games_purge(store::AppStore& store, std::uint64_t now_ms);

}  // namespace qm::c4
