/*
 * Holds a match's decoded metadata in two layers. CMsgMatchMetaData is the outer record, and its
 * match_details bytes are CMsgMatchMetaDataContents still in encoded form, so a reader decodes
 * twice and keeps the input buffer alive in between. From the contents, data fans out through
 * MatchInfo into players, objectives, paths and the damage matrix. The records hold no logic
 * beyond memberwise equality; a message_codec overload, picked by tag type, ties each one to its
 * field table. A new field needs a member here and a row in that table, and a new message also
 * needs an overload and an entry in the match_metadata_codecs list.
 */
#pragma once
// The decoded match metadata: one plain record per message of the game's
// schema, one member per known field in field-number order. Singular fields
// are optional values (absent differs from a present zero), repeated fields
// are lists in wire order. Other subsystems read the members directly. Each
// record also keeps the fields of newer schemas it has no member for, so
// that writing it back loses nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reader/protoobj/box.h"
#include "reader/protoobj/codec.h"

namespace qm::reader {

// An enum is held as its plain number; no value is ever checked, so numbers
// the game adds later pass through unchanged.
using Enum = std::int32_t;

// Shared by three levels: a player, a team and the whole match each keep a list of these. Nothing
// here merges or drops repeated ids, so a lookup by id must decide what to do with a second hit.
struct CMsgTrackedStat {
  std::optional<std::uint32_t> tracked_stat_id;
  // Signed, unlike the id: a cast to unsigned would turn -1 into 4294967295.
  std::optional<std::int32_t> tracked_stat_value;
  UnknownFields unknown_fields;
  // The defaulted comparison covers unknown_fields too, so two records that agree in both known
  // fields can still be unequal. An unset member also differs from one set to 0. The same holds
  // for the other records below.
  bool operator==(const CMsgTrackedStat&) const = default;
};

// The number and the byte form are independent optionals. Nothing enforces that exactly one is
// set, so a reader has to cope with both or neither.
struct CSOEconItemAttribute {
  std::optional<std::uint32_t> def_index;
  std::optional<std::uint32_t> value;
  std::optional<Bytes> value_bytes;
  UnknownFields unknown_fields;
  bool operator==(const CSOEconItemAttribute&) const = default;
};

// Either half may be absent, so test both members before using the pair as a key.
struct CSOEconItemEquipped {
  std::optional<std::uint32_t> new_class;
  std::optional<std::uint32_t> new_slot;
  UnknownFields unknown_fields;
  bool operator==(const CSOEconItemEquipped&) const = default;
};

// The one record that contains itself, through interior_item. Code that walks items by recursion
// goes one level deeper for each nested item, and the type itself sets no limit on that depth.
struct CSOEconItem {
  std::optional<std::uint64_t> id;
  std::optional<std::uint32_t> account_id;
  std::optional<std::uint32_t> inventory;
  std::optional<std::uint32_t> def_index;
  std::optional<std::uint32_t> quantity;
  std::optional<std::uint32_t> level;
  std::optional<std::uint32_t> quality;
  std::optional<std::uint32_t> flags;
  std::optional<std::uint32_t> origin;
  std::vector<CSOEconItemAttribute> attribute;
  // A std::optional<CSOEconItem> cannot stand here, because the struct is still incomplete at this
  // point and optional stores its value inline, which would make the size infinite. Box supplies
  // the indirection that breaks the cycle.
  Box<CSOEconItem> interior_item;
  std::optional<std::uint32_t> style;
  std::optional<std::uint64_t> original_id;
  std::vector<CSOEconItemEquipped> equipped_state;
  UnknownFields unknown_fields;
  bool operator==(const CSOEconItem&) const = default;
};

// A message with a single list still gets its own record, so that its unknown fields have
// somewhere to stay.
struct CMsgEquippedItemList {
  std::vector<CSOEconItem> items;
  UnknownFields unknown_fields;
  bool operator==(const CMsgEquippedItemList&) const = default;
};

struct CMsgPlayerHeroData {
  std::optional<std::uint32_t> hero_xp;
  // There are three states to tell apart: no value, a value whose items list is empty, and a value
  // with items. Reading hero_equips->items without a check is undefined behaviour in the first
  // state.
  std::optional<CMsgEquippedItemList> hero_equips;
  UnknownFields unknown_fields;
  bool operator==(const CMsgPlayerHeroData&) const = default;
};

struct CMsgMatchPlayerRankData {
  std::optional<std::uint32_t> initial_display_rank;
  std::optional<std::uint32_t> initial_flat_progress;
  // Both progress values are unsigned, so a plain subtraction wraps when progress falls: 100 - 130
  // gives 4294967266. Convert to a signed 64-bit type before taking the difference.
  std::optional<std::uint32_t> final_flat_progress;
  std::optional<std::int32_t> desired_progress_change;
  std::optional<std::uint32_t> initial_calibration_games;
  std::optional<std::uint32_t> initial_demotion_protection_games;
  // Testing an optional<bool> in a condition asks whether it is present, not whether it is true: a
  // present false passes the test. Use value_or(false) or compare with true. This applies to every
  // optional<bool> in these records.
  std::optional<bool> consumed_demotion_protection;
  std::optional<std::uint32_t> initial_win_streak;
  UnknownFields unknown_fields;
  bool operator==(const CMsgMatchPlayerRankData&) const = default;
};

// The version, interval and resolutions stand here once, and Path has no copy of them. Code that
// is handed a lone Path must get them from this parent record.
struct CMsgMatchPlayerPathsData {
  // The five lists are decoded independently and nothing here ties their lengths together. Check
  // the size of each list before using one index across several of them.
  struct Path {
    std::optional<std::uint32_t> player_slot;
    std::optional<float> x_min;
    std::optional<float> y_min;
    std::optional<float> x_max;
    std::optional<float> y_max;
    // Positions are whole numbers while the bounds above are floats. The record keeps both just as
    // they were sent and does no conversion between them.
    std::vector<std::uint32_t> x_pos;
    std::vector<std::uint32_t> y_pos;
    std::vector<std::uint32_t> health;
    // Values come through unchecked, so a switch over them needs a default branch for numbers it
    // does not know.
    std::vector<Enum> combat_type;
    std::vector<Enum> move_type;
    UnknownFields unknown_fields;
    bool operator==(const Path&) const = default;
  };

