// The small readers of the roster over the fake game: single fields of the
// game rules and the controllers, hero names, the player-data vectors with
// their token names, and tracked statistics.
#include <gtest/gtest.h>

#include <optional>

#include "fake_game_suite.h"
#include "fake_game/layout.h"
#include "fake_game/live_schema.h"
#include "fake_game/player_data.h"
#include "fake_game/schema_system.h"
#include "fake_memory.h"
#include "reader/roster/field_readers.h"
#include "reader/roster/hero_names.h"
#include "reader/roster/player_data.h"
#include "reader/roster/tracked_stats.h"
#include "reader/schema/schema_dump.h"
#include "reader/schema/schema_lookups.h"

namespace qm::reader {
namespace {

namespace l = fake_game::live_layout;
using fake_game::Layout;
using fake_game::SchemaBuilder;

// Runs the roster's small readers against a simulated game's memory and compares each result with
// a worked-out answer. One builder function writes schema, rules, controllers, player data and
// statistics into a layout and notes their addresses in a scene; the fixture tests then read those
// addresses through the schema and count reads where cost matters. Refusals are provoked by an
// unreadable gap, a too-low array address, bad counts or an empty schema. Token spelling, hero
// names and a one-element hole are tested without that scene.
constexpr std::uint64_t kGap = 0x2'0004'0000;        // heap.gap: nothing there can be read
constexpr std::uint64_t kAfterGap = 0x2'0005'0000;   // heap.ro, just after the gap
constexpr std::uint64_t kLowest = 0x10000;           // the lowest address the item list follows
// These offsets are both declared in the schema and used to write the values, so the two stay in
// step. The first three are 8 bytes apart, which lets a full 8-byte pattern be written at each
// enum without touching the next field.
constexpr std::uint32_t kGameMode = 0x100, kMatchMode = 0x108, kNotEnum = 0x110, kTeamName = 0x200;

// Addresses in the fake game, 0 until scenario() fills them in. Each one stands for a single case,
// so a test picks its case by member.
struct Scene {
  std::uint64_t system = 0, rules = 0;
  // The position in this list is the key: the tests hold their expected slots and names by index,
  // so a new controller must be added to those lists in the same place.
  std::vector<std::uint64_t> controllers;  // see FieldReaders
  std::uint64_t players = 0, counted256 = 0, counted257 = 0, negative = 0, lowest = 0, items128 = 0, items129 = 0;
  std::uint64_t value_gap = 0, stats = 0, tracked_entity = 0;
};

// Hashes with the reader's own function, so the names that SetUp puts in the token map are found
// again under the tokens written here.
std::uint32_t token(std::string_view name) { return string_token_hash(name); }

std::uint64_t player_data(Layout& layout) { return layout.alloc(0x100, 16); }

// Tokens and values, each behind a counted vector of the field.
void vector_of(Layout& layout, std::uint64_t data, std::uint32_t field, std::span<const std::uint32_t> words,
               std::optional<std::int32_t> count = std::nullopt) {
  // The count in the header may differ from the number of words written. A count of 257 or -1 can
  // thus stand over 300 readable words, and a refusal can only come from the count.
  fake_game::counted_vector(layout, data + field, count.value_or(static_cast<std::int32_t>(words.size())),
                            fake_game::word_array(layout, words));
}

// Fills the layout and records every address in the scene. Arrays that must sit at an exact
// address use the fixed regions; the others go wherever the layout allocates them.
Layout scenario(Scene& s) {
  Layout layout;
  // The region must exist before lowest_words is written into it further down.
  layout.add_region({"lowest", kLowest, fake_game::kPage, fake_game::kProtRW});
  {
    SchemaBuilder b(layout);
    // The two classes below are added to the ready-made bindings, and the list must be complete
    // before the scope is built from it.
    std::vector<std::uint64_t> bindings = fake_game::live_schema_bindings(b);
    // The tests expect the names without their common prefix: value 3 reads as StreetBrawl. Value
    // 2 is left out here on purpose of the lookup: it belongs to the match modes only, so as a
    // game mode it has no name.
    const SchemaBuilder::Enumerator modes[] = {{"k_ECitadelGameMode_Normal", 1}, {"k_ECitadelGameMode_StreetBrawl", 3}};
    const SchemaBuilder::Enumerator match_modes[] = {{"k_ECitadelMatchMode_Ranked", 2}};
    bindings.push_back(b.binding(
        "C_CitadelGameRules", b.class_info({"C_CitadelGameRules", 0x400,
                                            {{"m_eGameMode", kGameMode, b.enum_type("ECitadelGameMode", 1, modes)},
                                             {"m_eMatchMode", kMatchMode, b.enum_type("ECitadelMatchMode", 4, match_modes)},
                                             {"m_nNotEnum", kNotEnum, b.type("int32")}}})));
    bindings.push_back(b.binding("C_Team", b.class_info({"C_Team", 0x400, {{"m_szTeamname", kTeamName, b.type("char[32]")}}})));
    const std::uint64_t scopes[] = {b.scope("client.dll", bindings)};
    s.system = b.system(scopes);
  }

  s.rules = layout.alloc(0x400, 16);
  layout.put<std::uint64_t>(s.rules + kGameMode, 0x7777777777777703);  // a 1-byte enum: the bytes after are not its
  // Stored little-endian, the first four bytes hold 2, which is Ranked. Reading all eight would
  // take in the FF bytes and match no enumerator.
  layout.put<std::uint64_t>(s.rules + kMatchMode, 0xFFFFFFFF00000002);
  // 1 is also the value of a game mode, but this field's type is a plain int32, so the enum reader
  // must give nothing.
  layout.put<std::int32_t>(s.rules + kNotEnum, 1);

  // Controllers: a lobby-slot word and a name each.
  struct Controller {
    // Only the low byte counts as the slot: 0x0103 gives 3 and 0x3F gives 63, while 0x140 and 0x40
    // both have the low byte 64, one past the last slot.
    std::uint32_t slot_word;
    // A view with its own length keeps bytes after a NUL, so the 9 bytes of the Gina entry reach
    // memory with the junk. Eve's literal is split because E is a hex digit and would otherwise be
    // taken into the escape before it.
    std::string_view name;
  } controllers[] = {
      {0x0103, "  Alice  "}, {0x140, "Bob"},       {0x3F, "   "},       {0x40, "Bo\tb"},
      {0, "\tCarol"},        {0, "Dave\xC2\x85"},  {0, "\xE3\x80\x80" "Eve\xC2\xA0"}, {0, ""},
      {0, "Fr\xFFnk"},       {0, std::string_view("Gina\0junk", 9)},
  };
  for (const Controller& c : controllers) {
    const std::uint64_t at = layout.alloc(l::kEntitySize, 16);
    layout.put(at + l::kLobbySlot, c.slot_word);
    layout.put_text(at + l::kPlayerName, c.name);
    s.controllers.push_back(at);
  }
  // Two characters longer than the limit of 128 the test passes, so the text must be cut there. It
  // comes last, after the ten from the table, to match the expected list.
  const std::uint64_t long_name = layout.alloc(l::kEntitySize, 16);
  layout.put_text(long_name + l::kPlayerName, std::string(130, 'x'));
  s.controllers.push_back(long_name);

  // Bonus counters: 5 tokens, 3 values; modifier counters with token 0;
  // items with token 0 and a duplicate.
  s.players = player_data(layout);
  // The last two tokens, 4 and 5, have no value at their index and must yield no entry. 0x2A is
  // not in the token map, so its entry is named by its hex form.
  const std::uint32_t abilities[] = {token("citadel_ability_dash"), 0x2A, token("citadel_ability_melee"), 4, 5};
  // Words are unsigned, so -20 is stored as its 32-bit pattern and must come back signed.
  const std::uint32_t ability_values[] = {10, static_cast<std::uint32_t>(-20), 30};
  vector_of(layout, s.players, l::kBonusCounterAbilities, abilities);
  vector_of(layout, s.players, l::kBonusCounterValues, ability_values);
  // In counters a token of 0 keeps its entry, with an empty name; in the item list below it is
  // dropped.
  const std::uint32_t modifier_tokens[] = {0, token("citadel_ability_dash")};
  const std::uint32_t modifier_values[] = {7, 8};
  vector_of(layout, s.players, l::kBonusCounterModifiers, modifier_tokens);
  vector_of(layout, s.players, l::kModifierBonusCounterValues, modifier_values);
  const std::uint32_t items[] = {token("citadel_ability_melee"), 0, 0x2A, 0x2A};
  vector_of(layout, s.players, l::kUpgrades, items);

  // 300 words are more than any count claimed below, so the arrays are readable to the end in each
  // case.
  const std::vector<std::uint32_t> many(300, 0x2A);
  s.counted256 = player_data(layout);
  vector_of(layout, s.counted256, l::kBonusCounterAbilities, many, 256);
  vector_of(layout, s.counted256, l::kBonusCounterValues, many, 256);
  s.counted257 = player_data(layout);
  vector_of(layout, s.counted257, l::kBonusCounterAbilities, many, 257);
  // The values keep an acceptable count, which leaves the token count of 257 as the sole reason
  // for an empty result.
  vector_of(layout, s.counted257, l::kBonusCounterValues, many, 256);
  s.negative = player_data(layout);
  vector_of(layout, s.negative, l::kBonusCounterAbilities, many, -1);
  vector_of(layout, s.negative, l::kBonusCounterValues, many, 256);

  // Arrays at exactly 0x10000: counted fields refuse it, the item list
  // follows it.
  s.lowest = player_data(layout);
  const std::uint32_t lowest_words[] = {0x2A, 0x2B};
  // One array serves as tokens, values and items. If the counters followed it they would return
  // two entries, whereas the test wants none from them and both words from the items.
  fake_game::word_array_at(layout, kLowest, lowest_words);
  fake_game::counted_vector(layout, s.lowest + l::kBonusCounterAbilities, 2, kLowest);
  fake_game::counted_vector(layout, s.lowest + l::kBonusCounterValues, 2, kLowest);
  fake_game::counted_vector(layout, s.lowest + l::kUpgrades, 2, kLowest);

  // The item list has its own limit of 128, half that of the counted fields; 129 gives an empty
  // list, not the first 128.
  s.items128 = player_data(layout);
  vector_of(layout, s.items128, l::kUpgrades, many, 128);
  s.items129 = player_data(layout);
  vector_of(layout, s.items129, l::kUpgrades, many, 129);

  // Values whose first element lies in the gap.
  s.value_gap = player_data(layout);
  const std::uint32_t gap_tokens[] = {1, 2, 3};
  const std::uint32_t readable_values[] = {200, 300};
  vector_of(layout, s.value_gap, l::kBonusCounterAbilities, gap_tokens);
  fake_game::word_array_at(layout, kAfterGap, readable_values);
  // The array starts 4 bytes before the gap ends: value 0 cannot be read, while values 1 and 2 are
  // the 200 and 300 at kAfterGap. Tokens 2 and 3 must keep those values without shifting.
  fake_game::counted_vector(layout, s.value_gap + l::kBonusCounterValues, 3, kAfterGap - 4);

  // Tracked stats: elements 0 and 1 in the gap, 2 and 3 readable.
  const fake_game::TrackedStat stats[] = {{token("citadel_ability_dash"), 5}, {0, -6}};
  // Steps back two elements from the readable memory, so the array's index 2 is stats[0] and index
  // 3 is stats[1].
  s.stats = kAfterGap - 2 * fake_game::kTrackedStatSize;
  fake_game::tracked_stats_at(layout, kAfterGap, stats);

  // A tracked-stats entity whose elements all read.
  const fake_game::TrackedStat entity_stats[] = {{token("citadel_ability_melee"), 1}, {0x2A, 2}, {0, 3}};
  s.tracked_entity = layout.alloc(l::kEntitySize, 16);
  fake_game::tracked_stats_entity(layout, s.tracked_entity, 4, entity_stats);
  return layout;
}

class RosterReadersTest : public FakeGameSchemaSuite<Scene, scenario> {
 protected:
  // The base class is set up first. Only two names are entered, so every other nonzero token in
  // the scene shows the hex fallback; the test framework makes a new fixture for each test, so the
  // map starts empty each time.
  void SetUp() override {
    FakeGameSchemaSuite::SetUp();
    for (std::string_view name : {"citadel_ability_dash", "citadel_ability_melee"}) string_token_map_insert(tokens_, name);
  }

