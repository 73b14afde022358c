// The field tables of the match metadata schema, its players' part: a file
// of its own, so that the tables compile in two halves side by side. Rows
// stand in field-number order, which is also the order the encoder writes
// them in.
#include "reader/protoobj/match_metadata.h"

namespace qm::reader {
namespace {

using Contents = CMsgMatchMetaDataContents;
using Paths = CMsgMatchPlayerPathsData;
using Damage = CMsgMatchPlayerDamageMatrix;

// CMsgMatchMetaDataContents.Players
constexpr FieldCodec kCMsgMatchMetaDataContentsPlayersFields[] = {
    field<&Contents::Players::account_id>(1, "account_id"),
    field<&Contents::Players::player_slot>(2, "player_slot"),
    field<&Contents::Players::death_details>(3, "death_details"),
    field<&Contents::Players::items>(4, "items"),
    field<&Contents::Players::stats>(5, "stats"),
    enum_field<&Contents::Players::team>(6, "team"),
    field<&Contents::Players::kills>(8, "kills"),
    field<&Contents::Players::deaths>(9, "deaths"),
    field<&Contents::Players::assists>(10, "assists"),
    field<&Contents::Players::net_worth>(11, "net_worth"),
    field<&Contents::Players::hero_id>(12, "hero_id"),
    field<&Contents::Players::last_hits>(13, "last_hits"),
    field<&Contents::Players::denies>(14, "denies"),
    field<&Contents::Players::ability_points>(15, "ability_points"),
    field<&Contents::Players::assigned_lane>(17, "assigned_lane"),
    field<&Contents::Players::level>(18, "level"),
    field<&Contents::Players::pings>(19, "pings"),
    field<&Contents::Players::ability_stats>(20, "ability_stats"),
    field<&Contents::Players::stats_type_stat>(21, "stats_type_stat", Packing::Packed),
    field<&Contents::Players::book_rewards>(22, "book_rewards"),
    field<&Contents::Players::abandon_match_time_s>(23, "abandon_match_time_s"),
    // Before the hero data message, number 25 carried the ranked badge as a
    // varint; matches of that time still decode, the value kept as it came.
    with_older_form(field<&Contents::Players::hero_data>(25, "hero_data"), WireType::Varint),
    field<&Contents::Players::rewards_eligible>(26, "rewards_eligible"),
    field<&Contents::Players::accolades>(27, "accolades"),
    field<&Contents::Players::mvp_rank>(28, "mvp_rank"),
    field<&Contents::Players::earned_holiday_award_2025>(29, "earned_holiday_award_2025"),
    field<&Contents::Players::power_up_buffs>(30, "power_up_buffs"),
    field<&Contents::Players::player_rank_data>(32, "player_rank_data"),
    field<&Contents::Players::player_tracked_stats>(48, "player_tracked_stats"),
};
// Ties together what the codec needs to know of Players: the full schema name, a short name, the
// rows, the slots derived from those rows at compile time, and the access to fields that have no
// row. All parts must describe the same message. Numbers 7, 16, 24, 31 and 33 to 47 have no row.
// stats_type_stat is the one row here with a declared packing: its values go out together in a
// single length-delimited record under key 21 * 8 + 2 = 170, instead of one record per value.
constexpr MessageCodec kCMsgMatchMetaDataContentsPlayers{"CMsgMatchMetaDataContents.Players", "Players", kCMsgMatchMetaDataContentsPlayersFields, slots_of<kCMsgMatchMetaDataContentsPlayersFields>, &unknown_fields_of<Contents::Players>};

// CMsgMatchMetaDataContents.Deaths
constexpr FieldCodec kCMsgMatchMetaDataContentsDeathsFields[] = {
    field<&Contents::Deaths::game_time_s>(1, "game_time_s"),
    field<&Contents::Deaths::time_to_kill_s>(2, "time_to_kill_s"),
    field<&Contents::Deaths::killer_player_slot>(9, "killer_player_slot"),
    field<&Contents::Deaths::death_pos>(10, "death_pos"),
    field<&Contents::Deaths::killer_pos>(11, "killer_pos"),
    field<&Contents::Deaths::death_duration_s>(12, "death_duration_s"),
};
// Numbers 3 to 8 have no row, so a record under one of them is kept with the unknown fields and
// does not fail the decode. A new row must not give another meaning to a number that stored
// matches already use, or their old values would be read as the new field.
constexpr MessageCodec kCMsgMatchMetaDataContentsDeaths{"CMsgMatchMetaDataContents.Deaths", "Deaths", kCMsgMatchMetaDataContentsDeathsFields, slots_of<kCMsgMatchMetaDataContentsDeathsFields>, &unknown_fields_of<Contents::Deaths>};

// CMsgMatchMetaDataContents.Items
constexpr FieldCodec kCMsgMatchMetaDataContentsItemsFields[] = {
    field<&Contents::Items::game_time_s>(1, "game_time_s"),
    field<&Contents::Items::item_id>(2, "item_id"),
    field<&Contents::Items::upgrade_id>(3, "upgrade_id"),
    field<&Contents::Items::sold_time_s>(4, "sold_time_s"),
    field<&Contents::Items::flags>(5, "flags"),
    field<&Contents::Items::imbued_ability_id>(6, "imbued_ability_id"),
    field<&Contents::Items::upgrade_info>(7, "upgrade_info"),
};
// The numbers run from 1 to 7 without a gap. A key is the field number times 8 plus the wire type,
// so numbers up to 15 fit in one byte (15 * 8 + 7 = 127) and those from 16 on take two. Each key
// of an item entry is therefore a single byte.
constexpr MessageCodec kCMsgMatchMetaDataContentsItems{"CMsgMatchMetaDataContents.Items", "Items", kCMsgMatchMetaDataContentsItemsFields, slots_of<kCMsgMatchMetaDataContentsItemsFields>, &unknown_fields_of<Contents::Items>};

// CMsgMatchMetaDataContents.Ping
constexpr FieldCodec kCMsgMatchMetaDataContentsPingFields[] = {
    field<&Contents::Ping::ping_type>(1, "ping_type"),
    field<&Contents::Ping::ping_data>(2, "ping_data"),
    field<&Contents::Ping::game_time_s>(3, "game_time_s"),
};
// game_time_s has number 3 here but number 1 in Deaths and Items. A number has meaning only inside
// its own message, so a row copied from another table needs its number checked even when the field
// name is the same.
constexpr MessageCodec kCMsgMatchMetaDataContentsPing{"CMsgMatchMetaDataContents.Ping", "Ping", kCMsgMatchMetaDataContentsPingFields, slots_of<kCMsgMatchMetaDataContentsPingFields>, &unknown_fields_of<Contents::Ping>};

// CMsgMatchMetaDataContents.AbilityStat
constexpr FieldCodec kCMsgMatchMetaDataContentsAbilityStatFields[] = {
    field<&Contents::AbilityStat::ability_id>(1, "ability_id"),
    field<&Contents::AbilityStat::ability_value>(2, "ability_value"),
};
// The compiler checks that the member in a row exists, but it cannot know whether the number
// beside it is the one the schema gives. A wrong number still names a field, and data would then
// land in the wrong member or be refused for its wire type.
constexpr MessageCodec kCMsgMatchMetaDataContentsAbilityStat{"CMsgMatchMetaDataContents.AbilityStat", "AbilityStat", kCMsgMatchMetaDataContentsAbilityStatFields, slots_of<kCMsgMatchMetaDataContentsAbilityStatFields>, &unknown_fields_of<Contents::AbilityStat>};

// CMsgMatchMetaDataContents.BookReward
constexpr FieldCodec kCMsgMatchMetaDataContentsBookRewardFields[] = {
    field<&Contents::BookReward::book_id>(1, "book_id"),
    field<&Contents::BookReward::xp_amount>(2, "xp_amount"),
    field<&Contents::BookReward::starting_xp>(3, "starting_xp"),
};
// The quoted name in a row is text of its own and does not follow from the member pointer. When a
// member is renamed, the text stays as it was until it is changed by hand.
constexpr MessageCodec kCMsgMatchMetaDataContentsBookReward{"CMsgMatchMetaDataContents.BookReward", "BookReward", kCMsgMatchMetaDataContentsBookRewardFields, slots_of<kCMsgMatchMetaDataContentsBookRewardFields>, &unknown_fields_of<Contents::BookReward>};

// CMsgMatchMetaDataContents.PlayerAccolade
constexpr FieldCodec kCMsgMatchMetaDataContentsPlayerAccoladeFields[] = {
    field<&Contents::PlayerAccolade::accolade_id>(1, "accolade_id"),
    field<&Contents::PlayerAccolade::accolade_stat_value>(2, "accolade_stat_value"),
    field<&Contents::PlayerAccolade::accolade_threshold_achieved>(3, "accolade_threshold_achieved"),
};
// To add a field, a member in the struct and a row in the array are enough. The slots are worked
// out from the array, so this line stays as it is.
constexpr MessageCodec kCMsgMatchMetaDataContentsPlayerAccolade{"CMsgMatchMetaDataContents.PlayerAccolade", "PlayerAccolade", kCMsgMatchMetaDataContentsPlayerAccoladeFields, slots_of<kCMsgMatchMetaDataContentsPlayerAccoladeFields>, &unknown_fields_of<Contents::PlayerAccolade>};

// CMsgMatchMetaDataContents.PowerUpBuff
constexpr FieldCodec kCMsgMatchMetaDataContentsPowerUpBuffFields[] = {
    field<&Contents::PowerUpBuff::type>(1, "type"),
    field<&Contents::PowerUpBuff::value>(2, "value"),
    field<&Contents::PowerUpBuff::is_permanent>(3, "is_permanent"),
};
// Being constexpr, the codec is complete before the program starts and cannot change afterwards.
// Threads may read it without a lock, and the initialisers of other static objects may use it
// whatever order they run in.
constexpr MessageCodec kCMsgMatchMetaDataContentsPowerUpBuff{"CMsgMatchMetaDataContents.PowerUpBuff", "PowerUpBuff", kCMsgMatchMetaDataContentsPowerUpBuffFields, slots_of<kCMsgMatchMetaDataContentsPowerUpBuffFields>, &unknown_fields_of<Contents::PowerUpBuff>};

// CMsgMatchPlayerRankData
constexpr FieldCodec kCMsgMatchPlayerRankDataFields[] = {
    field<&CMsgMatchPlayerRankData::initial_display_rank>(1, "initial_display_rank"),
    field<&CMsgMatchPlayerRankData::initial_flat_progress>(2, "initial_flat_progress"),
    field<&CMsgMatchPlayerRankData::final_flat_progress>(3, "final_flat_progress"),
    field<&CMsgMatchPlayerRankData::desired_progress_change>(4, "desired_progress_change"),
    field<&CMsgMatchPlayerRankData::initial_calibration_games>(6, "initial_calibration_games"),
    field<&CMsgMatchPlayerRankData::initial_demotion_protection_games>(7, "initial_demotion_protection_games"),
    field<&CMsgMatchPlayerRankData::consumed_demotion_protection>(8, "consumed_demotion_protection"),
    field<&CMsgMatchPlayerRankData::initial_win_streak>(9, "initial_win_streak"),
};
// Number 5 has no row: 4 is followed by 6, and the gap must not be closed by renumbering. Both
// names are equal because this message stands at the top level of the schema, where the nested
// ones have a prefix to drop.
constexpr MessageCodec kCMsgMatchPlayerRankData{"CMsgMatchPlayerRankData", "CMsgMatchPlayerRankData", kCMsgMatchPlayerRankDataFields, slots_of<kCMsgMatchPlayerRankDataFields>, &unknown_fields_of<CMsgMatchPlayerRankData>};

// CMsgPlayerHeroData
constexpr FieldCodec kCMsgPlayerHeroDataFields[] = {
    field<&CMsgPlayerHeroData::hero_xp>(1, "hero_xp"),
    field<&CMsgPlayerHeroData::hero_equips>(2, "hero_equips"),
};
// This is the message form of number 25 in Players. It arrives under key 25 * 8 + 2 = 202, bytes
// CA 01, while the older varint form has key 25 * 8 + 0 = 200, bytes C8 01. The wire type in the
// key is thus enough to tell the two apart before the value is read.
constexpr MessageCodec kCMsgPlayerHeroData{"CMsgPlayerHeroData", "CMsgPlayerHeroData", kCMsgPlayerHeroDataFields, slots_of<kCMsgPlayerHeroDataFields>, &unknown_fields_of<CMsgPlayerHeroData>};

// CMsgEquippedItemList
constexpr FieldCodec kCMsgEquippedItemListFields[] = {
    field<&CMsgEquippedItemList::items>(1, "items"),
};
// Even with a single row the list needs a codec of its own, since it is a message on the wire and
// not a bare repeated field. A field that a newer schema adds beside items belongs to this level
// and is kept here, not with the parent.
constexpr MessageCodec kCMsgEquippedItemList{"CMsgEquippedItemList", "CMsgEquippedItemList", kCMsgEquippedItemListFields, slots_of<kCMsgEquippedItemListFields>, &unknown_fields_of<CMsgEquippedItemList>};

// CSOEconItem
constexpr FieldCodec kCSOEconItemFields[] = {
    field<&CSOEconItem::id>(1, "id"),
    field<&CSOEconItem::account_id>(2, "account_id"),
    field<&CSOEconItem::inventory>(3, "inventory"),
    field<&CSOEconItem::def_index>(4, "def_index"),
    field<&CSOEconItem::quantity>(5, "quantity"),
    field<&CSOEconItem::level>(6, "level"),
    field<&CSOEconItem::quality>(7, "quality"),
    field<&CSOEconItem::flags>(8, "flags"),
    field<&CSOEconItem::origin>(9, "origin"),
    field<&CSOEconItem::attribute>(12, "attribute"),
    field<&CSOEconItem::interior_item>(13, "interior_item"),
    field<&CSOEconItem::style>(15, "style"),
    field<&CSOEconItem::original_id>(16, "original_id"),
    field<&CSOEconItem::equipped_state>(18, "equipped_state"),
};
// The two names differ in case, CSOEconItem and CsoEconItem, so neither can be derived from the
// other by dropping a prefix. Numbers 10, 11, 14 and 17 have no row. The keys of original_id and
// equipped_state take two bytes, as 16 * 8 = 128 is already past the largest one-byte varint, 127.
constexpr MessageCodec kCSOEconItem{"CSOEconItem", "CsoEconItem", kCSOEconItemFields, slots_of<kCSOEconItemFields>, &unknown_fields_of<CSOEconItem>};

// CSOEconItemAttribute
constexpr FieldCodec kCSOEconItemAttributeFields[] = {
    field<&CSOEconItemAttribute::def_index>(1, "def_index"),
    field<&CSOEconItemAttribute::value>(2, "value"),
    field<&CSOEconItemAttribute::value_bytes>(3, "value_bytes"),
};
// value and value_bytes are two fields with numbers of their own, and a record may carry either or
// both. That differs from hero_data in Players, where with_older_form lets one number arrive in
// two wire types.
constexpr MessageCodec kCSOEconItemAttribute{"CSOEconItemAttribute", "CsoEconItemAttribute", kCSOEconItemAttributeFields, slots_of<kCSOEconItemAttributeFields>, &unknown_fields_of<CSOEconItemAttribute>};

// CSOEconItemEquipped
constexpr FieldCodec kCSOEconItemEquippedFields[] = {
    field<&CSOEconItemEquipped::new_class>(1, "new_class"),
    field<&CSOEconItemEquipped::new_slot>(2, "new_slot"),
};
// The array is named twice on this line, as the rows and as the argument of slots_of. When the
// line is copied for a new message, both have to change together with the type at the end, or the
// rows would be paired with the slots of another table.
constexpr MessageCodec kCSOEconItemEquipped{"CSOEconItemEquipped", "CsoEconItemEquipped", kCSOEconItemEquippedFields, slots_of<kCSOEconItemEquippedFields>, &unknown_fields_of<CSOEconItemEquipped>};

// CMsgMatchMetaDataContents.PlayerStats
constexpr FieldCodec kCMsgMatchMetaDataContentsPlayerStatsFields[] = {
    field<&Contents::PlayerStats::time_stamp_s>(1, "time_stamp_s"),
    field<&Contents::PlayerStats::net_worth>(2, "net_worth"),
    field<&Contents::PlayerStats::gold_player>(3, "gold_player"),
    field<&Contents::PlayerStats::gold_player_orbs>(4, "gold_player_orbs"),
    field<&Contents::PlayerStats::gold_lane_creep_orbs>(5, "gold_lane_creep_orbs"),
    field<&Contents::PlayerStats::gold_neutral_creep_orbs>(6, "gold_neutral_creep_orbs"),
    field<&Contents::PlayerStats::gold_boss>(7, "gold_boss"),
    field<&Contents::PlayerStats::gold_boss_orb>(8, "gold_boss_orb"),
    field<&Contents::PlayerStats::gold_treasure>(9, "gold_treasure"),
    field<&Contents::PlayerStats::gold_denied>(10, "gold_denied"),
    field<&Contents::PlayerStats::gold_death_loss>(11, "gold_death_loss"),
    field<&Contents::PlayerStats::gold_lane_creep>(12, "gold_lane_creep"),
    field<&Contents::PlayerStats::gold_neutral_creep>(13, "gold_neutral_creep"),
    field<&Contents::PlayerStats::kills>(14, "kills"),
    field<&Contents::PlayerStats::deaths>(15, "deaths"),
    field<&Contents::PlayerStats::assists>(16, "assists"),
    field<&Contents::PlayerStats::creep_kills>(17, "creep_kills"),
    field<&Contents::PlayerStats::neutral_kills>(18, "neutral_kills"),
    field<&Contents::PlayerStats::possible_creeps>(19, "possible_creeps"),
    field<&Contents::PlayerStats::creep_damage>(20, "creep_damage"),
    field<&Contents::PlayerStats::player_damage>(21, "player_damage"),
    field<&Contents::PlayerStats::neutral_damage>(22, "neutral_damage"),
    field<&Contents::PlayerStats::boss_damage>(23, "boss_damage"),
    field<&Contents::PlayerStats::denies>(24, "denies"),
    field<&Contents::PlayerStats::player_healing>(25, "player_healing"),
    field<&Contents::PlayerStats::ability_points>(26, "ability_points"),
    field<&Contents::PlayerStats::self_healing>(27, "self_healing"),
    field<&Contents::PlayerStats::player_damage_taken>(28, "player_damage_taken"),
    field<&Contents::PlayerStats::max_health>(29, "max_health"),
    field<&Contents::PlayerStats::weapon_power>(30, "weapon_power"),
    field<&Contents::PlayerStats::tech_power>(31, "tech_power"),
    field<&Contents::PlayerStats::shots_hit>(32, "shots_hit"),
    field<&Contents::PlayerStats::shots_missed>(33, "shots_missed"),
    field<&Contents::PlayerStats::damage_absorbed>(34, "damage_absorbed"),
    field<&Contents::PlayerStats::absorption_provided>(35, "absorption_provided"),
    field<&Contents::PlayerStats::hero_bullets_hit>(36, "hero_bullets_hit"),
    field<&Contents::PlayerStats::hero_bullets_hit_crit>(37, "hero_bullets_hit_crit"),
    field<&Contents::PlayerStats::heal_prevented>(38, "heal_prevented"),
    field<&Contents::PlayerStats::heal_lost>(39, "heal_lost"),
    field<&Contents::PlayerStats::gold_sources>(40, "gold_sources"),
    field<&Contents::PlayerStats::custom_user_stats>(41, "custom_user_stats"),
    field<&Contents::PlayerStats::damage_mitigated>(42, "damage_mitigated"),
    field<&Contents::PlayerStats::level>(43, "level"),
    field<&Contents::PlayerStats::player_barriering>(44, "player_barriering"),
    field<&Contents::PlayerStats::teammate_healing>(45, "teammate_healing"),
    field<&Contents::PlayerStats::teammate_barriering>(46, "teammate_barriering"),
    field<&Contents::PlayerStats::self_damage>(47, "self_damage"),
    field<&Contents::PlayerStats::bullet_kills>(48, "bullet_kills"),
    field<&Contents::PlayerStats::melee_kills>(49, "melee_kills"),
    field<&Contents::PlayerStats::ability_kills>(50, "ability_kills"),
    field<&Contents::PlayerStats::headshot_kills>(51, "headshot_kills"),
};
// The numbers run from 1 to 51 without a gap. Up to deaths (15) a key takes one byte, from assists
// (16) on it takes two; the highest number gives 51 * 8 = 408 plus the wire type. Several names
// also occur in Players under other numbers: 14 is kills here and denies there, and 24 is denies
// here but has no row there. Rows must therefore not be moved between the two tables without
// renumbering.
constexpr MessageCodec kCMsgMatchMetaDataContentsPlayerStats{"CMsgMatchMetaDataContents.PlayerStats", "PlayerStats", kCMsgMatchMetaDataContentsPlayerStatsFields, slots_of<kCMsgMatchMetaDataContentsPlayerStatsFields>, &unknown_fields_of<Contents::PlayerStats>};

// CMsgMatchMetaDataContents.GoldSource
constexpr FieldCodec kCMsgMatchMetaDataContentsGoldSourceFields[] = {
    enum_field<&Contents::GoldSource::source>(1, "source"),
    field<&Contents::GoldSource::kills>(2, "kills"),
    field<&Contents::GoldSource::damage>(3, "damage"),
    field<&Contents::GoldSource::gold>(4, "gold"),
    field<&Contents::GoldSource::gold_orbs>(5, "gold_orbs"),
};
// source needs enum_field, as team does in Players, because its member is an enumeration. On the
// wire it is a varint like a plain integer, under key 1 * 8 + 0 = 8.
constexpr MessageCodec kCMsgMatchMetaDataContentsGoldSource{"CMsgMatchMetaDataContents.GoldSource", "GoldSource", kCMsgMatchMetaDataContentsGoldSourceFields, slots_of<kCMsgMatchMetaDataContentsGoldSourceFields>, &unknown_fields_of<Contents::GoldSource>};

// CMsgMatchMetaDataContents.CustomUserStat
constexpr FieldCodec kCMsgMatchMetaDataContentsCustomUserStatFields[] = {
    field<&Contents::CustomUserStat::value>(2, "value"),
    field<&Contents::CustomUserStat::id>(3, "id"),
};
// The rows begin at 2, and number 1 has no row. Because 2 comes before 3, value is written ahead
// of id, in whichever order the two arrived. Shifting the rows down to begin at 1 would make
// stored matches unreadable as this message.
constexpr MessageCodec kCMsgMatchMetaDataContentsCustomUserStat{"CMsgMatchMetaDataContents.CustomUserStat", "CustomUserStat", kCMsgMatchMetaDataContentsCustomUserStatFields, slots_of<kCMsgMatchMetaDataContentsCustomUserStatFields>, &unknown_fields_of<Contents::CustomUserStat>};

}  // namespace

// The tables above have internal linkage, so other source files can reach them only through these
// overloads. The tag's type alone selects the overload at compile time; its value is not used,
// which is why the parameter has no name. The returned reference points to a static object and
// stays valid for the whole run.
const MessageCodec& message_codec(CodecTag<Contents::Players>) { return kCMsgMatchMetaDataContentsPlayers; }
const MessageCodec& message_codec(CodecTag<Contents::Deaths>) { return kCMsgMatchMetaDataContentsDeaths; }
const MessageCodec& message_codec(CodecTag<Contents::Items>) { return kCMsgMatchMetaDataContentsItems; }
// The lookup involves no search and has no failure case at run time: a tag without a matching
// overload stops the build.
const MessageCodec& message_codec(CodecTag<Contents::Ping>) { return kCMsgMatchMetaDataContentsPing; }
const MessageCodec& message_codec(CodecTag<Contents::AbilityStat>) { return kCMsgMatchMetaDataContentsAbilityStat; }
const MessageCodec& message_codec(CodecTag<Contents::BookReward>) { return kCMsgMatchMetaDataContentsBookReward; }
const MessageCodec& message_codec(CodecTag<Contents::PlayerAccolade>) { return kCMsgMatchMetaDataContentsPlayerAccolade; }
const MessageCodec& message_codec(CodecTag<Contents::PowerUpBuff>) { return kCMsgMatchMetaDataContentsPowerUpBuff; }
// This and the next five overloads serve messages from the schema's top level, so their tags name
// the type without Contents.
const MessageCodec& message_codec(CodecTag<CMsgMatchPlayerRankData>) { return kCMsgMatchPlayerRankData; }
const MessageCodec& message_codec(CodecTag<CMsgPlayerHeroData>) { return kCMsgPlayerHeroData; }
const MessageCodec& message_codec(CodecTag<CMsgEquippedItemList>) { return kCMsgEquippedItemList; }
// The key is the C++ type, so the differing spelling of the codec's second name has no part in the
// lookup.
const MessageCodec& message_codec(CodecTag<CSOEconItem>) { return kCSOEconItem; }
const MessageCodec& message_codec(CodecTag<CSOEconItemAttribute>) { return kCSOEconItemAttribute; }
const MessageCodec& message_codec(CodecTag<CSOEconItemEquipped>) { return kCSOEconItemEquipped; }
// The order of the overloads has no effect. Each body must return the table of its own tag's
// message, though: all return the same type, so a mix-up would compile and decode with the wrong
// rows.
const MessageCodec& message_codec(CodecTag<Contents::PlayerStats>) { return kCMsgMatchMetaDataContentsPlayerStats; }
const MessageCodec& message_codec(CodecTag<Contents::GoldSource>) { return kCMsgMatchMetaDataContentsGoldSource; }
// A further message needs its rows, its codec and an overload like this one. The overload has to
// stay outside the unnamed namespace, or other source files could not link to it.
const MessageCodec& message_codec(CodecTag<Contents::CustomUserStat>) { return kCMsgMatchMetaDataContentsCustomUserStat; }

}  // namespace qm::reader