  std::optional<std::uint32_t> version;
  std::optional<float> interval_s;
  std::optional<std::uint32_t> x_resolution;
  std::optional<std::uint32_t> y_resolution;
  std::vector<Path> paths;
  UnknownFields unknown_fields;
  bool operator==(const CMsgMatchPlayerPathsData&) const = default;
};

// A three-level tree: dealer, then source, then target, with a list of numbers at each leaf. One
// number is reached as damage_dealers[0].damage_sources[1].damage_to_players[2].damage[3]. The
// sample times and the source details stand beside the tree at the top, not inside it.
struct CMsgMatchPlayerDamageMatrix {
  struct DamageToPlayer {
    std::optional<std::uint32_t> target_player_slot;
    // Nothing here forces this list to be as long as sample_time_s on the matrix. Bound any shared
    // index by the shorter of the two.
    std::vector<std::uint32_t> damage;
    UnknownFields unknown_fields;
    bool operator==(const DamageToPlayer&) const = default;
  };

  struct DamageSource {
    std::vector<DamageToPlayer> damage_to_players;
    // Kept as a plain number with no range check. Before using it as an index into a list of
    // SourceDetails, check that the index is present, that source_details is present and that the
    // list is long enough.
    std::optional<std::uint32_t> source_details_index;
    UnknownFields unknown_fields;
    bool operator==(const DamageSource&) const = default;
  };

