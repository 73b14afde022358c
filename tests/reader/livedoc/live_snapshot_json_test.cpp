// The live state document: exact text for an empty and a filled snapshot,
// the tree form and the record codec beside it, and documents of random floats and bytes that
// must always parse.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "reader/livedoc/live_records.h"
#include "reader/livedoc/live_snapshot_json.h"
#include "reader/livedoc/live_snapshot_value.h"
#include "util/utf8.h"

namespace qm::livedoc {
namespace {

using namespace reader;

// JSON has no way to write infinity or NaN, so the writers must give null wherever one of these
// two is set.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The checks are EXPECT because the ASSERT macros can only be used in functions returning void.
// After a failed write the caller still gets the text, and its comparison fails as well.
std::string document(const LiveSnapshot& snapshot) {
  std::string out;
  out.reserve(128);
  EXPECT_TRUE(live_snapshot_json(snapshot, out).has_value());
  return out;
}

TEST(LiveSnapshotJson, EmptySnapshotWritesEveryKey) {
  // Lists without entries are written as [] and unset optionals as null, so a reader of the
  // document finds the same top-level keys whatever is set.
  EXPECT_EQ(document(LiveSnapshot{}),
            R"({"v":1,"seq":0,"attached":false,"in_match":false,)"
            R"("match_state":{"match_id":"","game_phase":"","game_mode":"","match_mode":"","clock":null,)"
            R"("paused":false,"brawl_score":null,"midboss_kill_count":0,"amber_rejuv_count":0,)"
            R"("sapphire_rejuv_count":0},"players":[],"walkers":[],"note":null,"spectating":false})");
}

// Most values are picked to test one point of the output, so changing one means changing the
// expected text in FilledSnapshotIsWrittenExactly too.
LivePlayer filled_player() {
  LivePlayer p;
  p.slot = 0;
  p.team = 2;
  p.team_name = "Hidden King";
  // The quotes have to come out escaped.
  p.name = "Ana \"Q\"";
  p.steam_id = "76561198000000001";
  p.hero_id = 6;
  p.hero_name = "Abrams";
  p.display_hero_id = 6;
  // Larger than the biggest signed 32-bit number, 2147483647, so a writer that went through a
  // signed int would show a negative id.
  p.hero_build_id = 4000000000u;
  p.kills = 3;
  p.deaths = 1;
  p.assists = 7;
  p.last_hits = 40;
  p.denies = 2;
  p.level = 9;
  p.net_worth = 12500;
  p.hero_damage = 9000;
  p.object_damage = 1200;
  p.healing = -5;
  p.alive = true;
  p.health = 650;
  p.max_health = 800;
  p.is_local = true;
  p.weapon_power = kNaN;
  p.armor_power = 12.5f;
  // Widened to double this would print as a long run of digits. The text must use the shortest
  // form that reads back as the same float, 0.1.
  p.tech_power = 0.1f;
  p.pawn_addr = "0x1a2b";
  p.damaged_by_pawn = "";
  p.damaged_start = 300.1f;
  // The sign of a negative zero is kept, as -0.0.
  p.damaged_last = -0.0f;
  // Only the infinite coordinate turns into null. The array keeps its three places.
  p.pos = {1.5f, kInf, -2.0f};

  LiveModifier plain;
  plain.id = 11;
  plain.name = "modifier_citadel_bleed";
  plain.source = "enemy hero";
  plain.source_token = 123;
  plain.ability = "bleed";
  plain.caster_slot = 7;
  plain.caster_name = "Bo";
  plain.caster_team = 3;
  plain.relation = "enemy";
  plain.stacks = -1;
  plain.max_stacks = 32767;
  plain.duration = 4.0f;
  plain.disabled = false;
  plain.label = "Bleed";
  // Starts as a copy, so id, stacks, duration and the other lines below are the only differences.
  // The plain one has no remaining time and no fields.
  LiveModifier with_field = plain;
  with_field.id = 12;
  with_field.stacks = 2;
  with_field.max_stacks = -1;
  // An infinite duration is written as null, the same as an optional that is not set.
  with_field.duration = kInf;
  with_field.remaining = 1.25f;
  with_field.disabled = true;
  with_field.label = "Slow";
  // The value is a Json number made from a double, so it is written as 0.35 without going through
  // a float.
  with_field.fields = {ModifierField{"m_flSlow", "float32", Json(0.35)}};
  p.modifiers = {plain, with_field};

  p.counters = {{"souls", 12}};
  p.tracked = {{"headshots", -2}};
  p.items = {{3001, "Extra Health"}};
  p.ult_cooldown_start = 100.0f;
  p.ult_cooldown_end = 160.0f;
  p.ult_cast_completed = 0.0f;
  // The three numbers fix the layout of large and small floats: 1e13 and 1e12 are written out in
  // full with ".0", and 1e-7 becomes 1e-07.
  p.abilities = {{4, "citadel_ability_ult", 1e13f, 1e-7f, 1e12f}};
  p.parried_by_local = 0.5f;
  return p;
}

LiveSnapshot filled_snapshot() {
  LiveSnapshot s;
  // 9007199254740993 is the first whole number that a double cannot hold. If it passed through one
  // anywhere, the last digit would change.
  s.seq = (std::uint64_t{1} << 53) + 1;
  s.attached = true;
  s.in_match = true;
  // The values are given by position, so their order must follow the struct's fields. The last
  // three are the midboss, amber and sapphire counts.
  s.match_state = {"38200000", "GameInProgress", "Normal", "Ranked", 754.25f, false, BrawlScore{3, 1}, 1, 2, -3};
  LivePlayer second;
  second.slot = 1;
  second.team = 3;
  second.team_name = "Archmother";
  second.name = "\xC3\xA9l\xFF";  // é raw, then a byte that is not UTF-8
  s.players = {filled_player(), second};
  s.walkers = {{2, 1, 5000, 6000}};
  s.note = std::nullopt;
  s.spectating = false;
  return s;
}

TEST(LiveSnapshotJson, FilledSnapshotIsWrittenExactly) {
  // The first modifier shows the two ways of being empty: its unset remaining time is written as
  // null, but its empty fields list has no key at all.
  const std::string first_player =
      R"({"slot":0,"team":2,"team_name":"Hidden King","name":"Ana \"Q\"","steam_id":"76561198000000001",)"
      R"("hero_id":6,"hero_name":"Abrams","display_hero_id":6,"hero_build_id":4000000000,"kills":3,"deaths":1,)"
      R"("assists":7,"last_hits":40,"denies":2,"level":9,"net_worth":12500,"hero_damage":9000,)"
      R"("object_damage":1200,"healing":-5,"alive":true,"health":650,"max_health":800,"is_local":true,)"
      R"("weapon_power":null,"armor_power":12.5,"tech_power":0.1,"pawn_addr":"0x1a2b","damaged_by_pawn":"",)"
      R"("damaged_start":300.1,"damaged_last":-0.0,"pos":[1.5,null,-2.0],"modifiers":[)"
      R"({"id":11,"name":"modifier_citadel_bleed","source":"enemy hero","source_token":123,"ability":"bleed",)"
      R"("caster_slot":7,"caster_name":"Bo","caster_team":3,"relation":"enemy","stacks":-1,"max_stacks":32767,)"
      R"("duration":4.0,"remaining":null,"disabled":false,"label":"Bleed"},)"
      R"({"id":12,"name":"modifier_citadel_bleed","source":"enemy hero","source_token":123,"ability":"bleed",)"
      R"("caster_slot":7,"caster_name":"Bo","caster_team":3,"relation":"enemy","stacks":2,"max_stacks":-1,)"
      R"("duration":null,"remaining":1.25,"disabled":true,"label":"Slow",)"
      R"("fields":[{"name":"m_flSlow","ty":"float32","value":0.35}]}],)"
      R"("counters":[{"name":"souls","value":12}],"tracked":[{"name":"headshots","value":-2}],)"
      R"("items":[{"token":3001,"name":"Extra Health"}],"ult_cooldown_start":100.0,"ult_cooldown_end":160.0,)"
      R"("ult_cast_completed":0.0,"abilities":[{"slot":4,"class":"citadel_ability_ult","cooldown_start":10000000000000.0,)"
      R"("cooldown_end":1e-07,"cast_completed":1000000000000.0}],"parried_by_local":0.5})";
  // The name sits in an ordinary literal between raw ones, because escapes are not read inside a
  // raw string. Its last three bytes are U+FFFD, which replaces the invalid 0xFF.
  const std::string second_player =
      R"({"slot":1,"team":3,"team_name":"Archmother","name":")"
      "\xC3\xA9l\xEF\xBF\xBD"
      R"(","steam_id":"","hero_id":0,"hero_name":"","display_hero_id":0,"hero_build_id":0,"kills":0,)"
      R"("deaths":0,"assists":0,"last_hits":0,"denies":0,"level":0,"net_worth":0,"hero_damage":0,)"
      R"("object_damage":0,"healing":0,"alive":false,"health":0,"max_health":0,"is_local":false,)"
      R"("weapon_power":0.0,"armor_power":0.0,"tech_power":0.0,"pawn_addr":"","damaged_by_pawn":"",)"
      R"("damaged_start":0.0,"damaged_last":0.0,"pos":[0.0,0.0,0.0],"modifiers":[],"counters":[],)"
      R"("tracked":[],"items":[],"ult_cooldown_start":0.0,"ult_cooldown_end":0.0,"ult_cast_completed":0.0,)"
      R"("abilities":[],"parried_by_local":0.0})";
  const std::string expected =
      R"({"v":1,"seq":9007199254740993,"attached":true,"in_match":true,)"
      R"("match_state":{"match_id":"38200000","game_phase":"GameInProgress","game_mode":"Normal",)"
      R"("match_mode":"Ranked","clock":754.25,"paused":false,"brawl_score":{"team2":3,"team3":1},)"
      R"("midboss_kill_count":1,"amber_rejuv_count":2,"sapphire_rejuv_count":-3},)"
      R"("players":[)" + first_player + "," + second_player +
      R"(],"walkers":[{"team":2,"lane":1,"health":5000,"max_health":6000}],"note":null,"spectating":false})";
  const std::string written = document(filled_snapshot());
  EXPECT_EQ(written, expected);

  auto parsed = json_parse(written);
  // Stops here on a parse error, since the lines below dereference the result.
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  // The page receives this text as written: numbers in the layout a tree
  // of the document would give.
  EXPECT_EQ(json_dump(*parsed), written);
  EXPECT_EQ((*parsed)["seq"].get<std::uint64_t>(), (std::uint64_t{1} << 53) + 1);
  // Counting the keys catches one added to the writer without a change here. The second modifier
  // has one more than the first, its "fields".
  EXPECT_EQ((*parsed)["players"][0].size(), 40u);
  EXPECT_EQ((*parsed)["players"][0]["modifiers"][0].size(), 15u);
  EXPECT_EQ((*parsed)["players"][0]["modifiers"][1].size(), 16u);
}

