/*
 * Keeps the c4_games rows by upsert, by delete on game code and by a purge of expired rows. The
 * store's results are discarded, so callers never learn of a failure.
 */
#include "c4/saved_games.h"

#include "store/app_store.h"

namespace qm::c4 {
namespace {

// Saving a known game code again replaces its other columns, so the time to live starts anew with
// each save.
constexpr std::string_view kUpsert =
    "INSERT INTO c4_games (game_code, account_id, browser_session_id, game_type, saved_at, ttl_ms)\n"
    "  VALUES (?1, ?2, ?3, ?4, ?5, ?6)\n"
    "  ON CONFLICT(game_code) DO UPDATE SET\n"
    "    account_id = excluded.account_id,\n"
    "    browser_session_id = excluded.browser_session_id,\n"
    "    game_type = excluded.game_type,\n"
    "    saved_at = excluded.saved_at,\n"
    "    ttl_ms = excluded.ttl_ms";

}  // namespace

void c4_game_save(store::AppStore& store, const C4State& state, std::string_view browser_session_id,
                  std::optional<std::uint64_t> account, std::uint64_t now_ms) {
  if (!state.game_code.is_string() || !state.game.is_object()) return;
  const char* type = nullptr;
  std::int64_t ttl = 0;
  // Ranked is tested first, so a game flagged both ranked and persistent gets the 48 hours.
  if (json_bool(state.game, "rankedGame") == true) {
    type = "ranked";
    ttl = kRankedTtlMs;
  } else if (json_bool(state.game, "persistentGame") == true) {
    type = "async";
    ttl = kAsyncTtlMs;
  } else {
    return;  // a live game
  }
  std::optional<std::string> account_text;
  if (account) account_text = std::to_string(*account);
  (void)store.exec(kUpsert, {state.game_code.get<std::string>(), account_text, browser_session_id, type,
                             static_cast<std::int64_t>(now_ms), ttl});
}

void c4_game_delete(store::AppStore& store, std::string_view game_code) {
  (void)store.exec("DELETE FROM c4_games WHERE game_code = ?1", {game_code});
}

// The comparison is strict: an async row saved at 1,000 survives a purge at 86,401,000 and goes at
// 86,401,001.
void c4_games_purge(store::AppStore& store, std::uint64_t now_ms) {
  (void)store.exec("DELETE FROM c4_games WHERE game_type = 'live'");
  (void)store.exec("DELETE FROM c4_games WHERE (saved_at + ttl_ms) < ?1", {static_cast<std::int64_t>(now_ms)});
}

}  // namespace qm::c4