  struct DamageDealer {
    std::optional<std::uint32_t> dealer_player_slot;
    std::vector<DamageSource> damage_sources;
    UnknownFields unknown_fields;
    bool operator==(const DamageDealer&) const = default;
  };

  // Two lists with no shared length rule: one may be longer than the other, or empty while the
  // other is not.
  struct SourceDetails {
    std::vector<Enum> stat_type;
    std::vector<std::string> source_name;
    UnknownFields unknown_fields;
    bool operator==(const SourceDetails&) const = default;
  };

  std::vector<DamageDealer> damage_dealers;
  std::vector<std::uint32_t> sample_time_s;
  std::optional<SourceDetails> source_details;
  UnknownFields unknown_fields;
  bool operator==(const CMsgMatchPlayerDamageMatrix&) const = default;
};

// The nested types are declared ahead of their users because std::optional needs a complete type:
// Position has to come before Deaths, and MatchInfo comes last, since it draws on the types above
// it. Keep that order when adding a type.
struct CMsgMatchMetaDataContents {
  // Float members follow float equality, so a record holding a NaN does not even equal itself.
  // Compare with care when checking a round trip.
  struct Position {
    std::optional<float> x;
    std::optional<float> y;
    std::optional<float> z;
    UnknownFields unknown_fields;
    bool operator==(const Position&) const = default;
  };

  // The two positions are separate optionals, so one may be known without the other; a distance
  // between them needs both, and each of their coordinates, to be present.
  struct Deaths {
    std::optional<std::uint32_t> game_time_s;
    std::optional<float> time_to_kill_s;
    std::optional<std::uint32_t> killer_player_slot;
    std::optional<Position> death_pos;
    std::optional<Position> killer_pos;
    std::optional<std::uint32_t> death_duration_s;
    UnknownFields unknown_fields;
    bool operator==(const Deaths&) const = default;
  };

  struct Items {
    std::optional<std::uint32_t> game_time_s;
    std::optional<std::uint32_t> item_id;
    std::optional<std::uint32_t> upgrade_id;
    // Absent and 0 are different states here. Calling value_or(0) merges them, so test has_value()
    // first where the difference matters.
    std::optional<std::uint32_t> sold_time_s;
    std::optional<std::uint32_t> flags;
    std::optional<std::uint32_t> imbued_ability_id;
    std::optional<std::uint32_t> upgrade_info;
    UnknownFields unknown_fields;
    bool operator==(const Items&) const = default;
  };

  struct Ping {
    std::optional<std::uint32_t> ping_type;
    std::optional<std::uint32_t> ping_data;
    std::optional<std::uint32_t> game_time_s;
    UnknownFields unknown_fields;
    bool operator==(const Ping&) const = default;
  };

  struct AbilityStat {
    std::optional<std::uint32_t> ability_id;
    std::optional<std::uint32_t> ability_value;
    UnknownFields unknown_fields;
    bool operator==(const AbilityStat&) const = default;
  };

  struct BookReward {
    std::optional<std::uint32_t> book_id;
    std::optional<std::uint32_t> xp_amount;
    std::optional<std::uint32_t> starting_xp;
    UnknownFields unknown_fields;
    bool operator==(const BookReward&) const = default;
  };

  // The stat value and the threshold are signed, while the id is not. Comparing either with an
  // unsigned number converts it first, and a negative value then looks huge.
  struct PlayerAccolade {
    std::optional<std::uint32_t> accolade_id;
    std::optional<std::int32_t> accolade_stat_value;
    std::optional<std::int32_t> accolade_threshold_achieved;
    UnknownFields unknown_fields;
    bool operator==(const PlayerAccolade&) const = default;
  };

  // The kind is given as text, not as an Enum number as in GoldSource, so it has to be matched as
  // a string.
  struct PowerUpBuff {
    std::optional<std::string> type;
    std::optional<std::uint32_t> value;
    std::optional<bool> is_permanent;
    UnknownFields unknown_fields;
    bool operator==(const PowerUpBuff&) const = default;
  };

