/*
 * Builds the JSON bodies for a running match and for its end. Both carry the match id, the
 * reporter's account id and the ended flag; only the report adds the clock, modes, score and
 * players.
 */
#include "livepush/payloads.h"

#include <cmath>

#include "util/decimal.h"
#include "util/json.h"
#include "util/steam_id.h"

namespace qm::livepush {

std::string livepush_update(const LiveSnapshot& snapshot, std::uint64_t match_id, std::uint64_t reporter_account_id) {
  const LiveMatchState& state = snapshot.match_state;
  Json clock = nullptr;
  // JSON has no NaN or infinity, so a clock that is not finite is sent as null, like an absent
  // one.
  if (state.clock && std::isfinite(*state.clock)) clock = static_cast<double>(*state.clock);
  Json brawl = nullptr;
  if (state.brawl_score) brawl = Json{{"team2", state.brawl_score->team2}, {"team3", state.brawl_score->team3}};
  // Starting from an array makes a snapshot without players give [] and not null.
  Json players = Json::array();
  for (const LivePlayer& p : snapshot.players) {
    auto account = steam_id64_account(p.steam_id);
    // A Steam id that yields no account gives a null accountId, and the player stays in the list
    // with the other values.
    players.push_back(Json{{"accountId", account ? Json(*account) : Json(nullptr)},
                           {"name", p.name},
                           {"heroId", p.hero_id},
                           {"team", p.team},
                           {"kills", p.kills},
                           {"deaths", p.deaths},
                           {"assists", p.assists},
                           {"netWorth", p.net_worth},
                           {"level", p.level}});
  }
  return json_dump(Json{{"matchId", match_id},
                        {"clock", std::move(clock)},
                        {"gameMode", state.game_mode},
                        {"matchMode", state.match_mode},
                        {"reporterAccountId", reporter_account_id},
                        {"ended", false},
                        {"brawlScore", std::move(brawl)},
                        {"players", std::move(players)}});
}

// The reporter id has to be the one the report was started with, so callers pass the stored id.
std::string livepush_end_payload(std::uint64_t match_id, std::uint64_t reporter_account_id) {
  return json_dump(Json{{"matchId", match_id}, {"reporterAccountId", reporter_account_id}, {"ended", true}});
}

}  // namespace qm::livepush
