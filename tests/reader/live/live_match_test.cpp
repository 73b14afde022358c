// The whole roster document of a crafted twelve-player match in the fake
// game, against a golden copy; what the full-detail switch changes in it;
// and the game changing between ticks (kills, modifiers) coming out of
// reader_tick as events and modifier lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "fake_game/live_match.h"
#include "fake_game/live_schema.h"
#include "live_test_support.h"
#include "reader/live/reader_tick.h"

namespace qm::reader {
namespace {

namespace fs = std::filesystem;
using fake_game::Layout;

// Addresses in the document as the names of the fake game's places, so
// the golden copy does not change with the arena's allocation order.
using PlaceNames = std::map<std::string, std::string>;

// The key is the address as text in the same "{:#x}" form the document uses, so a lookup is a
// plain string match. If two places share an address, emplace keeps the name it meets first.
PlaceNames place_names(const Layout& layout) {
  PlaceNames names;
  for (const auto& [name, address] : layout.places()) names.emplace(fmt::format("{:#x}", address), name);
  return names;
}

// Text that matches no place comes back unchanged. A real address without a name would therefore
// reach the golden copy as a number, and that number moves with the arena.
std::string named(const PlaceNames& names, const std::string& address) {
  auto found = names.find(address);
  return found == names.end() ? address : found->second;
}

// Every field is copied by hand: a field added to LiveModifier is not compared with the golden
// copy until it is added here too. An empty `remaining` becomes JSON null, which keeps it apart
// from a remaining time of 0.
Json dump(const LiveModifier& m) {
  Json fields = Json::array();
  for (const auto& f : m.fields) fields.push_back({{"name", f.name}, {"ty", f.ty}, {"value", f.value}});
  return {{"id", m.id},
          {"name", m.name},
          {"source", m.source},
          {"source_token", m.source_token},
          {"ability", m.ability},
          {"caster_slot", m.caster_slot},
          {"caster_name", m.caster_name},
          {"caster_team", m.caster_team},
          {"relation", m.relation},
          {"stacks", m.stacks},
          {"max_stacks", m.max_stacks},
          {"duration", m.duration},
          {"remaining", m.remaining ? Json(*m.remaining) : Json()},
          {"disabled", m.disabled},
          {"label", m.label},
          {"fields", fields}};
}

// An array of pairs rather than one object, so that the order of the values and a repeated name
// both count in the comparison.
Json dump(const std::vector<NamedValue>& values) {
  Json out = Json::array();
  for (const auto& v : values) out.push_back({{"name", v.name}, {"value", v.value}});
  return out;
}

// Only pawn_addr and damaged_by_pawn go through `named`, being the two fields that hold addresses;
// the rest is written as read. Modifiers, items and abilities keep the order of the record, so a
// change of order alone makes the documents differ.
Json dump(const LivePlayer& p, const PlaceNames& names) {
  Json modifiers = Json::array(), items = Json::array(), abilities = Json::array();
  for (const auto& m : p.modifiers) modifiers.push_back(dump(m));
  for (const auto& i : p.items) items.push_back({{"token", i.token}, {"name", i.name}});
  for (const auto& a : p.abilities)
    abilities.push_back({{"slot", a.slot},
                         {"class", a.class_name},
                         {"cooldown_start", a.cooldown_start},
                         {"cooldown_end", a.cooldown_end},
                         {"cast_completed", a.cast_completed}});
  return {{"slot", p.slot},
          {"team", p.team},
          {"team_name", p.team_name},
          {"name", p.name},
          {"steam_id", p.steam_id},
          {"hero_id", p.hero_id},
          {"hero_name", p.hero_name},
          {"display_hero_id", p.display_hero_id},
          {"hero_build_id", p.hero_build_id},
          {"kills", p.kills},
          {"deaths", p.deaths},
          {"assists", p.assists},
          {"last_hits", p.last_hits},
          {"denies", p.denies},
          {"level", p.level},
          {"net_worth", p.net_worth},
          {"hero_damage", p.hero_damage},
          {"object_damage", p.object_damage},
          {"healing", p.healing},
          {"alive", p.alive},
          {"health", p.health},
          {"max_health", p.max_health},
          {"is_local", p.is_local},
          {"weapon_power", p.weapon_power},
          {"armor_power", p.armor_power},
          {"tech_power", p.tech_power},
          {"pawn_addr", named(names, p.pawn_addr)},
          {"damaged_by_pawn", named(names, p.damaged_by_pawn)},
          {"damaged_start", p.damaged_start},
          {"damaged_last", p.damaged_last},
          {"pos", {p.pos[0], p.pos[1], p.pos[2]}},
          {"modifiers", modifiers},
          {"counters", dump(p.counters)},
          {"tracked", dump(p.tracked)},
          {"items", items},
          {"ult_cooldown_start", p.ult_cooldown_start},
          {"ult_cooldown_end", p.ult_cooldown_end},
          {"ult_cast_completed", p.ult_cast_completed},
          {"abilities", abilities},
          {"parried_by_local", p.parried_by_local}};
}

// `seq` is part of the dump, so a golden copy fits only one particular tick: the test dumps the
// first tick of a new reader. Empty optionals (clock, brawl_score, note) are written as null
// instead of being left out.
Json dump(const LiveSnapshot& s, const PlaceNames& names) {
  const MatchState& m = s.match_state;
  Json players = Json::array(), walkers = Json::array();
  for (const auto& p : s.players) players.push_back(dump(p, names));
  for (const auto& w : s.walkers)
    walkers.push_back({{"team", w.team}, {"lane", w.lane}, {"health", w.health}, {"max_health", w.max_health}});
  return {{"v", s.v},
          {"seq", s.seq},
          {"attached", s.attached},
          {"in_match", s.in_match},
          {"match_state",
           {{"match_id", m.match_id},
            {"game_phase", m.game_phase},
            {"game_mode", m.game_mode},
            {"match_mode", m.match_mode},
            {"clock", m.clock ? Json(*m.clock) : Json()},
            {"paused", m.paused},
            {"brawl_score", m.brawl_score ? Json{{"team2", m.brawl_score->team2}, {"team3", m.brawl_score->team3}}
                                          : Json()},
            {"midboss_kill_count", m.midboss_kill_count},
            {"amber_rejuv_count", m.amber_rejuv_count},
            {"sapphire_rejuv_count", m.sapphire_rejuv_count}}},
          {"players", players},
          {"walkers", walkers},
          {"note", s.note ? Json(*s.note) : Json()},
          {"spectating", s.spectating}};
}

// The reference points into `s.players`, so the tick that holds the document must stay in a
// variable while it is used. A missing player throws, since there is no record to return, and the
// message names the player.
const LivePlayer& player_named(const LiveSnapshot& s, std::string_view name) {
  auto found = std::ranges::find(s.players, name, &LivePlayer::name);
  if (found == s.players.end()) throw std::runtime_error(fmt::format("no player {}", name));
  return *found;
}

// Returns a reference into the player's own list, with the same lifetime rule as player_named. Ids
// are looked up within one player, so the caller picks the player first.
const LiveModifier& modifier_with_id(const LivePlayer& p, std::int32_t id) {
  auto found = std::ranges::find(p.modifiers, id, &LiveModifier::id);
  if (found == p.modifiers.end()) throw std::runtime_error(fmt::format("{} has no modifier {}", p.name, id));
  return *found;
}

// Each test gets its own game and reader. `reader_` is declared after `game_` and so is destroyed
// before it, while the game it is attached to still exists.
class LiveMatchTest : public ::testing::Test {
 protected:
  // When the start fails, the ASSERT leaves SetUp and gtest does not run the test body, so no test
  // dereferences an empty `game_`.
  void SetUp() override {
    auto started = fake_game::FakeGame::start(layout_);
    ASSERT_TRUE(started) << started.error();
    game_.emplace(std::move(*started));
    attach();
  }