  struct GoldSource {
    std::optional<Enum> source;
    std::optional<std::uint32_t> kills;
    std::optional<std::uint32_t> damage;
    std::optional<std::uint32_t> gold;
    std::optional<std::uint32_t> gold_orbs;
    UnknownFields unknown_fields;
    bool operator==(const GoldSource&) const = default;
  };

  // The value comes before the id, following the field numbers. Positional initialisation follows
  // that order: CustomUserStat{5, 12} has value 5 and id 12. Swapping the two compiles without
  // complaint.
  struct CustomUserStat {
    std::optional<std::uint32_t> value;
    std::optional<std::uint32_t> id;
    UnknownFields unknown_fields;
    bool operator==(const CustomUserStat&) const = default;
  };

  // A player has a list of these, each with its own time_stamp_s. The list keeps wire order and
  // nothing here sorts it, so code that needs time order should compare the stamps, and should
  // check for an empty list before taking the last entry.
  struct PlayerStats {
    std::optional<std::uint32_t> time_stamp_s;
    std::optional<std::uint32_t> net_worth;
    std::optional<std::uint32_t> gold_player;
    std::optional<std::uint32_t> gold_player_orbs;
    std::optional<std::uint32_t> gold_lane_creep_orbs;
    std::optional<std::uint32_t> gold_neutral_creep_orbs;
    std::optional<std::uint32_t> gold_boss;
    std::optional<std::uint32_t> gold_boss_orb;
    std::optional<std::uint32_t> gold_treasure;
    std::optional<std::uint32_t> gold_denied;
    std::optional<std::uint32_t> gold_death_loss;
    std::optional<std::uint32_t> gold_lane_creep;
    std::optional<std::uint32_t> gold_neutral_creep;
    std::optional<std::uint32_t> kills;
    std::optional<std::uint32_t> deaths;
    std::optional<std::uint32_t> assists;
    std::optional<std::uint32_t> creep_kills;
    std::optional<std::uint32_t> neutral_kills;
    std::optional<std::uint32_t> possible_creeps;
    std::optional<std::uint32_t> creep_damage;
    std::optional<std::uint32_t> player_damage;
    std::optional<std::uint32_t> neutral_damage;
    std::optional<std::uint32_t> boss_damage;
    std::optional<std::uint32_t> denies;
    std::optional<std::uint32_t> player_healing;
    std::optional<std::uint32_t> ability_points;
    std::optional<std::uint32_t> self_healing;
    std::optional<std::uint32_t> player_damage_taken;
    std::optional<std::uint32_t> max_health;
    std::optional<std::uint32_t> weapon_power;
    std::optional<std::uint32_t> tech_power;
    std::optional<std::uint32_t> shots_hit;
    std::optional<std::uint32_t> shots_missed;
    std::optional<std::uint32_t> damage_absorbed;
    std::optional<std::uint32_t> absorption_provided;
    std::optional<std::uint32_t> hero_bullets_hit;
    std::optional<std::uint32_t> hero_bullets_hit_crit;
    std::optional<std::uint32_t> heal_prevented;
    std::optional<std::uint32_t> heal_lost;
    std::vector<GoldSource> gold_sources;
    // These entries carry an id and a value but no name; the records that pair an id with a name
    // are in MatchInfo::custom_user_stats.
    std::vector<CustomUserStat> custom_user_stats;
    std::optional<std::uint32_t> damage_mitigated;
    std::optional<std::uint32_t> level;
    std::optional<std::uint32_t> player_barriering;
    std::optional<std::uint32_t> teammate_healing;
    std::optional<std::uint32_t> teammate_barriering;
    std::optional<std::uint32_t> self_damage;
    std::optional<std::uint32_t> bullet_kills;
    std::optional<std::uint32_t> melee_kills;
    std::optional<std::uint32_t> ability_kills;
    std::optional<std::uint32_t> headshot_kills;
    UnknownFields unknown_fields;
    bool operator==(const PlayerStats&) const = default;
  };