TEST(LiveSnapshotJson, AppendsAfterWhatTheBufferHolds) {
  // The writer must append, so text already in the buffer stays in front and the document follows
  // directly after it.
  std::string out = "live:";
  ASSERT_TRUE(live_snapshot_json(LiveSnapshot{}, out).has_value());
  EXPECT_TRUE(out.starts_with("live:{\"v\":1,"));
  EXPECT_TRUE(out.ends_with("\"spectating\":false}"));
}

// Equal keys in equal order, equal texts and integers, and numbers that
// are the same single-precision value.
void expect_same_as_floats(const Json& tree, const Json& parsed, const std::string& path = "") {
  // One float side is enough to land here. The tree holds 300.1000061035156 where the text says
  // 300.1, and both narrow to the same float, while a comparison as doubles would fail.
  if (tree.is_number_float() || parsed.is_number_float()) {
    ASSERT_TRUE(tree.is_number() && parsed.is_number()) << path;
    EXPECT_EQ(static_cast<float>(tree.get<double>()), static_cast<float>(parsed.get<double>())) << path;
    return;
  }
  // This has to come before the type check: the same whole number can be held as signed on one
  // side and unsigned on the other, and those types differ.
  if (tree.is_number() && parsed.is_number()) {
    EXPECT_EQ(tree, parsed) << path;  // signed and unsigned compare by value
    return;
  }
  ASSERT_EQ(tree.type(), parsed.type()) << path;
  if (tree.is_object()) {
    // Equal sizes are needed before the loop, which tests only the tree's end and would otherwise
    // run past the end of the parsed side.
    ASSERT_EQ(tree.size(), parsed.size()) << path;
    // Walking both in step, instead of looking keys up, makes a different key order fail too.
    for (auto a = tree.begin(), b = parsed.begin(); a != tree.end(); ++a, ++b) {
      ASSERT_EQ(a.key(), b.key()) << path;
      // A failed ASSERT leaves only the call it is in, so the loop goes on and one run can report
      // several differing paths.
      expect_same_as_floats(a.value(), b.value(), path + "." + a.key());
    }
  } else if (tree.is_array()) {
    ASSERT_EQ(tree.size(), parsed.size()) << path;
    for (std::size_t i = 0; i < tree.size(); ++i) expect_same_as_floats(tree[i], parsed[i], path + "[" + std::to_string(i) + "]");
  } else {
    EXPECT_EQ(tree, parsed) << path;
  }
}

