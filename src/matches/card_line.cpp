/*
 * Builds the card fields from the reply in a separate object first, then copies into the record
 * those it lacks. The account stored in the record picks the player out of the reply, and that
 * player's team decides both the team number and which brawl score is the player's own. An
 * unreadable team costs only those two values.
 */
#include "matches/card_line.h"

#include <cstdint>
#include <optional>

#include "matches/played_at.h"
#include "matches/player_lookup.h"
#include "matches/record_json.h"
#include "util/text.h"

namespace qm::matches {
namespace {

enum class Team { Amber, Sapphire };

// Accepts numbers and text: 0 and 2 are Amber, 1 and 3 Sapphire, and text matches by substring in
// any ASCII case. Anything else gives no team.
std::optional<Team> backend_team(const Json* team) {
  if (!team) return std::nullopt;
  if (team->is_number()) {
    auto number = json_integer_id(team);
    if (number == 0 || number == 2) return Team::Amber;
    if (number == 1 || number == 3) return Team::Sapphire;
    return std::nullopt;
  }
  if (team->is_string()) {
    const std::string word = to_lower_ascii(team->get_ref<const std::string&>());
    if (word.find("amber") != std::string::npos) return Team::Amber;
    if (word.find("sapphire") != std::string::npos) return Team::Sapphire;
  }
  return std::nullopt;
}

Json number_or_null(const Json& object, std::string_view key) {
  auto number = json_integer_id(json_member(object, key));
  return number ? Json(*number) : Json(nullptr);
}

}  // namespace

bool match_card_line_from_backend(Json& record, const Json& reply) {
  if (!record.is_object()) return false;
  auto account = json_integer_id(json_member(record, "localPlayerAccountId"));
  if (!account) return false;
  const Json* player = match_player_by_account(json_member(reply, "players"), *account);
  if (!player) return false;

  const std::optional<Team> team = backend_team(json_member(*player, "team"));
  Json summary = Json::object();
  summary["heroId"] = number_or_null(*player, "hero_id");
  summary["kills"] = number_or_null(*player, "kills");
  summary["deaths"] = number_or_null(*player, "deaths");
  summary["assists"] = number_or_null(*player, "assists");
  summary["netWorth"] = number_or_null(*player, "total_souls");
  // Both numberings end as 2 or 3, so a reply team of 0 is written as 2.
  summary["teamId"] = team ? Json(*team == Team::Amber ? 2 : 3) : Json(nullptr);
  summary["items"] = match_player_final_items(*player);

  Json update = Json::object();
  update["summary"] = std::move(summary);
  if (auto date = json_integer_id(json_member(reply, "matchDateUnixTime")); date && *date > 0)
    update["playedAt"] = played_at_ms(*date);
  if (auto duration = json_integer_id(json_member(reply, "matchDurationSeconds")); duration && *duration > 0)
    update["matchDuration"] = *duration;
  if (auto mode = json_integer_id(json_member(reply, "gameMode"))) update["gameMode"] = *mode;
  const Json* brawl = json_member(reply, "streetBrawlResults");
  if (brawl && brawl->is_object() && team) {
    auto king = json_integer_id(json_member(*brawl, "hiddenKingScore"));
    auto mother = json_integer_id(json_member(*brawl, "archmotherScore"));
    if (king && mother) {
      const bool amber = *team == Team::Amber;
      // With hiddenKingScore 3 and archmotherScore 1, a Sapphire player gets mine 1 and theirs 3.
      update["brawlScore"] = Json{{"mine", amber ? *king : *mother}, {"theirs", amber ? *mother : *king}};
    }
  }

  bool written = false;
  for (auto& [key, value] : update.items()) {
    auto it = record.find(key);
    // Null counts as missing. An existing summary is kept as a unit, so null fields inside it are
    // not filled from the reply.
    if (it != record.end() && !it->is_null()) continue;
    record[key] = std::move(value);
    written = true;
  }
  return written;
}

}  // namespace qm::matches