  // Totals such as kills and net_worth stand beside the stats list, whose entries have members of
  // the same names. Both are read from the input on their own, and nothing here reconciles them.
  struct Players {
    std::optional<std::uint32_t> account_id;
    // The place of a player in MatchInfo::players is just wire order. Find a player by comparing
    // this member, not by using a slot number as an index.
    std::optional<std::uint32_t> player_slot;
    std::vector<Deaths> death_details;
    std::vector<Items> items;
    std::vector<PlayerStats> stats;
    std::optional<Enum> team;
    std::optional<std::uint32_t> kills;
    std::optional<std::uint32_t> deaths;
    std::optional<std::uint32_t> assists;
    std::optional<std::uint32_t> net_worth;
    std::optional<std::uint32_t> hero_id;
    std::optional<std::uint32_t> last_hits;
    std::optional<std::uint32_t> denies;
    std::optional<std::uint32_t> ability_points;
    std::optional<std::uint32_t> assigned_lane;
    std::optional<std::uint32_t> level;
    std::vector<Ping> pings;
    std::vector<AbilityStat> ability_stats;
    // Bare floats without ids, unlike ability_stats just above. An element is identified by its
    // position alone, so do not sort the list or drop entries from it.
    std::vector<float> stats_type_stat;
    std::vector<BookReward> book_rewards;
    std::optional<std::uint32_t> abandon_match_time_s;
    std::optional<CMsgPlayerHeroData> hero_data;
    std::optional<bool> rewards_eligible;
    std::vector<PlayerAccolade> accolades;
    std::optional<std::uint32_t> mvp_rank;
    std::optional<bool> earned_holiday_award_2025;
    std::vector<PowerUpBuff> power_up_buffs;
    std::optional<CMsgMatchPlayerRankData> player_rank_data;
    std::vector<CMsgTrackedStat> player_tracked_stats;
    UnknownFields unknown_fields;
    bool operator==(const Players&) const = default;
  };

  // Two separate id members exist and either may be absent, so a lookup must say which of them it
  // uses.
  struct Objective {
    std::optional<Enum> legacy_objective_id;
    // An empty optional compares less than any number, so destroyed_time_s < 600 is also true when
    // there is no time at all. Check for presence before comparing.
    std::optional<std::uint32_t> destroyed_time_s;
    std::optional<std::uint32_t> creep_damage;
    std::optional<std::uint32_t> creep_damage_mitigated;
    std::optional<std::uint32_t> player_damage;
    std::optional<std::uint32_t> player_damage_mitigated;
    std::optional<std::uint32_t> first_damage_time_s;
    std::optional<Enum> team_objective_id;
    std::optional<Enum> team;
    std::optional<std::uint32_t> player_spirit_damage;
    UnknownFields unknown_fields;
    bool operator==(const Objective&) const = default;
  };

  struct Pause {
    std::optional<std::uint32_t> game_time_s;
    std::optional<std::uint32_t> pause_duration_s;
    std::optional<std::uint32_t> player_slot;
    UnknownFields unknown_fields;
    bool operator==(const Pause&) const = default;
  };

  // Here the id is the second member, as in CustomUserStat, but the first is the name rather than
  // the value.
  struct CustomUserStatInfo {
    std::optional<std::string> name;
    std::optional<std::uint32_t> id;
    UnknownFields unknown_fields;
    bool operator==(const CustomUserStatInfo&) const = default;
  };

  struct WatchedDeathReplay {
    std::optional<std::uint32_t> game_time_s;
    std::optional<std::uint32_t> player_slot;
    UnknownFields unknown_fields;
    bool operator==(const WatchedDeathReplay&) const = default;
  };