TEST(LiveSnapshotValue, TreeHasTheDocumentsKeysWithWidenedFloats) {
  const LiveSnapshot snapshot = filled_snapshot();
  const Json tree = live_snapshot_value(snapshot);
  const Json parsed = *json_parse(document(snapshot));

  // The tree keeps a float's exact single-precision value; the text keeps
  // its shortest form. Those are the only places where the two differ.
  const Json& player = tree["players"][0];
  // The tree's value is the float widened without rounding, which is why the next line prints so
  // many more digits than the document does.
  EXPECT_EQ(player["damaged_start"].get<double>(), static_cast<double>(300.1f));
  EXPECT_EQ(json_dump(player["damaged_start"]), "300.1000061035156");
  EXPECT_EQ(player["tech_power"].get<double>(), static_cast<double>(0.1f));
  EXPECT_TRUE(player["weapon_power"].is_null());
  EXPECT_EQ(player["pos"], Json::array({1.5, nullptr, -2.0}));
  EXPECT_TRUE(tree["players"][0]["modifiers"][0]["remaining"].is_null());
  // The tree drops an empty fields list just as the text does, while the unset remaining time
  // above stays as null.
  EXPECT_FALSE(tree["players"][0]["modifiers"][0].contains("fields"));
  EXPECT_EQ(tree["players"][0]["modifiers"][0]["stacks"], -1);
  EXPECT_EQ(tree["seq"].get<std::uint64_t>(), (std::uint64_t{1} << 53) + 1);

  // Otherwise the two agree key for key, in order. The writer shows
  // invalid bytes as U+FFFD; the tree keeps the record's bytes.
  Json tree_as_shown = tree;
  // The one place where the two would otherwise disagree: the tree still holds the raw 0xFF, so it
  // is brought into the form the text shows.
  tree_as_shown["players"][1]["name"] = utf8_lossy(snapshot.players[1].name);
  expect_same_as_floats(tree_as_shown, parsed);
}