  // Pairs the ability tokens with their values by index. Several tests need this same pair of
  // fields, the token field being passed first.
  std::vector<NamedValue> counters(std::uint64_t data) {
    return player_data_vectors_read(schema_, tokens_, *memory_, data, "m_vecBonusCounterAbilities",
                                    "m_vecBonusCounterValues");
  }

  StringTokenMap tokens_;
};

// A token missing from the map is written as 0x and eight lowercase hex digits, so 43 becomes
// 0x0000002b. Token 0 gives an empty name instead of zeros.
TEST(TokenNames, EveryTokenGetsAName) {
  const StringTokenMap tokens{{0x2A, "citadel_known"}};
  struct Case {
    std::uint32_t token;
    const char* name;
  } cases[] = {{0, ""}, {0x2A, "citadel_known"}, {42 + 1, "0x0000002b"}, {1, "0x00000001"}, {0xDEADBEEF, "0xdeadbeef"}};
  for (const Case& c : cases) EXPECT_EQ(upgrade_name_lookup(tokens, c.token), c.name) << c.token;
  EXPECT_EQ(upgrade_name_lookup({}, 42), "0x0000002a");
}

// A positive id without a known name falls back to its number, as 82 does between known
// neighbours; 0 and negative ids give an empty string.
TEST(HeroNames, KnownIdsFallbackAndNothing) {
  struct Case {
    std::int32_t id;
    const char* name;
  } cases[] = {{1, "Infernus"},      {18, "Mo & Krill"},     {58, "Vyper"},    {69, "The Doorman"},
               {78, "Deadman Danny"}, {81, "Celeste"},        {84, "Rat King"}, {85, "Solomon"},
               {86, "Violet"},        {87, "Nurse Harrow"},   {88, "Baba"},     {82, "Hero 82"},
               {5, "Hero 5"},         {400, "Hero 400"},      {0, ""},          {-3, ""}};
  for (const Case& c : cases) EXPECT_EQ(hero_display_name(c.id), c.name) << c.id;
}

TEST_F(RosterReadersTest, LobbySlotsAreTheLowByteBelow64) {
  const std::vector<std::optional<std::int32_t>> expected = {3, std::nullopt, 63, std::nullopt};
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(controller_lobby_slot(schema_, *memory_, scene_->controllers[i]), expected[i]) << i;
  // An address that cannot be read and a schema without the field both give no slot, which stays
  // distinct from slot 0.
  EXPECT_EQ(controller_lobby_slot(schema_, *memory_, kGap), std::nullopt);
  EXPECT_EQ(controller_lobby_slot(schema_index_empty(), *memory_, scene_->controllers[0]), std::nullopt);
}

// Trimming must not hide control characters: a tab in front or U+0085 at the end refuses the whole
// name, though both are white space, while U+3000 and U+00A0 are trimmed away.
TEST_F(RosterReadersTest, TextFieldsAreTrimmedAndRefusedWithControlCharacters) {
  const std::vector<std::optional<std::string>> expected = {
      "Alice",                            // blanks on both sides
      "Bob",
      std::nullopt,                       // only blanks
      std::nullopt,                       // a tab inside
      std::nullopt,                       // a tab in front
      std::nullopt,                       // U+0085 at the end
      "Eve",                              // other white space is trimmed
      std::nullopt,                       // empty
      "Fr\xEF\xBF\xBDnk",                 // invalid UTF-8 replaced
      "Gina",                             // the text ends at its NUL
      std::string(128, 'x'),              // the limit
  };
  // Stops the test if the two lists have drifted apart, since the loop indexes both with the same
  // i.
  ASSERT_EQ(expected.size(), scene_->controllers.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(schema_string_field_read(schema_, *memory_, "CCitadelPlayerController", scene_->controllers[i],
                                       "m_iszPlayerName", 128),
              expected[i])
        << i;
  // The limit applies to the raw text before trimming: the first 4 bytes are two blanks and "Al",
  // and the blanks then go.
  EXPECT_EQ(schema_string_field_read(schema_, *memory_, "CCitadelPlayerController", scene_->controllers[0],
                                     "m_iszPlayerName", 4),
            "Al");
  EXPECT_EQ(schema_string_field_read(schema_, *memory_, "CCitadelPlayerController", scene_->controllers[0], "m_missing", 128),
            std::nullopt);
  EXPECT_EQ(schema_string_field_read(schema_, *memory_, "CCitadelPlayerController", kGap, "m_iszPlayerName", 128),
            std::nullopt);
}

TEST_F(RosterReadersTest, EnumFieldsOfTheGameRulesReadAtTheirWidth) {
  struct Case {
    const char* field;
    std::uint64_t rules;
    std::optional<std::string> name;
  } cases[] = {
      {"m_eGameMode", scene_->rules, "StreetBrawl"},  // 1 byte of 0x…7703
      {"m_eMatchMode", scene_->rules, "Ranked"},      // 4 bytes of 0xFFFFFFFF00000002
      {"m_nNotEnum", scene_->rules, std::nullopt},
      {"m_eMissing", scene_->rules, std::nullopt},
      {"m_eGameMode", kGap, std::nullopt},
      {"m_eGameMode", scene_->rules + 8, std::nullopt},  // a value no enumerator has
  };
  // In the last case the address is moved by 8, so the game mode is read where the match mode
  // lies. Its first byte is 2, which no game mode has, and the result is none instead of a number.
  for (const Case& c : cases)
    EXPECT_EQ(schema_enum_field_read(schema_, *memory_, c.field, c.rules), c.name) << c.field;
}

TEST_F(RosterReadersTest, CountedFieldsAcceptUpTo256AboveTheLowestAddress) {
  const std::uint64_t field = l::kBonusCounterAbilities;
  EXPECT_EQ(player_data_field_read(schema_, *memory_, scene_->counted256, "m_vecBonusCounterAbilities")->count, 256);
  EXPECT_EQ(player_data_field_read(schema_, *memory_, scene_->counted257, "m_vecBonusCounterAbilities"), std::nullopt);
  EXPECT_EQ(player_data_field_read(schema_, *memory_, scene_->negative, "m_vecBonusCounterAbilities"), std::nullopt);
  EXPECT_EQ(player_data_field_read(schema_, *memory_, scene_->lowest, "m_vecBonusCounterAbilities"), std::nullopt);
  EXPECT_EQ(player_data_field_read(schema_, *memory_, scene_->players, "m_vecMissing"), std::nullopt);
  // Subtracting the field's offset puts the vector's header exactly on the first byte of the gap,
  // so it is the header itself that cannot be read.
  EXPECT_EQ(player_data_field_read(schema_, *memory_, kGap - field, "m_vecBonusCounterAbilities"), std::nullopt);

  EXPECT_EQ(counters(scene_->counted256).size(), 256u);
  // When the token vector is refused the pair reader returns an empty list, even though the values
  // of the first two cases are acceptable.
  for (std::uint64_t refused : {scene_->counted257, scene_->negative, scene_->lowest})
    EXPECT_TRUE(counters(refused).empty());
}

TEST_F(RosterReadersTest, BonusCountersPairTokensWithValues) {
  // 5 tokens and 3 values give 3 entries; token 0 gives an entry without a name.
  const std::vector<NamedValue> abilities = {{"citadel_ability_dash", 10}, {"0x0000002a", -20}, {"citadel_ability_melee", 30}};
  // Taken just before the call, so the difference is this call's reads alone. Fetching the
  // elements one by one would raise it above 4.
  const std::uint64_t before = memory_->reads();
  EXPECT_EQ(counters(scene_->players), abilities);
  EXPECT_EQ(memory_->reads() - before, 4u);  // two headers, two arrays
  const std::vector<NamedValue> modifiers = {{"", 7}, {"citadel_ability_dash", 8}};
  EXPECT_EQ(player_data_vectors_read(schema_, tokens_, *memory_, scene_->players, "m_vecBonusCounterModifiers",
                                     "m_vecModifierBonusCounterValues"),
            modifiers);
  // A value that cannot be read drops its entry only.
  EXPECT_EQ(counters(scene_->value_gap), (std::vector<NamedValue>{{"0x00000002", 200}, {"0x00000003", 300}}));
}

TEST(PlayerDataVectors, AnUnreadableValueInTheMiddleDropsOnlyItsEntry) {
  // Memory in this process, where a hole can be a single element wide.
  test::FakeMemory memory;
  // A hand-made index with one class is enough here: the tokens' header lies at offset 0 and the
  // values' at 0x10.
  SchemaIndex schema = schema_index_empty();
  schema.class_fields["PlayerDataGlobal_t"] = {{"m_tokens", 0}, {"m_values", 0x10}};
  constexpr std::uint64_t kData = 0x100000, kTokens = 0x200000, kValues = 0x300000;
  // Covers two 16-byte headers, each with its count at +0 and the array's address at +8.
  memory.map(kData, 0x20);
  memory.put_u32(kData, 3);
  memory.put_u64(kData + 8, kTokens);
  memory.put_u32(kData + 0x10, 3);
  memory.put_u64(kData + 0x18, kValues);
  memory.map(kTokens, 12);
  for (std::uint32_t i = 0; i < 3; ++i) memory.put_u32(kTokens + 4 * i, i + 1);
  // Values 0 and 2 are mapped separately, leaving bytes 4 to 7 as a hole. The array cannot be had
  // as one 12-byte block, yet 100 and 300 must still arrive beside tokens 1 and 3.
  memory.map(kValues, 4);
  memory.map(kValues + 8, 4);
  memory.put_u32(kValues, 100);
  memory.put_u32(kValues + 8, 300);
  EXPECT_EQ(player_data_vectors_read(schema, {}, memory, kData, "m_tokens", "m_values"),
            (std::vector<NamedValue>{{"0x00000001", 100}, {"0x00000003", 300}}));
}

TEST_F(RosterReadersTest, ItemsKeepTheGamesOrderWithoutToken0) {
  // The token 0 at index 1 is gone, and 0x2A appears twice because duplicates are kept as separate
  // items.
  const std::vector<LiveItem> items = {{token("citadel_ability_melee"), "citadel_ability_melee"},
                                       {0x2A, "0x0000002a"},
                                       {0x2A, "0x0000002a"}};
  EXPECT_EQ(player_data_upgrades_read(schema_, tokens_, *memory_, scene_->players), items);
  EXPECT_EQ(player_data_upgrades_read(schema_, tokens_, *memory_, scene_->lowest),
            (std::vector<LiveItem>{{0x2A, "0x0000002a"}, {0x2B, "0x0000002b"}}));
  EXPECT_EQ(player_data_upgrades_read(schema_, tokens_, *memory_, scene_->items128).size(), 128u);
  EXPECT_TRUE(player_data_upgrades_read(schema_, tokens_, *memory_, scene_->items129).empty());
  EXPECT_TRUE(player_data_upgrades_read(schema_, tokens_, *memory_, kGap).empty());
  EXPECT_TRUE(player_data_upgrades_read(schema_index_empty(), tokens_, *memory_, scene_->players).empty());
}

// The range is half-open, from first up to but not including end. For 1..3 element 1 lies in the
// gap and is skipped, and element 2 gives 5; 2..2 is empty. A token of 0 stays, with an empty
// name.
TEST_F(RosterReadersTest, TrackedStatsSkipElementsThatCannotBeRead) {
  struct Case {
    std::size_t first, end;
    std::vector<NamedValue> stats;
  } cases[] = {
      {0, 4, {{"citadel_ability_dash", 5}, {"", -6}}},
      {1, 3, {{"citadel_ability_dash", 5}}},
      {3, 4, {{"", -6}}},
      {2, 2, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tracked_stats_decode(*memory_, tokens_, scene_->stats, fake_game::kTrackedStatSize, c.first, c.end),
              c.stats)
        << c.first << ".." << c.end;
}

TEST_F(RosterReadersTest, TrackedStatsOfAnEntityAreReadInOneBlock) {
  // Field offset and element size both come from the schema, and the check below must pass before
  // either is dereferenced.
  const auto vector = schema_field_offset(schema_, l::kTrackedStatsClass, "m_vecTrackedStats");
  const auto stride = schema_class_size(schema_, *memory_, "TrackedStatNetworkData_t");
  ASSERT_TRUE(vector && stride);
  // The count lies at the vector's start and the address of its elements 8 bytes later.
  const auto count = memory_->read_i32(scene_->tracked_entity + *vector);
  const auto elements = memory_->read_u64(scene_->tracked_entity + *vector + 8);
  ASSERT_TRUE(count && elements);
  // Counting starts after the header has been read, so the single read expected below is the block
  // with all three elements.
  const std::uint64_t before = memory_->reads();
  EXPECT_EQ(tracked_stats_decode(*memory_, tokens_, *elements, *stride, 0, static_cast<std::size_t>(*count)),
            (std::vector<NamedValue>{{"citadel_ability_melee", 1}, {"0x0000002a", 2}, {"", 3}}));
  EXPECT_EQ(memory_->reads() - before, 1u);
}

}  // namespace
}  // namespace qm::reader