  // The two teams are stored separately, so they may differ, and either may be absent.
  struct MidBoss {
    std::optional<Enum> team_killed;
    std::optional<Enum> team_claimed;
    std::optional<std::uint32_t> destroyed_time_s;
    UnknownFields unknown_fields;
    bool operator==(const MidBoss&) const = default;
  };

  struct Teams {
    std::optional<Enum> team;
    std::vector<CMsgTrackedStat> team_tracked_stats;
    UnknownFields unknown_fields;
    bool operator==(const Teams&) const = default;
  };

  struct StreetBrawlRound {
    std::optional<std::uint32_t> round_duration_s;
    std::optional<Enum> winning_team;
    UnknownFields unknown_fields;
    bool operator==(const StreetBrawlRound&) const = default;
  };

  // The root of the useful data. Lists have no absent state: a list that was never sent and one
  // that was sent with no entries both read as empty, while optional members keep that difference.
  struct MatchInfo {
    std::optional<std::uint32_t> duration_s;
    std::optional<Enum> match_outcome;
    std::optional<Enum> winning_team;
    std::vector<Players> players;
    std::optional<std::uint32_t> start_time;
    // The outer CMsgMatchMetaData has a match_id as well. The two are decoded in separate steps
    // and nothing here checks that they agree.
    std::optional<std::uint64_t> match_id;
    std::optional<std::uint32_t> legacy_objectives_mask;
    std::optional<Enum> game_mode;
    std::optional<Enum> match_mode;
    std::vector<Objective> objectives;
    std::optional<CMsgMatchPlayerPathsData> match_paths;
    std::optional<CMsgMatchPlayerDamageMatrix> damage_matrix;
    std::vector<Pause> match_pauses;
    std::vector<CustomUserStatInfo> custom_user_stats;
    std::vector<WatchedDeathReplay> watched_death_replays;
    // Twice as wide as legacy_objectives_mask. Test bits with a 64-bit constant: 1u << 40 is
    // undefined, while std::uint64_t{1} << 40 works.
    std::optional<std::uint64_t> objectives_mask_team0;
    std::optional<std::uint64_t> objectives_mask_team1;
    std::vector<MidBoss> mid_boss;
    std::optional<bool> is_high_skill_range_parties;
    std::optional<bool> low_pri_pool;
    std::optional<bool> new_player_pool;
    std::optional<std::uint32_t> average_badge_team0;
    std::optional<std::uint32_t> average_badge_team1;
    std::optional<std::uint32_t> game_mode_version;
    std::optional<bool> rewards_eligible;
    std::optional<bool> not_scored;
    // Entries are plain numbers with no team id beside them, so the order of the list carries
    // meaning and its length must be checked before indexing.
    std::vector<std::uint32_t> team_score;
    std::vector<CMsgTrackedStat> match_tracked_stats;
    std::vector<Teams> teams;
    std::optional<Enum> bot_difficulty;
    std::vector<StreetBrawlRound> street_brawl_rounds;
    UnknownFields unknown_fields;
    bool operator==(const MatchInfo&) const = default;
  };