// Both writers come from one table of keys: with every optional value
// filled, and again with every optional value empty (a modifier without
// fields drops its "fields" key in both), they agree key for key.
TEST(LiveSnapshotValue, BothWritersAgreeWithOptionalsFilledAndEmpty) {
  // The second player has no modifiers, so the loop below touches only those of the first.
  LiveSnapshot filled = filled_snapshot();
  filled.note = "spectating from the \"caster\" seat";
  filled.spectating = true;
  for (LivePlayer& player : filled.players)
    for (LiveModifier& modifier : player.modifiers.edit()) {
      modifier.remaining = 2.5f;
      // The second field holds an object rather than a plain number, so nested values are compared
      // as well.
      modifier.fields = {ModifierField{"m_flSlow", "float32", Json(0.35)},
                         ModifierField{"m_hOwner", "CHandle", Json::object({{"slot", 3}})}};
    }

  // Starts from the same filled snapshot and clears only the optional parts, so all other values
  // stay equal in both rounds.
  LiveSnapshot empty = filled_snapshot();
  empty.match_state.clock.reset();
  empty.match_state.brawl_score.reset();
  empty.note.reset();
  for (LivePlayer& player : empty.players)
    for (LiveModifier& modifier : player.modifiers.edit()) {
      modifier.remaining.reset();
      modifier.fields.clear();
    }

  for (const LiveSnapshot* snapshot : {&filled, &empty}) {
    // Adds the name of the round to a failure message, as both rounds run through the same lines.
    SCOPED_TRACE(snapshot == &filled ? "filled" : "empty");
    Json tree = live_snapshot_value(*snapshot);
    tree["players"][1]["name"] = utf8_lossy(snapshot->players[1].name);
    auto parsed = json_parse(document(*snapshot));
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    expect_same_as_floats(tree, *parsed);
    // The codec made from the same column table (what the interface's type
    // is generated from) writes the very same text.
    EXPECT_EQ(record::interface_text(*snapshot), document(*snapshot));
    // True in the filled round only. It serves for the note and the brawl score too, because all
    // three are set and cleared together.
    const bool with_fields = snapshot == &filled;
    EXPECT_EQ(tree["players"][0]["modifiers"][0].contains("fields"), with_fields);
    EXPECT_EQ(tree["note"].is_null(), !with_fields);
    EXPECT_EQ(tree["match_state"]["brawl_score"].is_null(), !with_fields);
  }
}

