// The field tables of the match metadata schema. Rows stand in field-number
// order, which is also the order the encoder writes them in.
#include "reader/protoobj/match_metadata.h"

namespace qm::reader {
namespace {

using Contents = CMsgMatchMetaDataContents;
using Paths = CMsgMatchPlayerPathsData;
using Damage = CMsgMatchPlayerDamageMatrix;

// CMsgMatchMetaData
constexpr FieldCodec kCMsgMatchMetaDataFields[] = {
    field<&CMsgMatchMetaData::version>(1, "version"),
    field<&CMsgMatchMetaData::match_details>(2, "match_details"),
    field<&CMsgMatchMetaData::match_id>(3, "match_id"),
};
// The row for match_details treats field 2 as raw bytes. In the protobuf format bytes and nested
// messages share the same length-prefixed shape, so the contents can stay undecoded here and be
// decoded later with kCMsgMatchMetaDataContents. In this and the other codecs, the rows, the slots
// and the unknown-field accessor must name the same record: MessageCodec is one plain type for all
// messages and does not carry the record type.
constexpr MessageCodec kCMsgMatchMetaData{"CMsgMatchMetaData", "CMsgMatchMetaData", kCMsgMatchMetaDataFields, slots_of<kCMsgMatchMetaDataFields>, &unknown_fields_of<CMsgMatchMetaData>};

// CMsgMatchMetaDataContents
constexpr FieldCodec kCMsgMatchMetaDataContentsFields[] = {
    field<&CMsgMatchMetaDataContents::match_info>(2, "match_info"),
};
// The only known field has number 2. Number 1 has no row, so a field sent under it has no member
// to go to and is kept with the unknown fields.
constexpr MessageCodec kCMsgMatchMetaDataContents{"CMsgMatchMetaDataContents", "CMsgMatchMetaDataContents", kCMsgMatchMetaDataContentsFields, slots_of<kCMsgMatchMetaDataContentsFields>, &unknown_fields_of<CMsgMatchMetaDataContents>};

// CMsgMatchMetaDataContents.MatchInfo
constexpr FieldCodec kCMsgMatchMetaDataContentsMatchInfoFields[] = {
    field<&Contents::MatchInfo::duration_s>(1, "duration_s"),
    enum_field<&Contents::MatchInfo::match_outcome>(2, "match_outcome"),
    enum_field<&Contents::MatchInfo::winning_team>(3, "winning_team"),
    field<&Contents::MatchInfo::players>(4, "players"),
    field<&Contents::MatchInfo::start_time>(5, "start_time"),
    field<&Contents::MatchInfo::match_id>(6, "match_id"),
    field<&Contents::MatchInfo::legacy_objectives_mask>(8, "legacy_objectives_mask"),
    enum_field<&Contents::MatchInfo::game_mode>(9, "game_mode"),
    enum_field<&Contents::MatchInfo::match_mode>(10, "match_mode"),
    field<&Contents::MatchInfo::objectives>(11, "objectives"),
    field<&Contents::MatchInfo::match_paths>(12, "match_paths"),
    field<&Contents::MatchInfo::damage_matrix>(13, "damage_matrix"),
    field<&Contents::MatchInfo::match_pauses>(14, "match_pauses"),
    field<&Contents::MatchInfo::custom_user_stats>(15, "custom_user_stats"),
    field<&Contents::MatchInfo::watched_death_replays>(16, "watched_death_replays"),
    field<&Contents::MatchInfo::objectives_mask_team0>(17, "objectives_mask_team0"),
    field<&Contents::MatchInfo::objectives_mask_team1>(18, "objectives_mask_team1"),
    field<&Contents::MatchInfo::mid_boss>(19, "mid_boss"),
    field<&Contents::MatchInfo::is_high_skill_range_parties>(20, "is_high_skill_range_parties"),
    field<&Contents::MatchInfo::low_pri_pool>(21, "low_pri_pool"),
    field<&Contents::MatchInfo::new_player_pool>(22, "new_player_pool"),
    field<&Contents::MatchInfo::average_badge_team0>(23, "average_badge_team0"),
    field<&Contents::MatchInfo::average_badge_team1>(24, "average_badge_team1"),
    field<&Contents::MatchInfo::game_mode_version>(25, "game_mode_version"),
    field<&Contents::MatchInfo::rewards_eligible>(26, "rewards_eligible"),
    field<&Contents::MatchInfo::not_scored>(27, "not_scored"),
    field<&Contents::MatchInfo::team_score>(28, "team_score", Packing::Expanded),
    field<&Contents::MatchInfo::match_tracked_stats>(29, "match_tracked_stats"),
    field<&Contents::MatchInfo::teams>(30, "teams"),
    enum_field<&Contents::MatchInfo::bot_difficulty>(32, "bot_difficulty"),
    field<&Contents::MatchInfo::street_brawl_rounds>(33, "street_brawl_rounds"),
};
// Numbers 7 and 31 have no row. Enum is merely another name for std::int32_t, so a member's type
// cannot reveal that it is an enum; that is why such rows say enum_field. team_score is written
// Expanded, with a tag before each element: the list {3, 5} becomes E0 01 03 E0 01 05, where E0 01
// is the tag of field 28. Changing it to Packed would change the bytes written.
constexpr MessageCodec kCMsgMatchMetaDataContentsMatchInfo{"CMsgMatchMetaDataContents.MatchInfo", "MatchInfo", kCMsgMatchMetaDataContentsMatchInfoFields, slots_of<kCMsgMatchMetaDataContentsMatchInfoFields>, &unknown_fields_of<Contents::MatchInfo>};

// CMsgMatchMetaDataContents.Objective
constexpr FieldCodec kCMsgMatchMetaDataContentsObjectiveFields[] = {
    enum_field<&Contents::Objective::legacy_objective_id>(1, "legacy_objective_id"),
    field<&Contents::Objective::destroyed_time_s>(2, "destroyed_time_s"),
    field<&Contents::Objective::creep_damage>(4, "creep_damage"),
    field<&Contents::Objective::creep_damage_mitigated>(5, "creep_damage_mitigated"),
    field<&Contents::Objective::player_damage>(6, "player_damage"),
    field<&Contents::Objective::player_damage_mitigated>(7, "player_damage_mitigated"),
    field<&Contents::Objective::first_damage_time_s>(8, "first_damage_time_s"),
    enum_field<&Contents::Objective::team_objective_id>(9, "team_objective_id"),
    enum_field<&Contents::Objective::team>(10, "team"),
    field<&Contents::Objective::player_spirit_damage>(11, "player_spirit_damage"),
};
// Number 3 is skipped. Both id fields and the team are enum rows, although their members have the
// same type as any signed 32-bit number.
constexpr MessageCodec kCMsgMatchMetaDataContentsObjective{"CMsgMatchMetaDataContents.Objective", "Objective", kCMsgMatchMetaDataContentsObjectiveFields, slots_of<kCMsgMatchMetaDataContentsObjectiveFields>, &unknown_fields_of<Contents::Objective>};

// CMsgMatchMetaDataContents.Pause
constexpr FieldCodec kCMsgMatchMetaDataContentsPauseFields[] = {
    field<&Contents::Pause::game_time_s>(1, "game_time_s"),
    field<&Contents::Pause::pause_duration_s>(2, "pause_duration_s"),
    field<&Contents::Pause::player_slot>(3, "player_slot"),
};
// The first string in each codec is the full dotted schema name and the second is its last part;
// for a top-level message the two are equal.
constexpr MessageCodec kCMsgMatchMetaDataContentsPause{"CMsgMatchMetaDataContents.Pause", "Pause", kCMsgMatchMetaDataContentsPauseFields, slots_of<kCMsgMatchMetaDataContentsPauseFields>, &unknown_fields_of<Contents::Pause>};

// CMsgMatchMetaDataContents.CustomUserStatInfo
constexpr FieldCodec kCMsgMatchMetaDataContentsCustomUserStatInfoFields[] = {
    field<&Contents::CustomUserStatInfo::name>(1, "name"),
    field<&Contents::CustomUserStatInfo::id>(2, "id"),
};
// Text goes out with a length in front: the name "ab" under field 1 is 0A 02 61 62, and the id 7
// after it is 10 07.
constexpr MessageCodec kCMsgMatchMetaDataContentsCustomUserStatInfo{"CMsgMatchMetaDataContents.CustomUserStatInfo", "CustomUserStatInfo", kCMsgMatchMetaDataContentsCustomUserStatInfoFields, slots_of<kCMsgMatchMetaDataContentsCustomUserStatInfoFields>, &unknown_fields_of<Contents::CustomUserStatInfo>};

// CMsgMatchMetaDataContents.WatchedDeathReplay
constexpr FieldCodec kCMsgMatchMetaDataContentsWatchedDeathReplayFields[] = {
    field<&Contents::WatchedDeathReplay::game_time_s>(1, "game_time_s"),
    field<&Contents::WatchedDeathReplay::player_slot>(2, "player_slot"),
};
// The slots argument takes the row array as its template argument, so it follows from the same
// rows at compile time. Adding a row needs no second edit here.
constexpr MessageCodec kCMsgMatchMetaDataContentsWatchedDeathReplay{"CMsgMatchMetaDataContents.WatchedDeathReplay", "WatchedDeathReplay", kCMsgMatchMetaDataContentsWatchedDeathReplayFields, slots_of<kCMsgMatchMetaDataContentsWatchedDeathReplayFields>, &unknown_fields_of<Contents::WatchedDeathReplay>};

// CMsgMatchMetaDataContents.MidBoss
constexpr FieldCodec kCMsgMatchMetaDataContentsMidBossFields[] = {
    enum_field<&Contents::MidBoss::team_killed>(1, "team_killed"),
    enum_field<&Contents::MidBoss::team_claimed>(2, "team_claimed"),
    field<&Contents::MidBoss::destroyed_time_s>(3, "destroyed_time_s"),
};
// The member pointer in a row picks the storage and the number picks the wire field. Exchanging
// the numbers of the two team rows would still compile, as both members have the same type, but
// would swap the teams in decoded data.
constexpr MessageCodec kCMsgMatchMetaDataContentsMidBoss{"CMsgMatchMetaDataContents.MidBoss", "MidBoss", kCMsgMatchMetaDataContentsMidBossFields, slots_of<kCMsgMatchMetaDataContentsMidBossFields>, &unknown_fields_of<Contents::MidBoss>};

// CMsgMatchMetaDataContents.Teams
constexpr FieldCodec kCMsgMatchMetaDataContentsTeamsFields[] = {
    enum_field<&Contents::Teams::team>(1, "team"),
    field<&Contents::Teams::team_tracked_stats>(2, "team_tracked_stats"),
};
// Each tracked stat is written as its own length-prefixed record under field 2, so three stats
// mean three records with the tag 12. Their contents follow the kCMsgTrackedStat rows.
constexpr MessageCodec kCMsgMatchMetaDataContentsTeams{"CMsgMatchMetaDataContents.Teams", "Teams", kCMsgMatchMetaDataContentsTeamsFields, slots_of<kCMsgMatchMetaDataContentsTeamsFields>, &unknown_fields_of<Contents::Teams>};

// CMsgMatchMetaDataContents.StreetBrawlRound
constexpr FieldCodec kCMsgMatchMetaDataContentsStreetBrawlRoundFields[] = {
    field<&Contents::StreetBrawlRound::round_duration_s>(1, "round_duration_s"),
    enum_field<&Contents::StreetBrawlRound::winning_team>(2, "winning_team"),
};
// A round without a winning_team stays distinct from one whose team is 0: the first writes nothing
// for field 2, the second writes 10 00.
constexpr MessageCodec kCMsgMatchMetaDataContentsStreetBrawlRound{"CMsgMatchMetaDataContents.StreetBrawlRound", "StreetBrawlRound", kCMsgMatchMetaDataContentsStreetBrawlRoundFields, slots_of<kCMsgMatchMetaDataContentsStreetBrawlRoundFields>, &unknown_fields_of<Contents::StreetBrawlRound>};

// CMsgTrackedStat
constexpr FieldCodec kCMsgTrackedStatFields[] = {
    field<&CMsgTrackedStat::tracked_stat_id>(1, "tracked_stat_id"),
    field<&CMsgTrackedStat::tracked_stat_value>(2, "tracked_stat_value"),
};
// One table serves the player, team and match lists alike, so a change to these rows affects all
// three.
constexpr MessageCodec kCMsgTrackedStat{"CMsgTrackedStat", "CMsgTrackedStat", kCMsgTrackedStatFields, slots_of<kCMsgTrackedStatFields>, &unknown_fields_of<CMsgTrackedStat>};

// CMsgMatchMetaDataContents.Position
constexpr FieldCodec kCMsgMatchMetaDataContentsPositionFields[] = {
    field<&Contents::Position::x>(1, "x"),
    field<&Contents::Position::y>(2, "y"),
    field<&Contents::Position::z>(3, "z"),
};
// A protobuf float takes four fixed bytes after its tag, so a position with all three coordinates
// takes 15 bytes: tags 0D, 15 and 1D, each followed by four bytes.
constexpr MessageCodec kCMsgMatchMetaDataContentsPosition{"CMsgMatchMetaDataContents.Position", "Position", kCMsgMatchMetaDataContentsPositionFields, slots_of<kCMsgMatchMetaDataContentsPositionFields>, &unknown_fields_of<Contents::Position>};

// CMsgMatchPlayerPathsData
constexpr FieldCodec kCMsgMatchPlayerPathsDataFields[] = {
    field<&CMsgMatchPlayerPathsData::version>(1, "version"),
    field<&CMsgMatchPlayerPathsData::interval_s>(2, "interval_s"),
    field<&CMsgMatchPlayerPathsData::x_resolution>(3, "x_resolution"),
    field<&CMsgMatchPlayerPathsData::y_resolution>(4, "y_resolution"),
    field<&CMsgMatchPlayerPathsData::paths>(5, "paths"),
};
// The paths row is a repeated message and takes no Packing argument: protobuf packs only lists of
// plain numbers, so each Path gets its own tag and length.
constexpr MessageCodec kCMsgMatchPlayerPathsData{"CMsgMatchPlayerPathsData", "CMsgMatchPlayerPathsData", kCMsgMatchPlayerPathsDataFields, slots_of<kCMsgMatchPlayerPathsDataFields>, &unknown_fields_of<CMsgMatchPlayerPathsData>};

// CMsgMatchPlayerPathsData.Path
constexpr FieldCodec kCMsgMatchPlayerPathsDataPathFields[] = {
    field<&Paths::Path::player_slot>(1, "player_slot"),
    field<&Paths::Path::x_min>(2, "x_min"),
    field<&Paths::Path::y_min>(3, "y_min"),
    field<&Paths::Path::x_max>(4, "x_max"),
    field<&Paths::Path::y_max>(5, "y_max"),
    field<&Paths::Path::x_pos>(6, "x_pos", Packing::Packed),
    field<&Paths::Path::y_pos>(7, "y_pos", Packing::Packed),
    field<&Paths::Path::health>(9, "health", Packing::Packed),
    enum_field<&Paths::Path::combat_type>(10, "combat_type", Packing::Packed),
    enum_field<&Paths::Path::move_type>(11, "move_type", Packing::Packed),
};
// Number 8 is skipped. All five lists are Packed, with one tag and one byte length for the whole
// list: x_pos {5, 300} becomes 32 03 05 AC 02, where 32 is the tag of field 6, 03 the length in
// bytes and AC 02 the number 300. The length counts bytes, not elements.
constexpr MessageCodec kCMsgMatchPlayerPathsDataPath{"CMsgMatchPlayerPathsData.Path", "Path", kCMsgMatchPlayerPathsDataPathFields, slots_of<kCMsgMatchPlayerPathsDataPathFields>, &unknown_fields_of<Paths::Path>};

// CMsgMatchPlayerDamageMatrix
constexpr FieldCodec kCMsgMatchPlayerDamageMatrixFields[] = {
    field<&CMsgMatchPlayerDamageMatrix::damage_dealers>(1, "damage_dealers"),
    field<&CMsgMatchPlayerDamageMatrix::sample_time_s>(2, "sample_time_s", Packing::Packed),
    field<&CMsgMatchPlayerDamageMatrix::source_details>(3, "source_details"),
};
// sample_time_s is packed: {180, 360} becomes 12 04 B4 01 E8 02. The dealers under field 1 are
// written before it and the source details after it, following row order.
constexpr MessageCodec kCMsgMatchPlayerDamageMatrix{"CMsgMatchPlayerDamageMatrix", "CMsgMatchPlayerDamageMatrix", kCMsgMatchPlayerDamageMatrixFields, slots_of<kCMsgMatchPlayerDamageMatrixFields>, &unknown_fields_of<CMsgMatchPlayerDamageMatrix>};

// CMsgMatchPlayerDamageMatrix.DamageDealer
constexpr FieldCodec kCMsgMatchPlayerDamageMatrixDamageDealerFields[] = {
    field<&Damage::DamageDealer::dealer_player_slot>(1, "dealer_player_slot"),
    field<&Damage::DamageDealer::damage_sources>(2, "damage_sources"),
};
// Slot 0 is a real value here, not a missing one: a present zero is written as 08 00, and only an
// absent slot is left out.
constexpr MessageCodec kCMsgMatchPlayerDamageMatrixDamageDealer{"CMsgMatchPlayerDamageMatrix.DamageDealer", "DamageDealer", kCMsgMatchPlayerDamageMatrixDamageDealerFields, slots_of<kCMsgMatchPlayerDamageMatrixDamageDealerFields>, &unknown_fields_of<Damage::DamageDealer>};

// CMsgMatchPlayerDamageMatrix.DamageSource
constexpr FieldCodec kCMsgMatchPlayerDamageMatrixDamageSourceFields[] = {
    field<&Damage::DamageSource::damage_to_players>(2, "damage_to_players"),
    field<&Damage::DamageSource::source_details_index>(4, "source_details_index"),
};
// The rows use numbers 2 and 4 only. Do not close the gaps by renumbering, because the number is
// what identifies a field in the encoded data: tag 12 for damage_to_players and 20 for
// source_details_index.
constexpr MessageCodec kCMsgMatchPlayerDamageMatrixDamageSource{"CMsgMatchPlayerDamageMatrix.DamageSource", "DamageSource", kCMsgMatchPlayerDamageMatrixDamageSourceFields, slots_of<kCMsgMatchPlayerDamageMatrixDamageSourceFields>, &unknown_fields_of<Damage::DamageSource>};

// CMsgMatchPlayerDamageMatrix.DamageToPlayer
constexpr FieldCodec kCMsgMatchPlayerDamageMatrixDamageToPlayerFields[] = {
    field<&Damage::DamageToPlayer::target_player_slot>(1, "target_player_slot"),
    field<&Damage::DamageToPlayer::damage>(2, "damage", Packing::Packed),
};
// Zeros inside the list must be written too, since an element has only its position to identify
// it: {0, 0, 150} becomes 12 04 00 00 96 01. Leaving them out would move 150 to the front.
constexpr MessageCodec kCMsgMatchPlayerDamageMatrixDamageToPlayer{"CMsgMatchPlayerDamageMatrix.DamageToPlayer", "DamageToPlayer", kCMsgMatchPlayerDamageMatrixDamageToPlayerFields, slots_of<kCMsgMatchPlayerDamageMatrixDamageToPlayerFields>, &unknown_fields_of<Damage::DamageToPlayer>};

// CMsgMatchPlayerDamageMatrix.SourceDetails
constexpr FieldCodec kCMsgMatchPlayerDamageMatrixSourceDetailsFields[] = {
    enum_field<&Damage::SourceDetails::stat_type>(1, "stat_type", Packing::Packed),
    field<&Damage::SourceDetails::source_name>(2, "source_name"),
};
// The two lists are written differently. The stat types are numbers and share one packed record,
// while every source name has its own tag and length, because protobuf cannot pack strings.
constexpr MessageCodec kCMsgMatchPlayerDamageMatrixSourceDetails{"CMsgMatchPlayerDamageMatrix.SourceDetails", "SourceDetails", kCMsgMatchPlayerDamageMatrixSourceDetailsFields, slots_of<kCMsgMatchPlayerDamageMatrixSourceDetailsFields>, &unknown_fields_of<Damage::SourceDetails>};

}  // namespace

// The tables have internal linkage, so these functions are the way for other code to reach them.
// Each returned reference points to a constexpr object with static storage: it stays valid for the
// whole run, the caller must not free it, and it can be used even while other static objects are
// still being initialised.
const MessageCodec& message_codec(CodecTag<CMsgMatchMetaData>) { return kCMsgMatchMetaData; }
const MessageCodec& message_codec(CodecTag<CMsgMatchMetaDataContents>) { return kCMsgMatchMetaDataContents; }
// Contents is just an alias, so this defines the overload that the header declares for
// CMsgMatchMetaDataContents::MatchInfo. The same goes for Paths and Damage below.
const MessageCodec& message_codec(CodecTag<Contents::MatchInfo>) { return kCMsgMatchMetaDataContentsMatchInfo; }
const MessageCodec& message_codec(CodecTag<Contents::Objective>) { return kCMsgMatchMetaDataContentsObjective; }
const MessageCodec& message_codec(CodecTag<Contents::Pause>) { return kCMsgMatchMetaDataContentsPause; }
const MessageCodec& message_codec(CodecTag<Contents::CustomUserStatInfo>) { return kCMsgMatchMetaDataContentsCustomUserStatInfo; }
const MessageCodec& message_codec(CodecTag<Contents::WatchedDeathReplay>) { return kCMsgMatchMetaDataContentsWatchedDeathReplay; }
const MessageCodec& message_codec(CodecTag<Contents::MidBoss>) { return kCMsgMatchMetaDataContentsMidBoss; }
const MessageCodec& message_codec(CodecTag<Contents::Teams>) { return kCMsgMatchMetaDataContentsTeams; }
const MessageCodec& message_codec(CodecTag<Contents::StreetBrawlRound>) { return kCMsgMatchMetaDataContentsStreetBrawlRound; }
// Each body must return the table of the type in its tag. All tables have the same C++ type, so a
// mismatched pair compiles and would apply one record's rows to another.
const MessageCodec& message_codec(CodecTag<CMsgTrackedStat>) { return kCMsgTrackedStat; }
const MessageCodec& message_codec(CodecTag<Contents::Position>) { return kCMsgMatchMetaDataContentsPosition; }
const MessageCodec& message_codec(CodecTag<CMsgMatchPlayerPathsData>) { return kCMsgMatchPlayerPathsData; }
const MessageCodec& message_codec(CodecTag<Paths::Path>) { return kCMsgMatchPlayerPathsDataPath; }
const MessageCodec& message_codec(CodecTag<CMsgMatchPlayerDamageMatrix>) { return kCMsgMatchPlayerDamageMatrix; }
const MessageCodec& message_codec(CodecTag<Damage::DamageDealer>) { return kCMsgMatchPlayerDamageMatrixDamageDealer; }
const MessageCodec& message_codec(CodecTag<Damage::DamageSource>) { return kCMsgMatchPlayerDamageMatrixDamageSource; }
const MessageCodec& message_codec(CodecTag<Damage::DamageToPlayer>) { return kCMsgMatchPlayerDamageMatrixDamageToPlayer; }
const MessageCodec& message_codec(CodecTag<Damage::SourceDetails>) { return kCMsgMatchPlayerDamageMatrixSourceDetails; }

// Builds a list of pointers to all 36 codecs, of which the first 19 are defined above. The list is
// kept by hand: a message missing from it still works through its message_codec overload but is
// silently skipped by code that walks the list. The order does not follow the header's
// declarations, so find an entry by its name or address, not by its position.
std::span<const MessageCodec* const> match_metadata_codecs() {
  // The tables live in two files; their codecs are reached through their
  // types.
  static const MessageCodec* const kAll[] = {
      &message_codec(CodecTag<CMsgMatchMetaData>{}),
      &message_codec(CodecTag<CMsgMatchMetaDataContents>{}),
      &message_codec(CodecTag<Contents::MatchInfo>{}),
      &message_codec(CodecTag<Contents::Objective>{}),
      &message_codec(CodecTag<Contents::Pause>{}),
      &message_codec(CodecTag<Contents::CustomUserStatInfo>{}),
      &message_codec(CodecTag<Contents::WatchedDeathReplay>{}),
      &message_codec(CodecTag<Contents::MidBoss>{}),
      &message_codec(CodecTag<Contents::Teams>{}),
      &message_codec(CodecTag<Contents::StreetBrawlRound>{}),
      &message_codec(CodecTag<CMsgTrackedStat>{}),
      &message_codec(CodecTag<Contents::Position>{}),
      &message_codec(CodecTag<CMsgMatchPlayerPathsData>{}),
      &message_codec(CodecTag<Paths::Path>{}),
      &message_codec(CodecTag<CMsgMatchPlayerDamageMatrix>{}),
      &message_codec(CodecTag<Damage::DamageDealer>{}),
      &message_codec(CodecTag<Damage::DamageSource>{}),
      &message_codec(CodecTag<Damage::DamageToPlayer>{}),
      &message_codec(CodecTag<Damage::SourceDetails>{}),
      &message_codec(CodecTag<Contents::Players>{}),
      &message_codec(CodecTag<Contents::Deaths>{}),
      &message_codec(CodecTag<Contents::Items>{}),
      &message_codec(CodecTag<Contents::Ping>{}),
      &message_codec(CodecTag<Contents::AbilityStat>{}),
      &message_codec(CodecTag<Contents::BookReward>{}),
      &message_codec(CodecTag<Contents::PlayerAccolade>{}),
      &message_codec(CodecTag<Contents::PowerUpBuff>{}),
      &message_codec(CodecTag<CMsgMatchPlayerRankData>{}),
      &message_codec(CodecTag<CMsgPlayerHeroData>{}),
      &message_codec(CodecTag<CMsgEquippedItemList>{}),
      &message_codec(CodecTag<CSOEconItem>{}),
      &message_codec(CodecTag<CSOEconItemAttribute>{}),
      &message_codec(CodecTag<CSOEconItemEquipped>{}),
      &message_codec(CodecTag<Contents::PlayerStats>{}),
      &message_codec(CodecTag<Contents::GoldSource>{}),
      &message_codec(CodecTag<Contents::CustomUserStat>{}),
  };
  // The span does not own the array. Returning it is sound because kAll is static: it is filled
  // once, on the first call, with C++ guarding against concurrent first calls, and later calls
  // return the same storage.
  return kAll;
}

}  // namespace qm::reader