  // Empty input is a valid protobuf message, so a successful decode can still leave this unset.
  // Check it before going further down.
  std::optional<MatchInfo> match_info;
  UnknownFields unknown_fields;
  bool operator==(const CMsgMatchMetaDataContents&) const = default;
};


// The replay service's metadata file: the contents travel as bytes under
// field 2, beside the match they belong to.
struct CMsgMatchMetaData {
  std::optional<std::uint32_t> version;
  // Holding a view avoids copying the largest part of the message, but the record does not own
  // these bytes. The buffer passed to the decoder must outlive this record and every copy of it,
  // and must not be changed or reallocated meanwhile.
  std::optional<BytesView> match_details;  // points into the decoded input
  std::optional<std::uint64_t> match_id;
  UnknownFields unknown_fields;
  bool operator==(const CMsgMatchMetaData&) const = default;
};

// One overload per record. The tag argument carries no data and only its type matters, which lets
// generic code get from a record type to its table without a lookup at run time. An overload
// declared here without a definition shows up as a link error once something calls it.
const MessageCodec& message_codec(CodecTag<CMsgMatchMetaData>);
const MessageCodec& message_codec(CodecTag<CMsgTrackedStat>);
const MessageCodec& message_codec(CodecTag<CSOEconItemAttribute>);
const MessageCodec& message_codec(CodecTag<CSOEconItemEquipped>);
const MessageCodec& message_codec(CodecTag<CSOEconItem>);
const MessageCodec& message_codec(CodecTag<CMsgEquippedItemList>);
const MessageCodec& message_codec(CodecTag<CMsgPlayerHeroData>);
const MessageCodec& message_codec(CodecTag<CMsgMatchPlayerRankData>);
const MessageCodec& message_codec(CodecTag<CMsgMatchPlayerPathsData>);
const MessageCodec& message_codec(CodecTag<CMsgMatchPlayerPathsData::Path>);
const MessageCodec& message_codec(CodecTag<CMsgMatchPlayerDamageMatrix>);
const MessageCodec& message_codec(CodecTag<CMsgMatchPlayerDamageMatrix::DamageToPlayer>);
const MessageCodec& message_codec(CodecTag<CMsgMatchPlayerDamageMatrix::DamageSource>);
const MessageCodec& message_codec(CodecTag<CMsgMatchPlayerDamageMatrix::DamageDealer>);
const MessageCodec& message_codec(CodecTag<CMsgMatchPlayerDamageMatrix::SourceDetails>);
const MessageCodec& message_codec(CodecTag<CMsgMatchMetaDataContents::Position>);
const MessageCodec& message_codec(CodecTag<CMsgMatchMetaDataContents::Deaths>);
const MessageCodec& message_codec(CodecTag<CMsgMatchMetaDataContents::Items>);
const MessageCodec& message_codec(CodecTag<CMsgMatchMetaDataContents::Ping>);
const MessageCodec& message_codec(CodecTag<CMsgMatchMetaDataContents::AbilityStat>);
const MessageCodec& message_codec(CodecTag<CMsgMatchMetaDataContents::BookReward>);
const MessageCodec& message_codec(CodecTag<CMsgMatchMetaDataContents::PlayerAccolade>);
const MessageCodec& message_codec(CodecTag<CMsgMatchMetaDataContents::PowerUpBuff>);
const MessageCodec& message_codec(CodecTag<CMsgMatchMetaDataContents::GoldSource>);
const MessageCodec& message_codec(CodecTag<CMsgMatchMetaDataContents::CustomUserStat>);
const MessageCodec& message_codec(CodecTag<CMsgMatchMetaDataContents::PlayerStats>);
const MessageCodec& message_codec(CodecTag<CMsgMatchMetaDataContents::Players>);
const MessageCodec& message_codec(CodecTag<CMsgMatchMetaDataContents::Objective>);
const MessageCodec& message_codec(CodecTag<CMsgMatchMetaDataContents::Pause>);
const MessageCodec& message_codec(CodecTag<CMsgMatchMetaDataContents::CustomUserStatInfo>);
const MessageCodec& message_codec(CodecTag<CMsgMatchMetaDataContents::WatchedDeathReplay>);
const MessageCodec& message_codec(CodecTag<CMsgMatchMetaDataContents::MidBoss>);
const MessageCodec& message_codec(CodecTag<CMsgMatchMetaDataContents::Teams>);
const MessageCodec& message_codec(CodecTag<CMsgMatchMetaDataContents::StreetBrawlRound>);
const MessageCodec& message_codec(CodecTag<CMsgMatchMetaDataContents::MatchInfo>);
const MessageCodec& message_codec(CodecTag<CMsgMatchMetaDataContents>);

// Every message of the schema, for walking all tables at once.
std::span<const MessageCodec* const> match_metadata_codecs();

}  // namespace qm::reader
