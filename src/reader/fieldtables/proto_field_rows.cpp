// The rows of the compiled field tables. Offsets fit the game build the
// tables were made for; row order is the order walkers emit fields in.
#include <algorithm>

#include "reader/fieldtables/proto_fields.h"

namespace qm::reader {
namespace {

using enum ProtoFieldKind;

// Entry for a single value that is not a nested message: no type name, the repeated flag false,
// the last member left at its default. The arguments are the name, the protobuf field number, the
// byte offset in the message object and the kind, so one("duration_s", 1, 272, UInt32) puts field
// 1 as a 32-bit value 272 bytes into the object. Number and offset have the same type, so swapping
// them still compiles.
constexpr ProtoFieldEntry one(std::string_view name, std::uint32_t number, std::uint32_t offset, ProtoFieldKind kind) {
  return {std::nullopt, name, number, offset, kind, false};
}
// Like one, but with the repeated flag set: the offset is that of the list object inside the
// message, not of its first element, and the kind describes a single element. list("team_score",
// 28, 168, UInt32) is a list of 32-bit values whose list object lies at 168. Lists of messages go
// through msgs, because they need a type name as well.
constexpr ProtoFieldEntry list(std::string_view name, std::uint32_t number, std::uint32_t offset, ProtoFieldKind kind) {
  return {std::nullopt, name, number, offset, kind, true};
}
// A single value like one, with the seventh member true as well. The kind stays the ordinary one,
// UInt64 for server_steam_id, so code that needs the distinction has to test the flag; the kind
// cannot show it. server_steam_id in kCSOCitadelLobby is the one row built this way.
constexpr ProtoFieldEntry fixed(std::string_view name, std::uint32_t number, std::uint32_t offset, ProtoFieldKind kind) {
  return {std::nullopt, name, number, offset, kind, false, true};
}
// A single nested message. The kind is filled in here, and the caller gives the type name instead.
// That name is the link to the nested layout, so it must be spelled as the entry in kMessages
// spells it, dots included. Protobuf holds a submessage by pointer, so the offset leads to 8 bytes
// of address, not to the nested fields: death_pos at 24 and killer_pos at 32 are 8 bytes apart,
// though a Position reaches at least to byte 36.
constexpr ProtoFieldEntry msg(std::string_view name, std::uint32_t number, std::uint32_t offset, std::string_view type) {
  return {type, name, number, offset, Message, false};
}
// A repeated nested message: the type name as in msg, the repeated flag as in list. The list
// object takes 24 bytes in the message, as players at 24, objectives at 48 and match_pauses at 72
// show. Field offsets of the elements count from the start of each element and come from the
// layout found under the type name.
constexpr ProtoFieldEntry msgs(std::string_view name, std::uint32_t number, std::uint32_t offset, std::string_view type) {
  return {type, name, number, offset, Message, true};
}

// N is deduced from the array, so adding a row to a table needs no count kept up elsewhere. The
// table comes in by reference because the layout refers to it and holds no copy; it must outlive
// the layout, which the constexpr arrays below do, having static storage.
template <std::size_t N>
constexpr ProtoMessageLayout rows(std::string_view name, const ProtoFieldEntry (&table)[N]) {
  // The true says that the fields are known. The rows are handed on in the order they are written;
  // nothing here sorts them by number or offset.
  return {name, table, true};
}
// A message known to have no fields: an empty list with the flag true, so a walker can treat it as
// complete with nothing to emit. It needs its own helper because C++ has no arrays of length zero
// to pass to rows.
constexpr ProtoMessageLayout no_fields(std::string_view name) { return {name, {}, true}; }
// A message known by name alone. Its list is as empty as that of no_fields, and the false flag is
// what tells the two apart; a check for an empty list alone would mistake an unknown layout for a
// message without fields. To give such a message fields, add a table above and turn its entry in
// kMessages into rows.
constexpr ProtoMessageLayout no_layout(std::string_view name) { return {name, {}, false}; }

// The match metadata and every message reachable from it.

constexpr ProtoFieldEntry kCMsgMatchMetaDataContents[] = {
    msg("match_info", 2, 24, "CMsgMatchMetaDataContents.MatchInfo"),
};

// The rows follow the field numbers, while memory holds the lists and pointers first, from 24 to
// 271, and the plain values after them. team_score shows the size of a list of plain numbers: 16
// bytes, 168 up to 184, against 24 for a list of messages. The Bool fields at 324 to 327 lie one
// byte apart, and rewards_eligible, number 26, closes that run begun by number 20. Numbers 7 and
// 31 have no row.
constexpr ProtoFieldEntry kCMsgMatchMetaDataContents_MatchInfo[] = {
    one("duration_s", 1, 272, UInt32),
    one("match_outcome", 2, 276, Enum),
    one("winning_team", 3, 280, Enum),
    msgs("players", 4, 24, "CMsgMatchMetaDataContents.Players"),
    one("start_time", 5, 284, UInt32),
    one("match_id", 6, 288, UInt64),
    one("legacy_objectives_mask", 8, 296, UInt32),
    one("game_mode", 9, 300, Enum),
    one("match_mode", 10, 320, Enum),
    msgs("objectives", 11, 48, "CMsgMatchMetaDataContents.Objective"),
    msg("match_paths", 12, 256, "CMsgMatchPlayerPathsData"),
    msg("damage_matrix", 13, 264, "CMsgMatchPlayerDamageMatrix"),
    msgs("match_pauses", 14, 72, "CMsgMatchMetaDataContents.Pause"),
    msgs("custom_user_stats", 15, 96, "CMsgMatchMetaDataContents.CustomUserStatInfo"),
    msgs("watched_death_replays", 16, 120, "CMsgMatchMetaDataContents.WatchedDeathReplay"),
    one("objectives_mask_team0", 17, 304, UInt64),
    one("objectives_mask_team1", 18, 312, UInt64),
    msgs("mid_boss", 19, 144, "CMsgMatchMetaDataContents.MidBoss"),
    one("is_high_skill_range_parties", 20, 324, Bool),
    one("low_pri_pool", 21, 325, Bool),
    one("new_player_pool", 22, 326, Bool),
    one("average_badge_team0", 23, 328, UInt32),
    one("average_badge_team1", 24, 332, UInt32),
    one("game_mode_version", 25, 336, UInt32),
    one("rewards_eligible", 26, 327, Bool),
    one("not_scored", 27, 340, Bool),
    list("team_score", 28, 168, UInt32),
    msgs("match_tracked_stats", 29, 184, "CMsgTrackedStat"),
    msgs("teams", 30, 208, "CMsgMatchMetaDataContents.Teams"),
    one("bot_difficulty", 32, 344, Enum),
    msgs("street_brawl_rounds", 33, 232, "CMsgMatchMetaDataContents.StreetBrawlRound"),
    one("ranked_type", 34, 348, Enum),
    one("rank_interval", 35, 352, UInt32),
};

// player_tracked_stats has number 48 but stands between 26 and 27. As walkers emit rows in the
// order written, sorting this table by number would change the output. Its place in memory follows
// neither: the list takes 256 to 279, just before the hero_data pointer at 280. The two Bool
// fields at 352 and 353 are followed by two bytes of padding, as mvp_rank needs a multiple of 4
// and lands on 356. Numbers 7, 16 and 24 have no row.
constexpr ProtoFieldEntry kCMsgMatchMetaDataContents_Players[] = {
    one("account_id", 1, 296, UInt32),
    one("player_slot", 2, 300, UInt32),
    msgs("death_details", 3, 24, "CMsgMatchMetaDataContents.Deaths"),
    msgs("items", 4, 48, "CMsgMatchMetaDataContents.Items"),
    msgs("stats", 5, 72, "CMsgMatchMetaDataContents.PlayerStats"),
    one("team", 6, 304, Enum),
    one("kills", 8, 308, UInt32),
    one("deaths", 9, 312, UInt32),
    one("assists", 10, 316, UInt32),
    one("net_worth", 11, 320, UInt32),
    one("hero_id", 12, 324, UInt32),
    one("last_hits", 13, 328, UInt32),
    one("denies", 14, 332, UInt32),
    one("ability_points", 15, 336, UInt32),
    one("assigned_lane", 17, 340, UInt32),
    one("level", 18, 344, UInt32),
    msgs("pings", 19, 96, "CMsgMatchMetaDataContents.Ping"),
    msgs("ability_stats", 20, 120, "CMsgMatchMetaDataContents.AbilityStat"),
    list("stats_type_stat", 21, 144, Float),
    msgs("book_rewards", 22, 160, "CMsgMatchMetaDataContents.BookReward"),
    one("abandon_match_time_s", 23, 348, UInt32),
    msg("hero_data", 25, 280, "CMsgPlayerHeroData"),
    one("rewards_eligible", 26, 352, Bool),
    msgs("player_tracked_stats", 48, 256, "CMsgTrackedStat"),
    msgs("accolades", 27, 184, "CMsgMatchMetaDataContents.PlayerAccolade"),
    one("mvp_rank", 28, 356, UInt32),
    one("earned_holiday_award_2025", 29, 353, Bool),
    msgs("power_up_buffs", 30, 208, "CMsgMatchMetaDataContents.PowerUpBuff"),
    msgs("hero_xp_rewards", 31, 232, "CMsgMatchMetaDataContents.HeroXPReward"),
    msg("player_rank_data", 32, 288, "CMsgMatchPlayerRankData"),
    one("player_match_outcome", 33, 360, Enum),
};

// The two position pointers come first in memory, at 24 and 32, and the 4-byte values follow from
// 40 to 55. Both pointers name the same type, so the one Position table below serves both. The
// numbers jump from 2 to 9, so the index of a row cannot stand in for its field number.
constexpr ProtoFieldEntry kCMsgMatchMetaDataContents_Deaths[] = {
    one("game_time_s", 1, 40, UInt32),
    one("time_to_kill_s", 2, 44, Float),
    one("killer_player_slot", 9, 48, UInt32),
    msg("death_pos", 10, 24, "CMsgMatchMetaDataContents.Position"),
    msg("killer_pos", 11, 32, "CMsgMatchMetaDataContents.Position"),
    one("death_duration_s", 12, 52, UInt32),
};

// Three floats without a gap, so the 12 bytes from 24 up to 36 hold x, y and z in that order.
constexpr ProtoFieldEntry kCMsgMatchMetaDataContents_Position[] = {
    one("x", 1, 24, Float),
    one("y", 2, 28, Float),
    one("z", 3, 32, Float),
};

// Numbers and memory run in step here: field n lies at 24 + 4 * (n - 1), which puts upgrade_info,
// number 7, at 48. That is a property of this table and no general rule; the gold source table
// below breaks it.
constexpr ProtoFieldEntry kCMsgMatchMetaDataContents_Items[] = {
    one("game_time_s", 1, 24, UInt32),
    one("item_id", 2, 28, UInt32),
    one("upgrade_id", 3, 32, UInt32),
    one("sold_time_s", 4, 36, UInt32),
    one("flags", 5, 40, UInt32),
    one("imbued_ability_id", 6, 44, UInt32),
    one("upgrade_info", 7, 48, UInt32),
};

// The first member lies at 32 here, not at 24 or 16 as in the other tables. Two message lists fill
// 32 to 79, then the 4-byte counters run without a gap. Up to number 39 field n lies at 80 + 4 *
// (n - 1), so heal_lost is at 232. Numbers 40 and 41 are the lists and take no counter slot, so
// from 42 on it is 80 + 4 * (n - 3), which puts headshot_kills, number 51, at 272.
constexpr ProtoFieldEntry kCMsgMatchMetaDataContents_PlayerStats[] = {
    one("time_stamp_s", 1, 80, UInt32),
    one("net_worth", 2, 84, UInt32),
    one("gold_player", 3, 88, UInt32),
    one("gold_player_orbs", 4, 92, UInt32),
    one("gold_lane_creep_orbs", 5, 96, UInt32),
    one("gold_neutral_creep_orbs", 6, 100, UInt32),
    one("gold_boss", 7, 104, UInt32),
    one("gold_boss_orb", 8, 108, UInt32),
    one("gold_treasure", 9, 112, UInt32),
    one("gold_denied", 10, 116, UInt32),
    one("gold_death_loss", 11, 120, UInt32),
    one("gold_lane_creep", 12, 124, UInt32),
    one("gold_neutral_creep", 13, 128, UInt32),
    one("kills", 14, 132, UInt32),
    one("deaths", 15, 136, UInt32),
    one("assists", 16, 140, UInt32),
    one("creep_kills", 17, 144, UInt32),
    one("neutral_kills", 18, 148, UInt32),
    one("possible_creeps", 19, 152, UInt32),
    one("creep_damage", 20, 156, UInt32),
    one("player_damage", 21, 160, UInt32),
    one("neutral_damage", 22, 164, UInt32),
    one("boss_damage", 23, 168, UInt32),
    one("denies", 24, 172, UInt32),
    one("player_healing", 25, 176, UInt32),
    one("ability_points", 26, 180, UInt32),
    one("self_healing", 27, 184, UInt32),
    one("player_damage_taken", 28, 188, UInt32),
    one("max_health", 29, 192, UInt32),
    one("weapon_power", 30, 196, UInt32),
    one("tech_power", 31, 200, UInt32),
    one("shots_hit", 32, 204, UInt32),
    one("shots_missed", 33, 208, UInt32),
    one("damage_absorbed", 34, 212, UInt32),
    one("absorption_provided", 35, 216, UInt32),
    one("hero_bullets_hit", 36, 220, UInt32),
    one("hero_bullets_hit_crit", 37, 224, UInt32),
    one("heal_prevented", 38, 228, UInt32),
    one("heal_lost", 39, 232, UInt32),
    msgs("gold_sources", 40, 32, "CMsgMatchMetaDataContents.GoldSource"),
    msgs("custom_user_stats", 41, 56, "CMsgMatchMetaDataContents.CustomUserStat"),
    one("damage_mitigated", 42, 236, UInt32),
    one("level", 43, 240, UInt32),
    one("player_barriering", 44, 244, UInt32),
    one("teammate_healing", 45, 248, UInt32),
    one("teammate_barriering", 46, 252, UInt32),
    one("self_damage", 47, 256, UInt32),
    one("bullet_kills", 48, 260, UInt32),
    one("melee_kills", 49, 264, UInt32),
    one("ability_kills", 50, 268, UInt32),
    one("headshot_kills", 51, 272, UInt32),
};

// source has number 1 but lies last, at 40, behind the four counters from 24 to 39. An offset
// worked out from the field number would be wrong for each row here.
constexpr ProtoFieldEntry kCMsgMatchMetaDataContents_GoldSource[] = {
    one("source", 1, 40, Enum),
    one("kills", 2, 24, UInt32),
    one("damage", 3, 28, UInt32),
    one("gold", 4, 32, UInt32),
    one("gold_orbs", 5, 36, UInt32),
};

// There is no row for number 1; the numbers start at 2 while the offsets start at 24 as usual.
// This is the list element inside the player stats; the similarly named CustomUserStatInfo further
// down hangs off the match and has a different layout.
constexpr ProtoFieldEntry kCMsgMatchMetaDataContents_CustomUserStat[] = {
    one("value", 2, 24, UInt32),
    one("id", 3, 28, UInt32),
};

// ping_data is taken as a plain 32-bit number whatever ping_type holds, since a row cannot make
// its kind depend on the value of another field.
constexpr ProtoFieldEntry kCMsgMatchMetaDataContents_Ping[] = {
    one("ping_type", 1, 24, UInt32),
    one("ping_data", 2, 28, UInt32),
    one("game_time_s", 3, 32, UInt32),
};

// One pair per list element, the id at 24 and its value at 28. A player's ability_stats list holds
// elements of this layout.
constexpr ProtoFieldEntry kCMsgMatchMetaDataContents_AbilityStat[] = {
    one("ability_id", 1, 24, UInt32),
    one("ability_value", 2, 28, UInt32),
};

// Three 32-bit values side by side, ending at byte 36. Each is unsigned, unlike the values of the
// tracked stats and accolades below.
constexpr ProtoFieldEntry kCMsgMatchMetaDataContents_BookReward[] = {
    one("book_id", 1, 24, UInt32),
    one("xp_amount", 2, 28, UInt32),
    one("starting_xp", 3, 32, UInt32),
};

// The 8-byte pointer takes 24 to 31 and pushes hero_xp, number 1, to 32. From here the type names
// lead on through CMsgEquippedItemList to CSOEconItem, so reaching a player's items takes two more
// lookups by name.
constexpr ProtoFieldEntry kCMsgPlayerHeroData[] = {
    one("hero_xp", 1, 32, UInt32),
    msg("hero_equips", 2, 24, "CMsgEquippedItemList"),
};

// The list lies at 16, not 24. The other tables made of repeated rows alone, the hero selection
// and the damage matrix's source details, start at 16 too, so 24 must not be assumed as the first
// offset of a new table.
constexpr ProtoFieldEntry kCMsgEquippedItemList[] = {
    msgs("items", 1, 16, "CSOEconItem"),
};

// interior_item names its own message type, so the tables form a cycle here: expanding types by
// name alone would not end, and a walker has to stop on the data or on a depth limit. The numbers
// tell little about memory in this message: quality, number 7, lies at 120, ahead of quantity,
// number 5, at 124, and id, number 1, comes at 80 after the lists and the pointer. Numbers 10, 11,
// 14 and 17 have no row.
constexpr ProtoFieldEntry kCSOEconItem[] = {
    one("id", 1, 80, UInt64),
    one("account_id", 2, 88, UInt32),
    one("inventory", 3, 92, UInt32),
    one("def_index", 4, 96, UInt32),
    one("quantity", 5, 124, UInt32),
    one("level", 6, 128, UInt32),
    one("quality", 7, 120, UInt32),
    one("flags", 8, 100, UInt32),
    one("origin", 9, 104, UInt32),
    msgs("attribute", 12, 24, "CSOEconItemAttribute"),
    msg("interior_item", 13, 72, "CSOEconItem"),
    one("style", 15, 108, UInt32),
    one("original_id", 16, 112, UInt64),
    msgs("equipped_state", 18, 48, "CSOEconItemEquipped"),
};

// Memory runs against the numbers: value_bytes, number 3, takes the 8 bytes from 24, value follows
// at 32 and def_index, number 1, at 36. The 8 bytes are a pointer to the string object, since
// protobuf keeps Bytes as it keeps String, and not the bytes themselves.
constexpr ProtoFieldEntry kCSOEconItemAttribute[] = {
    one("def_index", 1, 36, UInt32),
    one("value", 2, 32, UInt32),
    one("value_bytes", 3, 24, Bytes),
};

// Elements of an item's equipped_state list. With two 32-bit values at 24 and 28, both can be had
// with one read of 8 bytes.
constexpr ProtoFieldEntry kCSOEconItemEquipped[] = {
    one("new_class", 1, 24, UInt32),
    one("new_slot", 2, 28, UInt32),
};

// Shared by three lists: the tracked stats of the match, of each player and of each team, so a
// change here changes the output of all three. The value is Int32 while the id is UInt32; read as
// unsigned, a value of -1 would come out as 4294967295.
constexpr ProtoFieldEntry kCMsgTrackedStat[] = {
    one("tracked_stat_id", 1, 24, UInt32),
    one("tracked_stat_value", 2, 28, Int32),
};

// The id is unsigned, but the value and the threshold are signed, so the kinds must not be evened
// out even though each field takes 4 bytes.
constexpr ProtoFieldEntry kCMsgMatchMetaDataContents_PlayerAccolade[] = {
    one("accolade_id", 1, 24, UInt32),
    one("accolade_stat_value", 2, 28, Int32),
    one("accolade_threshold_achieved", 3, 32, Int32),
};

// Here "type" is an ordinary text field of the message and has nothing to do with the type name
// that msg and msgs store. Its String slot takes 8 bytes, 24 to 31, which puts value at 32, and
// the Bool follows at 36.
constexpr ProtoFieldEntry kCMsgMatchMetaDataContents_PowerUpBuff[] = {
    one("type", 1, 24, String),
    one("value", 2, 32, UInt32),
    one("is_permanent", 3, 36, Bool),
};

// A wrapper with a single pointer. Each element of hero_xp_rewards therefore costs one more step
// before its numbers can be read, in the layout below.
constexpr ProtoFieldEntry kCMsgMatchMetaDataContents_HeroXPReward[] = {
    msg("xp_grant", 1, 24, "CMsgHeroXPGrant"),
};

// reason is an Enum, which protobuf stores as a 32-bit number, so it takes its place at 32 like
// the values before it.
constexpr ProtoFieldEntry kCMsgHeroXPGrant[] = {
    one("hero_id", 1, 24, UInt32),
    one("xp_grant", 2, 28, UInt32),
    one("reason", 3, 32, Enum),
};

// desired_progress_change is the one signed field, so a loss of progress can be held as a negative
// number. consumed_demotion_protection takes the byte at 48, and three bytes of padding follow
// before initial_win_streak at 52. Number 5 has no row.
constexpr ProtoFieldEntry kCMsgMatchPlayerRankData[] = {
    one("initial_display_rank", 1, 24, UInt32),
    one("initial_flat_progress", 2, 28, UInt32),
    one("final_flat_progress", 3, 32, UInt32),
    one("desired_progress_change", 4, 36, Int32),
    one("initial_calibration_games", 6, 40, UInt32),
    one("initial_demotion_protection_games", 7, 44, UInt32),
    one("consumed_demotion_protection", 8, 48, Bool),
    one("initial_win_streak", 9, 52, UInt32),
};

// Ten 4-byte values without a gap, from 24 to 63. Number 3 has no row and no slot either:
// creep_damage, number 4, follows destroyed_time_s directly at 32. legacy_objective_id and
// team_objective_id are separate Enum fields, at 24 and 52, and both are emitted.
constexpr ProtoFieldEntry kCMsgMatchMetaDataContents_Objective[] = {
    one("legacy_objective_id", 1, 24, Enum),
    one("destroyed_time_s", 2, 28, UInt32),
    one("creep_damage", 4, 32, UInt32),
    one("creep_damage_mitigated", 5, 36, UInt32),
    one("player_damage", 6, 40, UInt32),
    one("player_damage_mitigated", 7, 44, UInt32),
    one("first_damage_time_s", 8, 48, UInt32),
    one("team_objective_id", 9, 52, Enum),
    one("team", 10, 56, Enum),
    one("player_spirit_damage", 11, 60, UInt32),
};

// The list of paths takes 24 to 47, so version, number 1, begins at 48. interval_s is a Float
// among integers of the same width; read as UInt32 it would show the bit pattern, 1065353216 for
// 1.0.
constexpr ProtoFieldEntry kCMsgMatchPlayerPathsData[] = {
    one("version", 1, 48, UInt32),
    one("interval_s", 2, 52, Float),
    one("x_resolution", 3, 56, UInt32),
    one("y_resolution", 4, 60, UInt32),
    msgs("paths", 5, 24, "CMsgMatchPlayerPathsData.Path"),
};

// The lists lie 24 bytes apart, though team_score in the match info, also a list of UInt32, takes
// 16. After the last list, at 120, player_slot comes already at 140. The room a list takes thus
// cannot be worked out from its kind, and each offset has to be taken as it stands. The positions
// are integers while the bounds x_min to y_max are floats. Number 8 has no row.
constexpr ProtoFieldEntry kCMsgMatchPlayerPathsData_Path[] = {
    one("player_slot", 1, 140, UInt32),
    one("x_min", 2, 144, Float),
    one("y_min", 3, 148, Float),
    one("x_max", 4, 152, Float),
    one("y_max", 5, 156, Float),
    list("x_pos", 6, 24, UInt32),
    list("y_pos", 7, 48, UInt32),
    list("health", 9, 72, UInt32),
    list("combat_type", 10, 96, Enum),
    list("move_type", 11, 120, Enum),
};

// Top of a nested chain: dealers hold sources, sources hold the players damaged, and those hold
// the damage list. source_details sits beside the dealers as a single pointer at 72, so it exists
// once for the whole matrix and not per dealer.
constexpr ProtoFieldEntry kCMsgMatchPlayerDamageMatrix[] = {
    msgs("damage_dealers", 1, 24, "CMsgMatchPlayerDamageMatrix.DamageDealer"),
    list("sample_time_s", 2, 48, UInt32),
    msg("source_details", 3, 72, "CMsgMatchPlayerDamageMatrix.SourceDetails"),
};

// Second level of the chain. The list of sources fills 24 to 47, which leaves dealer_player_slot,
// number 1, at 48.
constexpr ProtoFieldEntry kCMsgMatchPlayerDamageMatrix_DamageDealer[] = {
    one("dealer_player_slot", 1, 48, UInt32),
    msgs("damage_sources", 2, 24, "CMsgMatchPlayerDamageMatrix.DamageSource"),
};

// The numbers here are 2 and 4; 1 and 3 have no row. As in the dealer table, the list comes first
// in memory and the single value follows at 48.
constexpr ProtoFieldEntry kCMsgMatchPlayerDamageMatrix_DamageSource[] = {
    msgs("damage_to_players", 2, 24, "CMsgMatchPlayerDamageMatrix.DamageToPlayer"),
    one("source_details_index", 4, 48, UInt32),
};

// Innermost level, where the damage numbers themselves lie. target_player_slot follows at 44, 20
// bytes after the start of the list, the same distance as between move_type and player_slot in the
// path table.
constexpr ProtoFieldEntry kCMsgMatchPlayerDamageMatrix_DamageToPlayer[] = {
    one("target_player_slot", 1, 44, UInt32),
    list("damage", 2, 24, UInt32),
};

// With nothing but repeated rows, this layout starts at 16. source_name is the one repeated String
// in these tables: its elements are pointers to strings, so a walker needs a further read per
// element, where stat_type has its 4-byte values next to each other.
constexpr ProtoFieldEntry kCMsgMatchPlayerDamageMatrix_SourceDetails[] = {
    list("stat_type", 1, 16, Enum),
    list("source_name", 2, 40, String),
};

// Three 32-bit values side by side at 24, 28 and 32, in the order of their numbers.
constexpr ProtoFieldEntry kCMsgMatchMetaDataContents_Pause[] = {
    one("game_time_s", 1, 24, UInt32),
    one("pause_duration_s", 2, 28, UInt32),
    one("player_slot", 3, 32, UInt32),
};

// The name takes an 8-byte String slot at 24 and the id follows at 32. The entries of a player's
// custom_user_stats carry an id but no text, so names appear in this list alone.
constexpr ProtoFieldEntry kCMsgMatchMetaDataContents_CustomUserStatInfo[] = {
    one("name", 1, 24, String),
    one("id", 2, 32, UInt32),
};

// Same offsets as the ping and ability tables, but its own entry all the same, since layouts are
// found by message name and not by shape.
constexpr ProtoFieldEntry kCMsgMatchMetaDataContents_WatchedDeathReplay[] = {
    one("game_time_s", 1, 24, UInt32),
    one("player_slot", 2, 28, UInt32),
};

// Two separate team fields, at 24 and 28, so the team of the kill and the team of the claim can
// differ in one entry.
constexpr ProtoFieldEntry kCMsgMatchMetaDataContents_MidBoss[] = {
    one("team_killed", 1, 24, Enum),
    one("team_claimed", 2, 28, Enum),
    one("destroyed_time_s", 3, 32, UInt32),
};

// team has number 1 and is emitted first, though it lies behind the list, at 48. The list reuses
// the tracked stat layout above.
constexpr ProtoFieldEntry kCMsgMatchMetaDataContents_Teams[] = {
    one("team", 1, 48, Enum),
    msgs("team_tracked_stats", 2, 24, "CMsgTrackedStat"),
};

// A round length and an Enum for the winner, at 24 and 28. The element carries no round number;
// what order there is comes from the list.
constexpr ProtoFieldEntry kCMsgMatchMetaDataContents_StreetBrawlRound[] = {
    one("round_duration_s", 1, 24, UInt32),
    one("winning_team", 2, 28, Enum),
};

// The coordinator's salts reply, the in-game match history, the account's
// objects and statistics, and the party and lobby objects.

constexpr ProtoFieldEntry kCMsgClientToGCGetMatchMetaDataResponse[] = {
    one("result", 1, 24, Enum),
    one("replay_salt", 2, 28, UInt32),
    one("metadata_salt", 3, 32, UInt32),
    one("replay_valid_through", 4, 36, UInt32),
    one("replay_group_id", 5, 40, UInt32),
    one("replay_processing_through", 6, 44, UInt32),
};

// The 64-bit cursor comes before the 32-bit result in memory, 48 and 56, although result has
// number 1. A walker still emits result first, because it stands first here.
constexpr ProtoFieldEntry kCMsgClientToGCGetMatchHistoryResponse[] = {
    one("result", 1, 56, Enum),
    one("continue_cursor", 2, 48, UInt64),
    msgs("matches", 3, 24, "CMsgClientToGCGetMatchHistoryResponse.Match"),
};

// Three Bool fields share one word out of number order: team_abandoned, number 17, at 128,
// ranked_used_demotion_protection, number 30, at 129 and not_scored, number 21, at 130. One byte
// of padding follows before ranked_display_badge at 132. ranked_delta is signed, so a loss stays
// negative. Number 10 has no row. This is a flat summary with its own offsets; nothing of the
// match info table applies to it.
constexpr ProtoFieldEntry kCMsgClientToGCGetMatchHistoryResponse_Match[] = {
    one("match_id", 1, 24, UInt64),
    one("hero_id", 2, 32, UInt32),
    one("match_duration_s", 3, 36, UInt32),
    one("start_time", 4, 40, UInt32),
    one("match_result", 5, 44, UInt32),
    one("player_team", 6, 48, Enum),
    one("player_kills", 7, 52, UInt32),
    one("player_deaths", 8, 56, UInt32),
    one("player_assists", 9, 60, UInt32),
    one("last_hits", 11, 64, UInt32),
    one("denies", 12, 68, UInt32),
    one("hero_level", 13, 72, UInt32),
    one("net_worth", 14, 76, UInt32),
    one("objectives_mask_team0", 15, 80, UInt64),
    one("objectives_mask_team1", 16, 88, UInt64),
    one("team_abandoned", 17, 128, Bool),
    one("abandoned_time_s", 18, 96, UInt32),
    one("match_mode", 19, 100, Enum),
    one("game_mode", 20, 104, Enum),
    one("not_scored", 21, 130, Bool),
    one("game_mode_version", 22, 108, UInt32),
    one("brawl_score_team0", 23, 112, UInt32),
    one("brawl_score_team1", 24, 116, UInt32),
    one("brawl_avg_round_time_s", 25, 120, UInt32),
    one("player_match_outcome", 26, 124, Enum),
    one("ranked_display_badge", 27, 132, UInt32),
    one("ranked_delta", 28, 136, Int32),
    one("ranked_calibration_match", 29, 140, UInt32),
    one("ranked_used_demotion_protection", 30, 129, Bool),
};

// The 64-bit fields lie at multiples of 8, here 24, 48 and 64, and pairs of 32-bit values fill the
// room between them: most_played_hero_id at 56 and hero_unlock_credits at 60 close the gap before
// new_player_progress. That is why account_id, number 1, is at 32 behind flags. From mm_ban_until
// at 72 on, the 4-byte fields run in number order up to privacy_setting at 120.
constexpr ProtoFieldEntry kCSOGameAccountClient[] = {
    one("account_id", 1, 32, UInt32),
    one("flags", 2, 24, UInt64),
    one("wins", 3, 36, UInt32),
    one("losses", 4, 40, UInt32),
    one("kills", 5, 44, UInt32),
    one("most_played_hero_id", 6, 56, UInt32),
    one("permissions", 7, 48, UInt64),
    one("new_player_progress", 8, 64, UInt64),
    one("hero_unlock_credits", 9, 60, UInt32),
    one("mm_ban_until", 10, 72, UInt32),
    one("comms_ban_until", 11, 76, UInt32),
    one("low_priority_games_remaining", 12, 80, UInt32),
    one("report_ban_until", 13, 84, UInt32),
    one("ranked_badge_level", 14, 88, UInt32),
    one("priority_tokens", 15, 92, UInt32),
    one("priority_token_progress", 16, 96, UInt32),
    one("priority_tokens_earned", 17, 100, UInt32),
    one("brawl_wins", 18, 104, UInt32),
    one("brawl_losses", 19, 108, UInt32),
    one("brawl_kills", 20, 112, UInt32),
    one("last_mm_match_time", 21, 116, UInt32),
    one("privacy_setting", 22, 120, Enum),
};

// Six 4-byte values in a row from 24 to 47. Number 5 has no row, and hero_xp, number 6, follows
// wins directly at 40.
constexpr ProtoFieldEntry kCSOAccountHeroInfo[] = {
    one("account_id", 1, 24, UInt32),
    one("hero_id", 2, 28, UInt32),
    one("status", 3, 32, Enum),
    one("wins", 4, 36, UInt32),
    one("hero_xp", 6, 40, UInt32),
    one("brawl_wins", 7, 44, UInt32),
};

// One account id, at 48 behind the list, and a list with an element per hero in the layout below.
constexpr ProtoFieldEntry kCMsgAccountStats[] = {
    one("account_id", 1, 48, UInt32),
    msgs("stats", 2, 24, "CMsgAccountHeroStats"),
};

// Five lists 16 bytes apart, then hero_id at 104, which is 88 + 16. total_value has 64-bit
// elements and still takes 16 bytes in the message, because the elements lie outside it; the kind
// matters for the step between elements, 8 bytes there against 4 in the other four lists.
constexpr ProtoFieldEntry kCMsgAccountHeroStats[] = {
    one("hero_id", 1, 104, UInt32),
    list("stat_id", 2, 24, UInt32),
    list("total_value", 3, 40, UInt64),
    list("medals_bronze", 4, 56, UInt32),
    list("medals_silver", 5, 72, UInt32),
    list("medals_gold", 6, 88, UInt32),
};

// Memory is grouped by kind: three message lists from 24, three strings at 96, 104 and 112, the
// settings pointer at 120, the 64-bit values at 128 and 136, then the 4-byte values. The Bool
// fields at 168, 169 and 170 break that last run, so mm_preference comes after them at 172.
// Numbers 8 and 20 have no row.
constexpr ProtoFieldEntry kCSOCitadelParty[] = {
    one("party_id", 1, 128, UInt64),
    msgs("members", 2, 24, "CSOCitadelParty.Member"),
    msgs("invites", 3, 48, "CSOCitadelParty.Invite"),
    one("dev_server_command", 4, 96, String),
    msgs("left_members", 5, 72, "CSOCitadelParty.LeftMember"),
    one("join_code", 6, 136, UInt64),
    one("bot_difficulty", 7, 144, Enum),
    one("match_mode", 9, 148, Enum),
    one("game_mode", 10, 152, Enum),
    one("match_making_start_time", 11, 156, UInt32),
    one("server_search_key", 12, 104, String),
    one("is_high_skill_range_party", 13, 168, Bool),
    one("chat_mode", 14, 160, Enum),
    one("region_mode", 15, 164, Enum),
    one("is_private_lobby", 16, 169, Bool),
    msg("private_lobby_settings", 17, 120, "CSOCitadelParty.PrivateLobbySettings"),
    one("desires_laning_together", 18, 170, Bool),
    one("mm_preference", 19, 172, Enum),
    one("hideout_search_key", 21, 112, String),
};

// team is a UInt32 here, though the match tables hold it as an Enum. It lies at 120, behind the
// 64-bit permissions at 112, and low_priority_games_remaining at 124 fills the gap before
// new_player_progress at 128. is_ready uses the single byte at 96, so a 4-byte read there would
// take in padding. owned_heroes takes 24 bytes, up to ranked_scores at 48.
constexpr ProtoFieldEntry kCSOCitadelParty_Member[] = {
    one("account_id", 1, 88, UInt32),
    one("persona_name", 2, 72, String),
    one("rights_flags", 3, 92, UInt32),
    one("is_ready", 4, 96, Bool),
    one("player_type", 5, 100, Enum),
    one("compatibility_version", 6, 104, UInt32),
    one("platform", 7, 108, Enum),
    one("team", 8, 120, UInt32),
    msg("hero_roster", 9, 80, "CMsgHeroSelectionMatchInfo"),
    one("permissions", 10, 112, UInt64),
    one("new_player_progress", 11, 128, UInt64),
    list("owned_heroes", 12, 24, UInt32),
    one("low_priority_games_remaining", 13, 124, UInt32),
    msgs("ranked_scores", 14, 48, "CSOCitadelParty.RankedScores"),
};

// A layout of lists alone, starting at 16 as the equipped item list does. banned_heroes holds bare
// ids, while each selected hero is a message of its own because it carries a priority as well.
constexpr ProtoFieldEntry kCMsgHeroSelectionMatchInfo[] = {
    msgs("hero_selections", 1, 16, "CMsgHeroSelectionMatchInfo.Hero"),
    list("banned_heroes", 2, 40, UInt32),
};

// priority is a stored value, so a walker can emit the selections in list order without losing it.
constexpr ProtoFieldEntry kCMsgHeroSelectionMatchInfo_Hero[] = {
    one("hero_id", 1, 24, UInt32),
    one("priority", 2, 28, UInt32),
};

// The unlocked_heroes list takes 16 bytes here, 24 up to rank_type at 40, where owned_heroes in
// the member table takes 24. Number 4 has no row.
constexpr ProtoFieldEntry kCSOCitadelParty_RankedScores[] = {
    one("rank_type", 1, 40, Enum),
    one("rank_interval", 2, 44, UInt32),
    one("rank_display_badge", 3, 48, UInt32),
    list("unlocked_heroes", 5, 24, UInt32),
    one("in_calibration", 6, 52, Bool),
};

// The persona_name slot of 8 bytes comes first, at 24, and moves account_id to 32 and invited_by
// to 36.
constexpr ProtoFieldEntry kCSOCitadelParty_Invite[] = {
    one("account_id", 1, 32, UInt32),
    one("persona_name", 2, 24, String),
    one("invited_by", 3, 36, UInt32),
};

// Not a shortened member: rights_flags lies at 28 here and at 92 in the member table, so the two
// layouts cannot stand in for each other.
constexpr ProtoFieldEntry kCSOCitadelParty_LeftMember[] = {
    one("account_id", 1, 24, UInt32),
    one("rights_flags", 2, 28, UInt32),
    one("player_type", 3, 32, Enum),
};

// The four Bool fields fill the bytes 80 to 83, with numbers 3, 6, 7 and 9. server_region is a
// plain id at 76, while available_regions is a list of messages at 48. Number 5 has no row.
constexpr ProtoFieldEntry kCSOCitadelParty_PrivateLobbySettings[] = {
    one("min_roster_size", 1, 72, UInt32),
    msgs("match_slots", 2, 24, "CSOCitadelParty.PrivateLobbySlot"),
    one("randomize_lanes", 3, 80, Bool),
    one("server_region", 4, 76, UInt32),
    one("is_publicly_visible", 6, 81, Bool),
    one("cheats_enabled", 7, 82, Bool),
    msgs("available_regions", 8, 48, "CSOCitadelParty.ServerRegion"),
    one("duplicate_heroes_enabled", 9, 83, Bool),
};

// A slot and the account in it, 32 bits each, at 24 and 28.
constexpr ProtoFieldEntry kCSOCitadelParty_PrivateLobbySlot[] = {
    one("slot_id", 1, 24, UInt32),
    one("player_account_id", 2, 28, UInt32),
};

// A message around a single id. The list in the settings holds pointers to such messages, so the
// ids do not lie side by side there as they would in a list of UInt32.
constexpr ProtoFieldEntry kCSOCitadelParty_ServerRegion[] = {
    one("region_id", 1, 24, UInt32),
};

// server_steam_id is built with fixed, yet it takes 8 bytes at 88 like any other UInt64; the flag
// does not change how it lies in memory. server_state, number 8, comes before it at 84.
// sdr_address is a Bytes slot at 48, between the list and the 64-bit ids. The two Bool fields at
// 108 and 109 leave two bytes of padding before game_mode_version at 112. Number 11 has no row.
constexpr ProtoFieldEntry kCSOCitadelLobby[] = {
    one("lobby_id", 1, 56, UInt64),
    one("match_id", 2, 64, UInt64),
    one("match_mode", 3, 72, Enum),
    one("game_mode", 4, 76, Enum),
    one("compatibility_version", 5, 80, UInt32),
    msgs("extra_messages", 6, 24, "CExtraMsgBlock"),
    fixed("server_steam_id", 7, 88, UInt64),
    one("server_state", 8, 84, Enum),
    one("udp_connect_ip", 9, 96, UInt32),
    one("udp_connect_port", 10, 100, UInt32),
    one("sdr_address", 12, 48, Bytes),
    one("server_version", 13, 104, UInt32),
    one("safe_to_abandon", 14, 108, Bool),
    one("match_punishes_abandons", 15, 109, Bool),
    one("game_mode_version", 16, 112, UInt32),
};

// Every message the tables know, in byte order of the name.
constexpr ProtoMessageLayout kMessages[] = {
    no_layout("CGCStorePurchaseInit_LineItem"),
    no_layout("CLobbyData_PostMatchSurvey"),
    no_layout("CLobbyData_PostMatchSurvey.PlayerSurvey"),
    no_layout("CMsgAccountBook"),
    no_layout("CMsgAccountBook.Unlock"),
    no_layout("CMsgAccountBookStats"),
    rows("CMsgAccountHeroStats", kCMsgAccountHeroStats),
    rows("CMsgAccountStats", kCMsgAccountStats),
    no_layout("CMsgAddItemToSocket"),
    no_layout("CMsgAddItemToSocketData"),
    no_layout("CMsgAddItemToSocketResponse"),
    no_layout("CMsgAddSocket"),
    no_layout("CMsgAddSocketResponse"),
    no_layout("CMsgAnyToGCReportAsserts"),
    no_layout("CMsgAnyToGCReportAsserts.TrackedAssert"),
    no_layout("CMsgAnyToGCReportAssertsResponse"),
    no_layout("CMsgApplyEggEssence"),
    no_layout("CMsgApplyPennantUpgrade"),
    no_layout("CMsgApplyRemoteConVars"),
    no_layout("CMsgApplyRemoteConVars.ConVar"),
    no_layout("CMsgApplyStrangePart"),
    no_layout("CMsgCitadelClientHello"),
    no_layout("CMsgCitadelProfileCard"),
    no_layout("CMsgCitadelProfileCard.Slot"),
    no_layout("CMsgCitadelProfileCard.Slot.Hero"),
    no_layout("CMsgCitadelProfileCard.Slot.Stat"),
    no_layout("CMsgClientPingData"),
    no_layout("CMsgClientToGCAggregateMetrics"),
    no_layout("CMsgClientToGCAggregateMetrics.SingleMetric"),
    no_layout("CMsgClientToGCBookUnlock"),
    no_layout("CMsgClientToGCBookUnlockResponse"),
    no_layout("CMsgClientToGCChallengeActivate"),
    no_layout("CMsgClientToGCChallengeActivateResponse"),
    no_layout("CMsgClientToGCChallengeCancel"),
    no_layout("CMsgClientToGCChallengeCancelResponse"),
    no_layout("CMsgClientToGCChallengeClaim"),
    no_layout("CMsgClientToGCChallengeClaimResponse"),
    no_layout("CMsgClientToGCCommendPlayerFromMatch"),
    no_layout("CMsgClientToGCCommendPlayerFromMatchResponse"),
    no_layout("CMsgClientToGCDeleteHeroBuild"),
    no_layout("CMsgClientToGCDeleteHeroBuildResponse"),
    no_layout("CMsgClientToGCDevAction"),
    no_layout("CMsgClientToGCDevActionResponse"),
    no_layout("CMsgClientToGCDevSetMMBias"),
    no_layout("CMsgClientToGCFindHeroBuilds"),
    no_layout("CMsgClientToGCFindHeroBuildsResponse"),
    no_layout("CMsgClientToGCFindHeroBuildsResponse.HeroBuildResult"),
    no_fields("CMsgClientToGCGenerateChallengeSet"),
    no_layout("CMsgClientToGCGenerateChallengeSetResponse"),
    no_layout("CMsgClientToGCGetAccountLeaderboards"),
    no_layout("CMsgClientToGCGetAccountLeaderboardsResponse"),
    no_layout("CMsgClientToGCGetAccountLeaderboardsResponse.LeaderboardEntry"),
    no_layout("CMsgClientToGCGetAccountMatchReports"),
    no_layout("CMsgClientToGCGetAccountMatchReportsResponse"),
    no_layout("CMsgClientToGCGetAccountMatchReportsResponse.Commend"),
    no_layout("CMsgClientToGCGetAccountMatchReportsResponse.Report"),
    no_layout("CMsgClientToGCGetAccountStats"),
    no_layout("CMsgClientToGCGetAccountStatsResponse"),
    no_fields("CMsgClientToGCGetActiveMatches"),
    no_layout("CMsgClientToGCGetActiveMatchesResponse"),
    no_layout("CMsgClientToGCGetBook"),
    no_layout("CMsgClientToGCGetBookResponse"),
    no_fields("CMsgClientToGCGetDiscordLink"),
    no_layout("CMsgClientToGCGetDiscordLinkResponse"),
    no_layout("CMsgClientToGCGetFriendGameStatus"),
    no_layout("CMsgClientToGCGetFriendGameStatusResponse"),
    no_fields("CMsgClientToGCGetHeroChoice"),
    no_layout("CMsgClientToGCGetHeroChoiceResponse"),
    no_layout("CMsgClientToGCGetHeroChoiceResponse.Hero"),
    no_layout("CMsgClientToGCGetHeroMMRRankings"),
    no_layout("CMsgClientToGCGetHeroMMRRankingsResponse"),
    no_layout("CMsgClientToGCGetHeroMMRRankingsResponse.Hero"),
    no_layout("CMsgClientToGCGetHideoutSDRTicket"),
    no_layout("CMsgClientToGCGetHideoutSDRTicketResponse"),
    no_layout("CMsgClientToGCGetLeaderboard"),
    no_layout("CMsgClientToGCGetLeaderboardResponse"),
    no_layout("CMsgClientToGCGetLeaderboardResponse.LeaderboardEntry"),
    no_layout("CMsgClientToGCGetMatchHistory"),
    rows("CMsgClientToGCGetMatchHistoryResponse", kCMsgClientToGCGetMatchHistoryResponse),
    rows("CMsgClientToGCGetMatchHistoryResponse.Match", kCMsgClientToGCGetMatchHistoryResponse_Match),
    no_layout("CMsgClientToGCGetMatchMetaData"),
    rows("CMsgClientToGCGetMatchMetaDataResponse", kCMsgClientToGCGetMatchMetaDataResponse),
    no_layout("CMsgClientToGCGetProfileCard"),
    no_fields("CMsgClientToGCGetRankData"),
    no_layout("CMsgClientToGCGetSurveyQuestion"),
    no_layout("CMsgClientToGCGetSurveyQuestionResponse"),
    no_layout("CMsgClientToGCGrantForumAccess"),
    no_layout("CMsgClientToGCGrantForumAccessResponse"),
    no_layout("CMsgClientToGCIntegrityStatus"),
    no_layout("CMsgClientToGCIntegrityStatus.keyvalue"),
    no_fields("CMsgClientToGCIsInMatchmaking"),
    no_layout("CMsgClientToGCIsInMatchmakingResponse"),
    no_layout("CMsgClientToGCLeaveLobby"),
    no_fields("CMsgClientToGCLeaveLobbyResponse"),
    no_layout("CMsgClientToGCModeratorRequest"),
    no_layout("CMsgClientToGCModeratorRequestResponse"),
    no_layout("CMsgClientToGCModifyDevAnnouncements"),
    no_layout("CMsgClientToGCModifyDevAnnouncementsResponse"),
    no_layout("CMsgClientToGCPartyAction"),
    no_layout("CMsgClientToGCPartyActionResponse"),
    no_layout("CMsgClientToGCPartyCreate"),
    no_layout("CMsgClientToGCPartyCreateResponse"),
    no_layout("CMsgClientToGCPartyInviteUser"),
    no_layout("CMsgClientToGCPartyInviteUserResponse"),
    no_layout("CMsgClientToGCPartyJoin"),
    no_layout("CMsgClientToGCPartyJoinResponse"),
    no_layout("CMsgClientToGCPartyJoinViaCode"),
    no_layout("CMsgClientToGCPartyJoinViaCodeResponse"),
    no_layout("CMsgClientToGCPartyLeave"),
    no_layout("CMsgClientToGCPartyLeaveResponse"),
    no_layout("CMsgClientToGCPartySendChatMsg"),
    no_layout("CMsgClientToGCPartySendChatMsgResponse"),
    no_layout("CMsgClientToGCPartySetMode"),
    no_layout("CMsgClientToGCPartySetModeResponse"),
    no_layout("CMsgClientToGCPartySetReadyState"),
    no_layout("CMsgClientToGCPartySetReadyStateResponse"),
    no_layout("CMsgClientToGCPartyStartMatch"),
    no_layout("CMsgClientToGCPartyStartMatchResponse"),
    no_layout("CMsgClientToGCPostMatchSurveyResponse"),
    no_layout("CMsgClientToGCPostMatchSurveyResponse.PostMatchSurvey"),
    no_layout("CMsgClientToGCRecordClientEvents"),
    no_layout("CMsgClientToGCRecordClientEvents.Event"),
    no_layout("CMsgClientToGCRecordClientEventsResponse"),
    no_layout("CMsgClientToGCReplacementSDRTicket"),
    no_layout("CMsgClientToGCReplacementSDRTicketResponse"),
    no_layout("CMsgClientToGCReportPlayerFromMatch"),
    no_layout("CMsgClientToGCReportPlayerFromMatchResponse"),
    no_fields("CMsgClientToGCRequestCheatReports"),
    no_layout("CMsgClientToGCRequestCheatReportsResponse"),
    no_layout("CMsgClientToGCRequestCheatReportsResponse.RecentCheatReport"),
    no_layout("CMsgClientToGCRequestHeroReleaseVoteTally"),
    no_layout("CMsgClientToGCSetAccountPrivacySetting"),
    no_layout("CMsgClientToGCSetAccountPrivacySettingResponse"),
    no_layout("CMsgClientToGCSetNewPlayerProgress"),
    no_layout("CMsgClientToGCSetNewPlayerProgressResponse"),
    no_layout("CMsgClientToGCSetServerConVar"),
    no_layout("CMsgClientToGCSetServerConVarResponse"),
    no_layout("CMsgClientToGCSpectateLobby"),
    no_layout("CMsgClientToGCSpectateLobbyResponse"),
    no_layout("CMsgClientToGCSpectateUser"),
    no_layout("CMsgClientToGCSpectateUserResponse"),
    no_layout("CMsgClientToGCStartMatchmaking"),
    no_layout("CMsgClientToGCStartMatchmakingResponse"),
    no_layout("CMsgClientToGCStartRankedInterval"),
    no_layout("CMsgClientToGCStartRankedIntervalResponse"),
    no_fields("CMsgClientToGCStopMatchmaking"),
    no_layout("CMsgClientToGCStopMatchmakingResponse"),
    no_layout("CMsgClientToGCSubmitHeroReleaseVote"),
    no_layout("CMsgClientToGCSubmitPlaytestUser"),
    no_layout("CMsgClientToGCSubmitPlaytestUserResponse"),
    no_layout("CMsgClientToGCSubmitSurvey"),
    no_layout("CMsgClientToGCSubmitSurveyResponse"),
    no_layout("CMsgClientToGCUnlockHero"),
    no_layout("CMsgClientToGCUnlockHeroResponse"),
    no_layout("CMsgClientToGCUpdateAccountSync"),
    no_layout("CMsgClientToGCUpdateAccountSyncResponse"),
    no_layout("CMsgClientToGCUpdateHeroBuild"),
    no_layout("CMsgClientToGCUpdateHeroBuildPreference"),
    no_layout("CMsgClientToGCUpdateHeroBuildPreferenceResponse"),
    no_layout("CMsgClientToGCUpdateHeroBuildResponse"),
    no_layout("CMsgClientToGCUpdateRoster"),
    no_layout("CMsgClientToGCUpdateRosterResponse"),
    no_layout("CMsgClientToGCUpdateSpectatorStatus"),
    no_layout("CMsgClientWelcomeCitadel"),
    no_layout("CMsgCustomGameInstallStatus"),
    no_layout("CMsgDevMatchInfo"),
    no_layout("CMsgDevMatchInfo.MatchPlayer"),
    no_layout("CMsgDevMatchInfo.Team"),
    rows("CMsgEquippedItemList", kCMsgEquippedItemList),
    no_layout("CMsgExtractGems"),
    no_layout("CMsgExtractGemsResponse"),
    no_layout("CMsgGCAccountData"),
    no_layout("CMsgGCAdditionalWelcomeMsgList"),
    no_layout("CMsgGCClientVersionUpdated"),
    no_layout("CMsgGCServerVersionUpdated"),
    no_layout("CMsgGCStorePurchaseCancel"),
    no_layout("CMsgGCStorePurchaseCancelResponse"),
    no_layout("CMsgGCStorePurchaseFinalize"),
    no_layout("CMsgGCStorePurchaseFinalizeResponse"),
    no_layout("CMsgGCStorePurchaseInit"),
    no_layout("CMsgGCStorePurchaseInitResponse"),
    no_layout("CMsgGCToClientAggregateMetricsBackoff"),
    no_layout("CMsgGCToClientApplyRemoteConVars"),
    no_layout("CMsgGCToClientBookUpdated"),
    no_layout("CMsgGCToClientCanRejoinParty"),
    no_layout("CMsgGCToClientCommendNotification"),
    no_layout("CMsgGCToClientDevAnnouncements"),
    no_layout("CMsgGCToClientDevAnnouncements.Announcement"),
    no_layout("CMsgGCToClientDevPlaytestStatus"),
    no_layout("CMsgGCToClientDevPlaytestStatus.ActiveRankedMode"),
    no_layout("CMsgGCToClientDevPlaytestStatus.DevQueueSize"),
    no_layout("CMsgGCToClientDevPlaytestStatus.HeroWhitelist"),
    no_layout("CMsgGCToClientDevPlaytestStatus.LeaderboardTier"),
    no_layout("CMsgGCToClientGetRankDataResponse"),
    no_layout("CMsgGCToClientMatchmakingStopped"),
    no_layout("CMsgGCToClientPartyChatMsg"),
    no_layout("CMsgGCToClientPartyChatMsg.ChatLine"),
    no_layout("CMsgGCToClientPartyEvent"),
    no_layout("CMsgGCToClientPollFileRequest"),
    no_layout("CMsgGCToClientPollFileResponse"),
    no_layout("CMsgGCToClientRankDataUpdate"),
    no_layout("CMsgGCToClientSDRTicket"),
    no_layout("CMsgGCToClientUpdateHeroReleaseVoteTally"),
    no_layout("CMsgGCToClientUpdateHeroReleaseVoteTally.VoteRoundToTallyEntry"),
    no_layout("CMsgGCToGCBannedWordListUpdated"),
    no_layout("CMsgGCToGCDirtySDOCache"),
    no_layout("CMsgGCToGCPerformManualOp"),
    no_layout("CMsgGCToGCPerformManualOpCompleted"),
    no_fields("CMsgGCToGCReloadServerRegionSettings"),
    no_layout("CMsgGCToGCUpdateSQLKeyValue"),
    no_fields("CMsgGCToGCWebAPIAccountChanged"),
    no_layout("CMsgGCToServerApplyRemoteConVars"),
    no_layout("CMsgGCToServerSteamLearnAccessTokensChanged"),
    no_layout("CMsgGCToServerSteamLearnUseHTTP"),
    no_layout("CMsgHeroBuild"),
    no_layout("CMsgHeroBuild.AbilityOrder"),
    no_layout("CMsgHeroBuild.BuildModCategory"),
    no_layout("CMsgHeroBuild.BuildModEntry"),
    no_layout("CMsgHeroBuild.CurrencyChange"),
    no_layout("CMsgHeroBuild.Details_V0"),
    no_layout("CMsgHeroBuildPreference"),
    no_layout("CMsgHeroReleaseVoteTally"),
    rows("CMsgHeroSelectionMatchInfo", kCMsgHeroSelectionMatchInfo),
    rows("CMsgHeroSelectionMatchInfo.Hero", kCMsgHeroSelectionMatchInfo_Hero),
    rows("CMsgHeroXPGrant", kCMsgHeroXPGrant),
    no_layout("CMsgInvitationCreated"),
    no_layout("CMsgInviteToLobby"),
    no_layout("CMsgInviteToParty"),
    no_layout("CMsgItemAcknowledged"),
    no_layout("CMsgKickFromParty"),
    no_layout("CMsgLANServerAvailable"),
    no_fields("CMsgLeaveParty"),
    no_layout("CMsgLobbyInviteResponse"),
    no_layout("CMsgMapLine"),
    no_layout("CMsgMatchMetaData"),
    rows("CMsgMatchMetaDataContents", kCMsgMatchMetaDataContents),
    rows("CMsgMatchMetaDataContents.AbilityStat", kCMsgMatchMetaDataContents_AbilityStat),
    rows("CMsgMatchMetaDataContents.BookReward", kCMsgMatchMetaDataContents_BookReward),
    rows("CMsgMatchMetaDataContents.CustomUserStat", kCMsgMatchMetaDataContents_CustomUserStat),
    rows("CMsgMatchMetaDataContents.CustomUserStatInfo", kCMsgMatchMetaDataContents_CustomUserStatInfo),
    rows("CMsgMatchMetaDataContents.Deaths", kCMsgMatchMetaDataContents_Deaths),
    rows("CMsgMatchMetaDataContents.GoldSource", kCMsgMatchMetaDataContents_GoldSource),
    rows("CMsgMatchMetaDataContents.HeroXPReward", kCMsgMatchMetaDataContents_HeroXPReward),
    rows("CMsgMatchMetaDataContents.Items", kCMsgMatchMetaDataContents_Items),
    rows("CMsgMatchMetaDataContents.MatchInfo", kCMsgMatchMetaDataContents_MatchInfo),
    rows("CMsgMatchMetaDataContents.MidBoss", kCMsgMatchMetaDataContents_MidBoss),
    rows("CMsgMatchMetaDataContents.Objective", kCMsgMatchMetaDataContents_Objective),
    rows("CMsgMatchMetaDataContents.Pause", kCMsgMatchMetaDataContents_Pause),
    rows("CMsgMatchMetaDataContents.Ping", kCMsgMatchMetaDataContents_Ping),
    rows("CMsgMatchMetaDataContents.PlayerAccolade", kCMsgMatchMetaDataContents_PlayerAccolade),
    rows("CMsgMatchMetaDataContents.PlayerStats", kCMsgMatchMetaDataContents_PlayerStats),
    rows("CMsgMatchMetaDataContents.Players", kCMsgMatchMetaDataContents_Players),
    rows("CMsgMatchMetaDataContents.Position", kCMsgMatchMetaDataContents_Position),
    rows("CMsgMatchMetaDataContents.PowerUpBuff", kCMsgMatchMetaDataContents_PowerUpBuff),
    rows("CMsgMatchMetaDataContents.StreetBrawlRound", kCMsgMatchMetaDataContents_StreetBrawlRound),
    rows("CMsgMatchMetaDataContents.Teams", kCMsgMatchMetaDataContents_Teams),
    rows("CMsgMatchMetaDataContents.WatchedDeathReplay", kCMsgMatchMetaDataContents_WatchedDeathReplay),
    rows("CMsgMatchPlayerDamageMatrix", kCMsgMatchPlayerDamageMatrix),
    rows("CMsgMatchPlayerDamageMatrix.DamageDealer", kCMsgMatchPlayerDamageMatrix_DamageDealer),
    rows("CMsgMatchPlayerDamageMatrix.DamageSource", kCMsgMatchPlayerDamageMatrix_DamageSource),
    rows("CMsgMatchPlayerDamageMatrix.DamageToPlayer", kCMsgMatchPlayerDamageMatrix_DamageToPlayer),
    rows("CMsgMatchPlayerDamageMatrix.SourceDetails", kCMsgMatchPlayerDamageMatrix_SourceDetails),
    rows("CMsgMatchPlayerPathsData", kCMsgMatchPlayerPathsData),
    rows("CMsgMatchPlayerPathsData.Path", kCMsgMatchPlayerPathsData_Path),
    rows("CMsgMatchPlayerRankData", kCMsgMatchPlayerRankData),
    no_layout("CMsgPartyInviteResponse"),
    no_layout("CMsgPartyMMInfo"),
    rows("CMsgPlayerHeroData", kCMsgPlayerHeroData),
    no_layout("CMsgPostGameProgressData"),
    no_layout("CMsgPostGameProgressData.HeroXPReward"),
    no_layout("CMsgPostGameProgressData.PlayerAccolade"),
    no_layout("CMsgPostGameProgressData.PlayerAward"),
    no_layout("CMsgPostGameProgressData.PlayerData"),
    no_layout("CMsgRegionPingTimesClient"),
    no_layout("CMsgResetStrangeGemCount"),
    no_layout("CMsgResetStrangeGemCountResponse"),
    no_fields("CMsgSDONoMemcached"),
    no_layout("CMsgServerAvailable"),
    no_layout("CMsgSetItemPositions"),
    no_layout("CMsgSetItemPositions.ItemPosition"),
    no_layout("CMsgSortItems"),
    no_layout("CMsgStartFindingMatchInfo"),
    no_layout("CMsgSurveyQuestion"),
    rows("CMsgTrackedStat", kCMsgTrackedStat),
    no_layout("CSOAccountChallenge"),
    rows("CSOAccountHeroInfo", kCSOAccountHeroInfo),
    no_layout("CSOAccountSyncStorage"),
    no_layout("CSOCitadelHideoutLobby"),
    no_layout("CSOCitadelHideoutLobby.Member"),
    rows("CSOCitadelLobby", kCSOCitadelLobby),
    rows("CSOCitadelParty", kCSOCitadelParty),
    rows("CSOCitadelParty.Invite", kCSOCitadelParty_Invite),
    rows("CSOCitadelParty.LeftMember", kCSOCitadelParty_LeftMember),
    rows("CSOCitadelParty.Member", kCSOCitadelParty_Member),
    rows("CSOCitadelParty.PrivateLobbySettings", kCSOCitadelParty_PrivateLobbySettings),
    rows("CSOCitadelParty.PrivateLobbySlot", kCSOCitadelParty_PrivateLobbySlot),
    rows("CSOCitadelParty.RankedScores", kCSOCitadelParty_RankedScores),
    rows("CSOCitadelParty.ServerRegion", kCSOCitadelParty_ServerRegion),
    no_layout("CSOEconGameAccountClient"),
    rows("CSOEconItem", kCSOEconItem),
    rows("CSOEconItemAttribute", kCSOEconItemAttribute),
    rows("CSOEconItemEquipped", kCSOEconItemEquipped),
    rows("CSOGameAccountClient", kCSOGameAccountClient),
    no_layout("CSORankedProgress"),
};

// Stops the build when an entry is out of order, which would otherwise show as a search by name
// missing messages that are in the list. The order is by bytes: a message comes before its nested
// ones, as its name is a prefix of theirs, and capitals come before small letters, so
// CMsgSDONoMemcached precedes CMsgServerAvailable. Two equal names side by side pass this check,
// so it does not prove that names are unique.
static_assert(std::is_sorted(std::begin(kMessages), std::end(kMessages),
                             [](const ProtoMessageLayout& a, const ProtoMessageLayout& b) { return a.name < b.name; }),
              "the lookup searches by name");

}  // namespace

// Hands out a view of the static table, valid for the whole run and without a copy. It holds the
// entries without a layout too, so a caller has to look at the flag before it takes an empty field
// list to mean a message without fields.
std::span<const ProtoMessageLayout> proto_fields_all() { return kMessages; }

}  // namespace qm::reader
