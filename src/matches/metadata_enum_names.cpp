/*
 * Finds an enumerator's number from its text name in tables fixed at compile time. Each enum has
 * one array of name and number pairs, and a further table ties a message and field to the array
 * that applies. The lookup first finds the row for the message and field, then searches that row's
 * array alone, so a name is not matched against another field's enum. Nothing here changes at run
 * time, so calls need no lock and no set-up.
 */
#include "matches/metadata_enum_names.h"

#include <span>

namespace qm::matches {
namespace {

struct Enumerator {
  std::string_view name;
  // Stored beside the name instead of taken from the position in the array, because the numbers
  // can skip, start at 1 or repeat.
  std::int32_t number;
};

// Shared by the seven team rows of the field table. The numbers jump from 1 to 16, so a position
// in this array would give the spectators 2.
constexpr Enumerator kLobbyTeam[] = {
    {"k_ECitadelLobbyTeam_Team0", 0}, {"k_ECitadelLobbyTeam_Team1", 1}, {"k_ECitadelLobbyTeam_Spectator", 16}};

// The 4 here is the number payload_arrays.cpp compares game_mode with, so the two must stay equal.
constexpr Enumerator kGameMode[] = {
    {"k_ECitadelGameMode_Invalid", 0},     {"k_ECitadelGameMode_Normal", 1},
    {"k_ECitadelGameMode_1v1Test", 2},     {"k_ECitadelGameMode_Sandbox", 3},
    {"k_ECitadelGameMode_StreetBrawl", 4}, {"k_ECitadelGameMode_ExploreNYC", 5},
    {"k_ECitadelGameMode_Internal", 6},
};

// 8 has had two names.
constexpr Enumerator kMatchMode[] = {
    {"k_ECitadelMatchMode_Invalid", 0},     {"k_ECitadelMatchMode_Unranked", 1},
    {"k_ECitadelMatchMode_PrivateLobby", 2}, {"k_ECitadelMatchMode_CoopBot", 3},
    {"k_ECitadelMatchMode_Ranked", 4},      {"k_ECitadelMatchMode_ServerTest", 5},
    {"k_ECitadelMatchMode_Tutorial", 6},    {"k_ECitadelMatchMode_HeroLabs", 7},
    {"k_ECitadelMatchMode_Calibration", 8}, {"k_ECitadelMatchMode_NewPlayerPlacement", 8},
};

// 0 is a real outcome, so a caller has to test whether the optional holds a number, not whether
// the number is non-zero.
constexpr Enumerator kMatchOutcome[] = {
    {"k_eOutcome_TeamWin", 0}, {"k_eOutcome_Error", 1}, {"k_eOutcome_MatchDraw", 2}};

constexpr Enumerator kBotDifficulty[] = {
    {"k_ECitadelBotDifficulty_None", 0}, {"k_ECitadelBotDifficulty_Easy", 1},
    {"k_ECitadelBotDifficulty_Medium", 2}, {"k_ECitadelBotDifficulty_Hard", 3},
    {"k_ECitadelBotDifficulty_Nightmare", 4}, {"k_ECitadelBotDifficulty_Guided", 5},
};

// The legacy list below relies on this order: its number is 16 times the team plus the number
// here. Tier2_Lane3 is 7 here, 7 for team 0 there and 16 + 7 = 23 for team 1.
constexpr Enumerator kTeamObjective[] = {
    {"k_eCitadelTeamObjective_Core", 0},
    {"k_eCitadelTeamObjective_Tier1_Lane1", 1},
    {"k_eCitadelTeamObjective_Tier1_Lane2", 2},
    {"k_eCitadelTeamObjective_Tier1_Lane3", 3},
    {"k_eCitadelTeamObjective_Tier1_Lane4", 4},
    {"k_eCitadelTeamObjective_Tier2_Lane1", 5},
    {"k_eCitadelTeamObjective_Tier2_Lane2", 6},
    {"k_eCitadelTeamObjective_Tier2_Lane3", 7},
    {"k_eCitadelTeamObjective_Tier2_Lane4", 8},
    {"k_eCitadelTeamObjective_Titan", 9},
    {"k_eCitadelTeamObjective_TitanShieldGenerator_1", 10},
    {"k_eCitadelTeamObjective_TitanShieldGenerator_2", 11},
    {"k_eCitadelTeamObjective_BarrackBoss_Lane1", 12},
    {"k_eCitadelTeamObjective_BarrackBoss_Lane2", 13},
    {"k_eCitadelTeamObjective_BarrackBoss_Lane3", 14},
    {"k_eCitadelTeamObjective_BarrackBoss_Lane4", 15},
};

// Team 0's objectives 0 to 15 and team 1's 16 to 31 in the same order as
// the team objectives, then the mid boss.
constexpr Enumerator kLegacyObjective[] = {
    {"k_eCitadelObjective_Team0_Core", 0},
    {"k_eCitadelObjective_Team0_Tier1_Lane1", 1},
    {"k_eCitadelObjective_Team0_Tier1_Lane2", 2},
    {"k_eCitadelObjective_Team0_Tier1_Lane3", 3},
    {"k_eCitadelObjective_Team0_Tier1_Lane4", 4},
    {"k_eCitadelObjective_Team0_Tier2_Lane1", 5},
    {"k_eCitadelObjective_Team0_Tier2_Lane2", 6},
    {"k_eCitadelObjective_Team0_Tier2_Lane3", 7},
    {"k_eCitadelObjective_Team0_Tier2_Lane4", 8},
    {"k_eCitadelObjective_Team0_Titan", 9},
    {"k_eCitadelObjective_Team0_TitanShieldGenerator_1", 10},
    {"k_eCitadelObjective_Team0_TitanShieldGenerator_2", 11},
    {"k_eCitadelObjective_Team0_BarrackBoss_Lane1", 12},
    {"k_eCitadelObjective_Team0_BarrackBoss_Lane2", 13},
    {"k_eCitadelObjective_Team0_BarrackBoss_Lane3", 14},
    {"k_eCitadelObjective_Team0_BarrackBoss_Lane4", 15},
    {"k_eCitadelObjective_Team1_Core", 16},
    {"k_eCitadelObjective_Team1_Tier1_Lane1", 17},
    {"k_eCitadelObjective_Team1_Tier1_Lane2", 18},
    {"k_eCitadelObjective_Team1_Tier1_Lane3", 19},
    {"k_eCitadelObjective_Team1_Tier1_Lane4", 20},
    {"k_eCitadelObjective_Team1_Tier2_Lane1", 21},
    {"k_eCitadelObjective_Team1_Tier2_Lane2", 22},
    {"k_eCitadelObjective_Team1_Tier2_Lane3", 23},
    {"k_eCitadelObjective_Team1_Tier2_Lane4", 24},
    {"k_eCitadelObjective_Team1_Titan", 25},
    {"k_eCitadelObjective_Team1_TitanShieldGenerator_1", 26},
    {"k_eCitadelObjective_Team1_TitanShieldGenerator_2", 27},
    {"k_eCitadelObjective_Team1_BarrackBoss_Lane1", 28},
    {"k_eCitadelObjective_Team1_BarrackBoss_Lane2", 29},
    {"k_eCitadelObjective_Team1_BarrackBoss_Lane3", 30},
    {"k_eCitadelObjective_Team1_BarrackBoss_Lane4", 31},
    {"k_eCitadelObjective_Neutral_Mid", 32},
};

constexpr Enumerator kCombatType[] = {
    {"k_eCombatType_Out", 0}, {"k_eCombatType_Player", 1}, {"k_eCombatType_EnemyNPC", 2},
    {"k_eCombatType_Neutral", 3}};

constexpr Enumerator kMoveType[] = {
    {"k_eMoveType_Normal", 0},      {"k_eMoveType_Ability", 1},      {"k_eMoveType_AbilityDebuff", 2},
    {"k_eMoveType_GroundDash", 3},  {"k_eMoveType_Slide", 4},        {"k_eMoveType_RopeClimbing", 5},
    {"k_eMoveType_Ziplining", 6},   {"k_eMoveType_InAir", 7},        {"k_eMoveType_AirDash", 8},
};

constexpr Enumerator kStatType[] = {
    {"k_eType_Damage", 0},    {"k_eType_Healing", 1},      {"k_eType_HealPrevented", 2},
    {"k_eType_Mitigated", 3}, {"k_eType_LethalDamage", 4}, {"k_eType_Regen", 5},
};

// Numbering starts at 1, so no name here gives 0. Names such as k_ePlayers do not say which enum
// they belong to; the field's row does.
constexpr Enumerator kGoldSource[] = {
    {"k_ePlayers", 1},           {"k_eLaneCreeps", 2},  {"k_eNeutrals", 3},
    {"k_eBosses", 4},            {"k_eTreasure", 5},    {"k_eAssists", 6},
    {"k_eDenies", 7},            {"k_eTeamBonus", 8},   {"k_eAbilityAssassinate", 9},
    {"k_eItemTrophyCollector", 10}, {"k_eItemCultistSacrifice", 11}, {"k_eBreakable", 12},
};

// One row of the lookup. Message and field are both needed as the key, since team and winning_team
// each occur in more than one message.
struct EnumField {
  std::string_view message;
  std::string_view field;
  std::span<const Enumerator> enumerators;
};

// Each message and field pair occurs once. The search stops at the first match, so a second row
// for the same pair would never be read. A new enum field needs a row here as well as its array.
constexpr EnumField kEnumFields[] = {
    {"CMsgMatchMetaDataContents.MatchInfo", "match_outcome", kMatchOutcome},
    {"CMsgMatchMetaDataContents.MatchInfo", "winning_team", kLobbyTeam},
    {"CMsgMatchMetaDataContents.MatchInfo", "game_mode", kGameMode},
    {"CMsgMatchMetaDataContents.MatchInfo", "match_mode", kMatchMode},
    {"CMsgMatchMetaDataContents.MatchInfo", "bot_difficulty", kBotDifficulty},
    {"CMsgMatchMetaDataContents.Players", "team", kLobbyTeam},
    {"CMsgMatchMetaDataContents.Objective", "legacy_objective_id", kLegacyObjective},
    {"CMsgMatchMetaDataContents.Objective", "team_objective_id", kTeamObjective},
    {"CMsgMatchMetaDataContents.Objective", "team", kLobbyTeam},
    {"CMsgMatchMetaDataContents.MidBoss", "team_killed", kLobbyTeam},
    {"CMsgMatchMetaDataContents.MidBoss", "team_claimed", kLobbyTeam},
    {"CMsgMatchMetaDataContents.Teams", "team", kLobbyTeam},
    {"CMsgMatchMetaDataContents.StreetBrawlRound", "winning_team", kLobbyTeam},
    {"CMsgMatchMetaDataContents.GoldSource", "source", kGoldSource},
    {"CMsgMatchPlayerPathsData.Path", "combat_type", kCombatType},
    {"CMsgMatchPlayerPathsData.Path", "move_type", kMoveType},
    {"CMsgMatchPlayerDamageMatrix.SourceDetails", "stat_type", kStatType},
};

}  // namespace

// For CMsgMatchMetaDataContents.Players, team and k_ECitadelLobbyTeam_Spectator, the sixth row
// matches and its third enumerator gives 16.
std::optional<std::int32_t> metadata_enum_number(std::string_view message, std::string_view field,
                                                 std::string_view name) {
  for (const EnumField& known : kEnumFields) {
    // Both parts must be equal byte for byte, so "Players" without its outer message name finds
    // nothing.
    if (known.message != message || known.field != field) continue;
    for (const Enumerator& enumerator : known.enumerators)
      if (enumerator.name == name) return enumerator.number;
    // The field is known but the name is not. Later rows cannot help, as the pair occurs once.
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace qm::matches