TEST(LiveSnapshotValue, BuildersOfTheNestedLists) {
  // A missing score is null, not an object with zeros, so it can be told from a score of 0 to 0.
  EXPECT_TRUE(live_teams_value(std::nullopt).is_null());
  EXPECT_EQ(json_dump(live_teams_value(BrawlScore{3, 1})), R"({"team2":3,"team3":1})");
  EXPECT_EQ(json_dump(live_counters_value({{"a", 1}, {"b", -2}})), R"([{"name":"a","value":1},{"name":"b","value":-2}])");
  EXPECT_EQ(json_dump(live_items_value({{7, "Kit"}})), R"([{"token":7,"name":"Kit"}])");
  // The NaN start becomes null while the two finite numbers beside it are kept.
  EXPECT_EQ(json_dump(live_abilities_value({{1, "x", kNaN, 2.0f, 0.5f}})),
            R"([{"slot":1,"class":"x","cooldown_start":null,"cooldown_end":2.0,"cast_completed":0.5}])");
  EXPECT_EQ(json_dump(live_modifier_fields_value({{"f", "bool", Json(true)}})), R"([{"name":"f","ty":"bool","value":true}])");
  // An empty list must give an empty array and not null.
  EXPECT_EQ(live_modifiers_value({}), Json::array());
}

// Whatever the game holds, the document parses, every finite float reads
// back to the same bits, and well-formed names come back unchanged.
TEST(LiveSnapshotJson, RandomFloatsAndBytesAlwaysParse) {
  // The fixed seed makes each run draw the same numbers, so a failing round can be repeated.
  std::mt19937 random(20261215);
  // Each 32-bit pattern can come up, so infinities, NaNs, subnormals and negative zero are drawn
  // along with ordinary numbers.
  auto any_float = [&] { return std::bit_cast<float>(static_cast<std::uint32_t>(random())); };
  auto any_bytes = [&] {
    // Between 0 and 11 bytes, so empty names occur too. The bytes may be quotes, control
    // characters or broken UTF-8.
    std::string text(random() % 12, '\0');
    for (char& c : text) c = static_cast<char>(random() % 256);
    return text;
  };
  for (int round = 0; round < 3000; ++round) {
    LiveSnapshot snapshot;
    snapshot.match_state.clock = any_float();
    LivePlayer player;
    player.name = any_bytes();
    player.pos = {any_float(), any_float(), any_float()};
    player.weapon_power = any_float();
    LiveModifier modifier;
    modifier.label = any_bytes();
    modifier.remaining = any_float();
    // This value goes in as a Json double and may itself be infinite or NaN. It is not read back
    // below, only the document around it has to parse.
    modifier.fields = {ModifierField{any_bytes(), "float32", Json(static_cast<double>(any_float()))}};
    player.modifiers = {modifier};
    snapshot.players = {player};

    const std::string text = document(snapshot);
    auto parsed = json_parse(text);
    // The text may hold raw control characters from the random names if escaping breaks, and that
    // would show up here as a parse error.
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    const Json& p = (*parsed)["players"][0];
    const float floats[] = {player.pos[0], player.pos[1], player.pos[2], player.weapon_power};
    // The order must match that of the floats above, as the loop pairs the two arrays by index.
    const Json* values[] = {&p["pos"][0], &p["pos"][1], &p["pos"][2], &p["weapon_power"]};
    for (int i = 0; i < 4; ++i) {
      // Infinity and NaN have no number to compare, so null is the only correct result and the
      // round moves on to the next value.
      if (!std::isfinite(floats[i])) {
        ASSERT_TRUE(values[i]->is_null());
        continue;
      }
      ASSERT_TRUE(values[i]->is_number());
      // The text holds the shortest form of the float. Reading it as a double and narrowing must
      // lead back to the number that was drawn.
      EXPECT_EQ(static_cast<float>(values[i]->get<double>()), floats[i]) << text;
    }
    // Valid names must survive escaping and parsing unchanged. For the others the expected text is
    // the one with invalid bytes replaced.
    if (utf8_valid(player.name)) EXPECT_EQ(p["name"].get<std::string>(), player.name);
    else EXPECT_EQ(p["name"].get<std::string>(), utf8_lossy(player.name));
  }
}

}  // namespace
}  // namespace qm::livedoc
