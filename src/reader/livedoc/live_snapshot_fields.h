/*
 * Lists, at compile time, which members of each live record go into the document and under which
 * key. A writer walks a record with `LiveColumns<R>::type::each`, gets one column type at a time,
 * and asks it whether the value is written and where to find it; is_sequence and LiveRecord then
 * tell the writer how to go into the member. A specialization has to be visible before a writer
 * first asks about its type, so a new record's columns belong here, where both writers see the
 * same ones.
 */
#pragma once
// The keys of the live state document, once, for both of its writers: the
// text written on every tick and the tree the field log picks from. A
// record's columns are its members in order; the one key that differs from
// its member is "class". A modifier's "fields" key appears only when it has
// fields.
#include <array>
#include <cstddef>
#include <type_traits>

#include "reader/roster/live_snapshot.h"
#include "util/record_table.h"

namespace qm::livedoc {

// The columns of each record of the document; records without columns
// are not part of it.
template <typename Record>
struct LiveColumns {};

// True only for types with a specialization, since the empty primary template has no `type`. A
// record whose columns were left out would not be taken apart, but would fall through to the
// writers' branch for plain values.
template <typename T>
concept LiveRecord = requires { typename LiveColumns<T>::type; };

template <>
struct LiveColumns<reader::BrawlScore> {
  using R = reader::BrawlScore;
  using type = record::Columns<record::Column<"team2", &R::team2>, record::Column<"team3", &R::team3>>;
};

// The text writer visits columns in the order given here, so moving one moves its key in the
// document.
template <>
struct LiveColumns<reader::MatchState> {
  using R = reader::MatchState;
  using type = record::Columns<
      record::Column<"match_id", &R::match_id>, record::Column<"game_phase", &R::game_phase>,
      record::Column<"game_mode", &R::game_mode>, record::Column<"match_mode", &R::match_mode>,
      record::Column<"clock", &R::clock>, record::Column<"paused", &R::paused>,
      record::Column<"brawl_score", &R::brawl_score>, record::Column<"midboss_kill_count", &R::midboss_kill_count>,
      record::Column<"amber_rejuv_count", &R::amber_rejuv_count>,
      record::Column<"sapphire_rejuv_count", &R::sapphire_rejuv_count>>;
};

template <>
struct LiveColumns<reader::ModifierField> {
  using R = reader::ModifierField;
  using type = record::Columns<record::Column<"name", &R::name>, record::Column<"ty", &R::ty>,
                               record::Column<"value", &R::value>>;
};

// `fields` can be left out because it is not the first column: the text writer puts out the
// opening brace together with column 0. A modifier without fields simply ends after `label`.
template <>
struct LiveColumns<reader::LiveModifier> {
  using R = reader::LiveModifier;
  using type = record::Columns<
      record::Column<"id", &R::id>, record::Column<"name", &R::name>, record::Column<"source", &R::source>,
      record::Column<"source_token", &R::source_token>, record::Column<"ability", &R::ability>,
      record::Column<"caster_slot", &R::caster_slot>, record::Column<"caster_name", &R::caster_name>,
      record::Column<"caster_team", &R::caster_team>, record::Column<"relation", &R::relation>,
      record::Column<"stacks", &R::stacks>, record::Column<"max_stacks", &R::max_stacks>,
      record::Column<"duration", &R::duration>, record::Column<"remaining", &R::remaining>,
      record::Column<"disabled", &R::disabled>, record::Column<"label", &R::label>,
      record::Column<"fields", &R::fields, record::Presence::unless_empty>>;
};

// A list of these stays a list of objects and is not folded into one object keyed by name, so
// order and repeated names survive.
template <>
struct LiveColumns<reader::NamedValue> {
  using R = reader::NamedValue;
  using type = record::Columns<record::Column<"name", &R::name>, record::Column<"value", &R::value>>;
};

template <>
struct LiveColumns<reader::LiveItem> {
  using R = reader::LiveItem;
  using type = record::Columns<record::Column<"token", &R::token>, record::Column<"name", &R::name>>;
};

// `class` is a C++ keyword, so the member needs another name; the key is given apart from the
// member pointer, which also lets a member be renamed without changing the document.
template <>
struct LiveColumns<reader::LiveAbility> {
  using R = reader::LiveAbility;
  using type = record::Columns<
      record::Column<"slot", &R::slot>, record::Column<"class", &R::class_name>,
      record::Column<"cooldown_start", &R::cooldown_start>, record::Column<"cooldown_end", &R::cooldown_end>,
      record::Column<"cast_completed", &R::cast_completed>>;
};

// expected_size counts 1024 bytes for a player's fixed keys and adds a share for every modifier,
// counter, tracked value, item and ability, so a new list here needs a share there too.
template <>
struct LiveColumns<reader::LivePlayer> {
  using R = reader::LivePlayer;
  using type = record::Columns<
      record::Column<"slot", &R::slot>, record::Column<"team", &R::team>, record::Column<"team_name", &R::team_name>,
      record::Column<"name", &R::name>, record::Column<"steam_id", &R::steam_id>,
      record::Column<"hero_id", &R::hero_id>, record::Column<"hero_name", &R::hero_name>,
      record::Column<"display_hero_id", &R::display_hero_id>, record::Column<"hero_build_id", &R::hero_build_id>,
      record::Column<"kills", &R::kills>, record::Column<"deaths", &R::deaths>,
      record::Column<"assists", &R::assists>, record::Column<"last_hits", &R::last_hits>,
      record::Column<"denies", &R::denies>, record::Column<"level", &R::level>,
      record::Column<"net_worth", &R::net_worth>, record::Column<"hero_damage", &R::hero_damage>,
      record::Column<"object_damage", &R::object_damage>, record::Column<"healing", &R::healing>,
      record::Column<"alive", &R::alive>, record::Column<"health", &R::health>,
      record::Column<"max_health", &R::max_health>, record::Column<"is_local", &R::is_local>,
      record::Column<"weapon_power", &R::weapon_power>, record::Column<"armor_power", &R::armor_power>,
      record::Column<"tech_power", &R::tech_power>, record::Column<"pawn_addr", &R::pawn_addr>,
      record::Column<"damaged_by_pawn", &R::damaged_by_pawn>, record::Column<"damaged_start", &R::damaged_start>,
      record::Column<"damaged_last", &R::damaged_last>, record::Column<"pos", &R::pos>,
      record::Column<"modifiers", &R::modifiers>, record::Column<"counters", &R::counters>,
      record::Column<"tracked", &R::tracked>, record::Column<"items", &R::items>,
      record::Column<"ult_cooldown_start", &R::ult_cooldown_start>,
      record::Column<"ult_cooldown_end", &R::ult_cooldown_end>,
      record::Column<"ult_cast_completed", &R::ult_cast_completed>, record::Column<"abilities", &R::abilities>,
      record::Column<"parried_by_local", &R::parried_by_local>>;
};

template <>
struct LiveColumns<reader::LiveWalker> {
  using R = reader::LiveWalker;
  using type = record::Columns<record::Column<"team", &R::team>, record::Column<"lane", &R::lane>,
                               record::Column<"health", &R::health>, record::Column<"max_health", &R::max_health>>;
};

// The root of the document: both writers start from these columns and reach the other records by
// recursion through `match_state`, `players` and `walkers`.
template <>
struct LiveColumns<reader::LiveSnapshot> {
  using R = reader::LiveSnapshot;
  using type = record::Columns<
      record::Column<"v", &R::v>, record::Column<"seq", &R::seq>, record::Column<"attached", &R::attached>,
      record::Column<"in_match", &R::in_match>, record::Column<"match_state", &R::match_state>,
      record::Column<"players", &R::players>, record::Column<"walkers", &R::walkers>,
      record::Column<"note", &R::note>, record::Column<"spectating", &R::spectating>>;
};

// The lists of the document: its vectors and a position's three floats.
// (Optionals and vectors are told apart as the record codecs tell them.)
template <typename T>
struct is_sequence : record::is_vector<T> {};
// A fixed array is not a vector, so without this a position would be taken for a plain value.
template <typename T, std::size_t N>
struct is_sequence<std::array<T, N>> : std::true_type {};
// Lets the writers go through a SharedList element by element like a vector; it has to support a
// range-based for, which the tree builder uses.
template <typename T>
struct is_sequence<reader::SharedList<T>> : std::true_type {};

}  // namespace qm::livedoc