  // The macro's ASSERT returns from the function around it, so it has to stand in one that returns
  // void.
  void attach() { QM_ATTACH_READER(reader_, *game_); }

  // EXPECT instead of ASSERT, because a function that returns a value cannot use gtest's fatal
  // checks. The tick is handed back even when its read failed.
  LiveTick tick() {
    LiveTick out = reader_tick(reader_);
    EXPECT_EQ(out.read_error, std::nullopt);
    return out;
  }

  // The address in the form the modifier lines print after "pawn@".
  std::string pawn_text(std::string_view name) const {
    return fmt::format("{:#x}", layout_.place(fmt::format("pawn.{}", name)));
  }

  // Kept after the game has started, because the tests look up the addresses of named places in
  // it.
  Layout layout_ = fake_game::live_match();
  std::optional<fake_game::FakeGame> game_;
  ReaderCore reader_;
};

TEST_F(LiveMatchTest, TheWholeDocumentMatchesItsGoldenCopy) {
  const LiveTick first = tick();
  EXPECT_TRUE(first.roster_changed);
  EXPECT_EQ(first.roster->players.size(), static_cast<std::size_t>(fake_game::kLiveMatchPlayers));

  const Json actual = dump(first.roster, place_names(layout_));
  const fs::path golden_path = fs::path(QM_SOURCE_DIR) / "tests/reader/live/live_match_roster.json";
  std::ifstream golden_file(golden_path);
  std::stringstream golden_text;
  golden_text << golden_file.rdbuf();
  // A golden file that cannot be opened leaves the text empty, which is not valid JSON. The test
  // then takes the same path as a difference: it writes this run's document and prints the parse
  // error in place of a diff.
  auto golden = json_parse(golden_text.str());
  const fs::path actual_path = fs::path(QM_TEST_BINARY_DIR) / "live_match_roster.actual.json";
  if (!golden || *golden != actual) {
    std::ofstream(actual_path) << actual.dump(2) << '\n';
    FAIL() << "the document differs from " << golden_path << "; this run's is in " << actual_path << "\n"
           << (golden ? Json::diff(*golden, actual).dump(2) : golden.error());
  }

  // The next tick reads the same game: nothing changed, nothing happened.
  const LiveTick second = tick();
  // The second document carries a new seq, which roster_changed leaves out. The parry that the
  // first tick reports as an event is not reported a second time.
  EXPECT_FALSE(second.roster_changed);
  EXPECT_TRUE(second.live_events.empty());
  EXPECT_TRUE(second.modifier_notes.empty());
}

TEST_F(LiveMatchTest, FullDetailDumpsEveryPlayersModifierFields) {
  // Names come out in roster order, so the comparisons below also check that Ann stands before Cy.
  auto players_with_fields = [](const LiveSnapshot& s) {
    std::vector<std::string> out;
    for (const auto& p : s.players)
      if (std::ranges::any_of(p.modifiers, [](const LiveModifier& m) { return !m.fields.empty(); }))
        out.push_back(p.name);
    return out;
  };
  using Names = std::vector<std::string>;

  // This tick does more than set a baseline: it meets Cy's pickup 307 while the HUD messages are
  // not read, which settles that the pickup stays unlabelled for the rest of this attachment.
  const LiveTick off = tick();
  EXPECT_EQ(players_with_fields(off.roster), Names{"Ann"}) << "only the local player's";
  EXPECT_EQ(modifier_with_id(player_named(off.roster, "Cy"), 307).label, "") << "no HUD text without detail";

  reader_.live_detail_full = true;
  const LiveTick on = tick();
  EXPECT_EQ(players_with_fields(on.roster), (Names{"Ann", "Cy"})) << "every player whose modifiers add fields";
  const LiveModifier& hud = modifier_with_id(player_named(on.roster, "Cy"), 305);
  // Fatal, because the next lines index the first field.
  ASSERT_EQ(hud.fields.size(), 1u);
  EXPECT_EQ(hud.fields[0].name, "m_strHudMessage");
  EXPECT_EQ(hud.fields[0].value, "A");
  EXPECT_EQ(modifier_with_id(player_named(on.roster, "Cy"), 307).label, "") << "seen unlabelled once, never labelled";
  // The game's memory is the same as for the tick before; the added fields alone make the document
  // count as changed.
  EXPECT_TRUE(on.roster_changed);

  // A fresh attach with the switch on from the first tick labels Cy's pickup.
  reader_reset(reader_);
  // live_detail_full is not set again after the reset. The label expected below needs the HUD
  // messages, so it also shows that the switch outlives the attachment.
  attach();
  const LiveTick fresh = tick();
  EXPECT_EQ(modifier_with_id(player_named(fresh.roster, "Cy"), 307).label, "A \u00B7 B");
}

TEST_F(LiveMatchTest, ChangesBetweenTicksComeOutAsEventsAndModifierLines) {
  namespace l = fake_game::live_layout;
  // Ann's latest parry on Cy is news on the first tick already.
  const LiveTick first = tick();
  // Fatal, as the event is indexed next. Slot 0 is Ann, who parried, and slot 6 is Cy, who was
  // stunned.
  ASSERT_EQ(first.live_events.size(), 1u);
  EXPECT_EQ(first.live_events[0].kind, "parry");
  EXPECT_EQ(first.live_events[0].slot, 0);
  EXPECT_EQ(first.live_events[0].other_slot, 6);
  // Taken after the first tick, so the parry's number is already counted and the kill must get
  // exactly the next one.
  const std::uint64_t before = reader_.event_seq;

  // Ann scores twice; Lu's first modifier gains a stack and a third one
  // appears.
  ASSERT_TRUE(game_->write_value<std::int32_t>("controller.Ann", 7, l::kPlayerData + l::kKills));
  ASSERT_TRUE(game_->write_value<std::int16_t>("modifier.401", 3, l::kStacks));
  // Only the count is raised, from 2 to 3: the third modifier already lies in the game's memory
  // and comes into view with it.
  ASSERT_TRUE(game_->write_value<std::uint32_t>("modifiers.Lu", 3));
  const LiveTick second = tick();
  // Two kills between ticks make one event, not two: Ann's count goes from 5 to 7 and the detail
  // reads "+2".
  ASSERT_EQ(second.live_events.size(), 1u);
  EXPECT_EQ(second.live_events[0].kind, "kill");
  EXPECT_EQ(second.live_events[0].slot, 0);
  EXPECT_EQ(second.live_events[0].detail, "+2");
  EXPECT_EQ(second.live_events[0].match_id, std::to_string(fake_game::kLiveMatchId));
  EXPECT_EQ(second.live_events[0].seq, before + 1);
  const std::string lu = pawn_text("Lu");
  std::vector<std::string> notes = second.modifier_notes;
  // The lines come in no fixed order, so they are sorted before comparing; "+" sorts before "~".
  std::ranges::sort(notes);
  EXPECT_EQ(notes, (std::vector<std::string>{"+ CCitadel_Modifier_Intrinsic on pawn@" + lu,
                                             "~ CCitadel_Modifier_Intrinsic stacks 2 -> 3 on pawn@" + lu}));

  // Two of Lu's three go.
  ASSERT_TRUE(game_->write_value<std::uint32_t>("modifiers.Lu", 1));
  const LiveTick third = tick();
  // Going from 3 to 1 gives one line for each modifier that went, even though the two lines read
  // the same.
  EXPECT_EQ(third.modifier_notes, (std::vector<std::string>(2, "- CCitadel_Modifier_Intrinsic off pawn@" + lu)));
  EXPECT_TRUE(third.live_events.empty());
}

}  // namespace
}  // namespace qm::reader
