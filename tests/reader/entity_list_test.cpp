// The entity list over the fake game's entity systems: the walk and its
// fallbacks, the class-name cache, the census and the game state.
#include <gtest/gtest.h>

#include <optional>

#include <fmt/format.h>

#include "fake_game_suite.h"
#include "fake_game/entity_system.h"
#include "fake_game/layout.h"
#include "reader/entity/entity_census.h"
#include "reader/entity/entity_class_name.h"
#include "reader/entity/entity_list.h"
#include "reader/entity/game_state.h"

namespace qm::reader {
namespace {

using fake_game::EntitySystemBuilder;
using fake_game::FakeGame;
using fake_game::Layout;

constexpr std::uint64_t kGap = 0x2'0004'0000;  // heap.gap: nothing there can be read
constexpr std::uint64_t kShortChunk = 0x5'9000'0000;
// A handle keeps the entity index in its low 15 bits and this value only fills bits above them: 5
// | kSerial is 0x091A0005, and masking with 0x7FFF gives 5 again.
constexpr std::uint32_t kSerial = 0x1234u << 15;

// Addresses that scenario records while it builds the layout, for the tests to compare with. Those
// from main to renamed are the globals a walk starts from; most of the others are entities, and
// controllers keeps them in index order.
struct Scene {
  std::uint64_t main = 0, zero = 0, no_table = 0, full = 0, short_chunk = 0, renamed = 0;
  std::uint64_t proxy = 0, second_proxy = 0, team = 0, accepted = 0, pawn = 0, sky = 0, long_name = 0;
  std::uint64_t late_name = 0, invalid_name = 0;  // name strings the tests change
  std::vector<std::uint64_t> controllers;
  // Game-rules proxies: 0x20 holds the rules, the rules' state at 0x30.
  std::uint64_t rules_in_game = 0, rules_twelve = 0, rules_negative = 0, rules_null = 0, rules_fallback = 0;
};

std::uint64_t name_text(Layout& layout, std::string_view text) {
  const std::uint64_t at = layout.alloc(128, 8);
  layout.put_text(at, text);
  return at;
}

// Each block builds a separate entity system with its own global, so one test can walk a broken
// system without touching the others. The proxies at the end belong to no system and are read
// directly by the game state test.
Layout scenario(Scene& scene) {
  Layout layout;
  {
    EntitySystemBuilder main(layout);
    scene.main = main.global();
    scene.proxy = main.add(1, "C_CitadelGameRulesProxy");
    scene.second_proxy = main.add(2, "C_CitadelGameRulesProxy");
    scene.controllers = {main.add(3, "CCitadelPlayerController"), main.add(4, "CCitadelPlayerController")};
    scene.team = main.add(5, "C_CitadelTeam");
    scene.sky = main.add(6, "C_EnvSky");
    const std::uint64_t pawn_class = main.class_info("C_CitadelPlayerPawn");
    // Entity addresses up to 0x10000 are refused and 0x10001 is the first accepted, so identities
    // 7 and 8 test both sides of the limit.
    main.identity(7, 0x10000, pawn_class);
    scene.accepted = 0x10001;
    main.identity(8, scene.accepted, pawn_class);
    // The same limit holds for class information: 0x10000 is refused without a read, while 0x10001
    // on the next line passes the check and fails when read.
    main.identity(9, layout.alloc(64), 0x10000);
    main.identity(10, layout.alloc(64), 0x10001);  // class information that cannot be read
    // Two characters only, a first letter other than C, a hyphen, and bytes outside ASCII. Their
    // lengths 2, 4, 10 and 7 differ, so they get the separate indices 13, 15, 21 and 18.
    for (std::string_view invalid : {"CA", "XFoo", "C_Bad-Name", "C_Caf\xC3\xA9"})
      main.add(11 + static_cast<std::uint32_t>(invalid.size()), invalid);
    // 64 characters is one too many for a class name; the 63 of the next line are still accepted.
    main.add(30, std::string(64, 'C'));
    scene.long_name = main.add(31, std::string(63, 'C'));
    // Chunk 1, whose table entry carries flag bits; chunk 2's entry is 0,
    // so chunk 3 is never reached.
    scene.pawn = main.add(512 + 5, "C_CitadelPlayerPawn");
    // Index 517 is slot 5 of chunk 1. With the low three bits of its table entry set, the chunk is
    // found only if the walk clears them before using the entry as an address.
    main.chunk_flags(1, 0x7);
    main.chunk_slot(2, 0);
    // Index 1536 is the first slot of chunk 3. If the walk skipped the empty entry of chunk 2
    // instead of stopping there, a second C_CitadelTeam would appear in the lists.
    main.add(3 * 512, "C_CitadelTeam");
  }
  {
    EntitySystemBuilder zero(layout, "zero");
    scene.zero = zero.global();
    // The global itself can be read and holds 0, which the walk treats as an empty list and not as
    // an error.
    layout.put<std::uint64_t>(scene.zero, 0);
  }
  {
    EntitySystemBuilder no_table(layout, "no_table");
    scene.no_table = no_table.global();
    // Here the global holds a pointer that is not null but lies just below the gap. The walk is
    // still expected to succeed with no entities.
    layout.put<std::uint64_t>(scene.no_table, kGap - 0x10);
  }
  {
    // A count word of 600 over a full chunk.
    EntitySystemBuilder full(layout, "full");
    scene.full = full.global();
    const std::uint64_t info = full.class_info("C_NPC_Trooper");
    const std::uint64_t trooper = layout.alloc(64);
    // All 512 identities share one entity and one class, since the test only counts entries. The
    // count word of 600 must be cut to the 512 slots a chunk has.
    for (std::uint32_t i = 0; i < 512; ++i) full.identity(i, trooper, info);
    full.chunk_count(0, 600);
  }
  {
    // A chunk at the start of two readable pages: the whole chunk cannot be
    // read, the identities its count word names can.
    EntitySystemBuilder short_chunk(layout, "short");
    scene.short_chunk = short_chunk.global();
    // A chunk is a count word followed, from offset 8, by 512 identities of 112 bytes, 57352 bytes
    // in all. The three used here end at offset 344, well inside the region.
    layout.add_region({"short.chunk", kShortChunk, 2 * fake_game::kPage, fake_game::kProtRW});
    const std::uint64_t info = short_chunk.class_info("C_NPC_Trooper");
    layout.put<std::uint32_t>(kShortChunk, 3);
    for (std::uint32_t i = 0; i < 3; ++i) {
      layout.put<std::uint64_t>(kShortChunk + 8 + 112 * i, layout.alloc(64));
      layout.put<std::uint64_t>(kShortChunk + 16 + 112 * i, info);
    }
    short_chunk.chunk_slot(0, kShortChunk);
  }
  {
    // Class names the tests change while the game runs.
    EntitySystemBuilder renamed(layout, "renamed");
    scene.renamed = renamed.global();
    scene.late_name = name_text(layout, "CLateName");
    scene.invalid_name = name_text(layout, "XInvalid");
    for (auto [index, text] : {std::pair{0u, scene.late_name}, std::pair{1u, scene.invalid_name}}) {
      const std::uint64_t record = layout.alloc(16);
      const std::uint64_t info = layout.alloc(16);
      // A name is reached in three steps: the pointer at offset 8 of the class information leads
      // to this record, whose first word leads to the text. Pointing that word at the gap makes
      // the last step fail.
      layout.put<std::uint64_t>(record, index == 0 ? kGap : text);  // the first name is unreadable for now
      layout.put<std::uint64_t>(info + 8, record);
      // The test uses the name late.record to point the record at the real text while the game
      // runs.
      layout.name(index == 0 ? "late.record" : "invalid.record", record);
      renamed.identity(index, layout.alloc(64), info);
    }
  }
  // Without a state the pointer to the rules is never written and reads as null. The block of
  // 0x600 bytes leaves room for a pointer at the fallback offset 0x5F0.
  auto proxy = [&](std::optional<std::int32_t> state, std::uint64_t rules_offset = 0x20) {
    const std::uint64_t proxy = layout.alloc(0x600);
    if (state) {
      const std::uint64_t rules = layout.alloc(0x40);
      layout.put<std::int32_t>(rules + 0x30, *state);
      layout.put<std::uint64_t>(proxy + rules_offset, rules);
    }
    return proxy;
  };
  scene.rules_in_game = proxy(7);
  scene.rules_twelve = proxy(12);
  scene.rules_negative = proxy(-1);
  scene.rules_null = proxy(std::nullopt);
  // Nothing is stored at 0x20 here, so the rules are found only by a reader that looks at 0x5F0.
  scene.rules_fallback = proxy(8, 0x5F0);
  return layout;
}

class EntityTest : public FakeGameSuite<Scene, scenario> {
 protected:
  // Walks with the fixture's name cache, so a second call in the same test reuses the names of the
  // first. A failed walk is recorded as a test failure and gives an empty list, so callers need
  // not check for an error.
  EntityList walk(std::uint64_t global, const EntityClassFilter& filter = {}) {
    auto list = entity_list_walk(*memory_, names_, global, filter);
    EXPECT_TRUE(list) << reader_error_display(list.error());
    return list ? std::move(*list) : EntityList{};
  }

  // gtest builds a new fixture object for each test, so the cache starts empty; the read counts
  // below depend on that.
  EntityClassNames names_;
};

std::vector<std::pair<std::string, std::uint64_t>> listed(const EntityList& list) {
  std::vector<std::pair<std::string, std::uint64_t>> out;
  for (const EntityEntry& entry : list.entries) out.emplace_back(*entry.class_name, entry.address);
  return out;
}

TEST_F(EntityTest, TheWalkListsValidIdentitiesChunkByChunk) {
  const EntityList list = walk(scene_->main);
  const std::vector<std::pair<std::string, std::uint64_t>> expected = {
      {"C_CitadelGameRulesProxy", scene_->proxy},
      {"C_CitadelGameRulesProxy", scene_->second_proxy},
      {"CCitadelPlayerController", scene_->controllers[0]},
      {"CCitadelPlayerController", scene_->controllers[1]},
      {"C_CitadelTeam", scene_->team},
      {"C_EnvSky", scene_->sky},
      {"C_CitadelPlayerPawn", scene_->accepted},  // 0x10001 is an address; 0x10000 is not
      {std::string(63, 'C'), scene_->long_name},
      {"C_CitadelPlayerPawn", scene_->pawn},  // chunk 1, read with its flag bits cleared
  };
  EXPECT_EQ(listed(list), expected);
  EXPECT_EQ(list.named_total, expected.size());
  // The key is the entity index over all chunks, 512 + 5, and the value is the position in
  // entries, not an address. Skipped identities take no position, so index 31 is found at 7.
  EXPECT_EQ(list.by_index.at(517), 8u);
  EXPECT_EQ(list.by_index.at(31), 7u);
}

TEST_F(EntityTest, TheWalkDegradesInsteadOfFailing) {
  EXPECT_TRUE(walk(scene_->zero).entries.empty());
  EXPECT_TRUE(walk(scene_->no_table).entries.empty());
  // Only the global is essential: if its 8 bytes cannot be read, or its address is null, the walk
  // fails. What goes wrong behind it shortens the list instead.
  EXPECT_EQ(error_of(entity_list_walk(*memory_, names_, kGap)), ReaderError::read_failed(kGap, 8));
  EXPECT_EQ(error_of(entity_list_walk(*memory_, names_, 0)), ReaderError::null_pointer());

  const EntityList full = walk(scene_->full);
  EXPECT_EQ(full.entries.size(), 512u);  // the count word says 600
  const EntityList short_chunk = walk(scene_->short_chunk);
  EXPECT_EQ(short_chunk.entries.size(), 3u);
}

TEST_F(EntityTest, AWalkCostsAReadPerChunkOnceClassesAreKnown) {
  // The counter keeps rising, so each walk is measured as a difference.
  const std::uint64_t before = memory_->reads();
  walk(scene_->main);
  const std::uint64_t first = memory_->reads() - before;
  walk(scene_->main);
  const std::uint64_t second = memory_->reads() - before - first;
  // The global, the table, two chunks, and the class information that
  // cannot be read, tried again; the first walk also read each of the 11
  // class names (valid or not) with three reads.
  EXPECT_EQ(second, 5u);
  // The 11 names are the five classes of listed entities, the names of 63 and 64 characters and
  // the four invalid ones, so 5 + 33 = 38 reads. Entities of one class share its information and
  // add no reads.
  EXPECT_EQ(first, 5u + 11 * 3);
}

TEST_F(EntityTest, FailedNameReadsAreRetriedAndInvalidNamesRemembered) {
  // This walk has to come before the writes: it leaves the invalid name in the cache and the
  // unreadable one out of it.
  EXPECT_TRUE(walk(scene_->renamed).entries.empty());
  ASSERT_TRUE(game_->write_value<std::uint64_t>("late.record", scene_->late_name));
  // Only the first letter changes, turning XInvalid into the valid CInvalid. The text has no name
  // in the layout, so its address is passed as hex.
  ASSERT_TRUE(game_->write_value<char>(fmt::format("{:#x}", scene_->invalid_name), 'C'));
  // The name that could not be read is read again; the invalid one stays
  // unnamed until the cache is cleared.
  EXPECT_EQ(listed(walk(scene_->renamed)).size(), 1u);
  EXPECT_EQ(*walk(scene_->renamed).entries[0].class_name, "CLateName");
  names_.clear();
  const EntityList after_clear = walk(scene_->renamed);
  ASSERT_EQ(after_clear.entries.size(), 2u);
  EXPECT_EQ(*after_clear.entries[1].class_name, "CInvalid");
  // Puts back the unreadable pointer and the leading X, leaving the game as scenario built it.
  ASSERT_TRUE(game_->write_value<std::uint64_t>("late.record", kGap));
  ASSERT_TRUE(game_->write_value<char>(fmt::format("{:#x}", scene_->invalid_name), 'X'));
}

TEST(EntityClass, StaticWorldClassesArePrefixMatches) {
  struct Case {
    const char* name;
    bool static_world;
  } cases[] = {{"C_FuncBrush", true},     {"C_PointCamera", true},    {"C_FogController", true},
               {"C_EnvSky", true},        {"C_Tonemap", true},        {"C_CitadelPlayerPawn", false},
               {"C_Fo", false},           {"CEnvSky", false},         {"c_envsky", false}};
  // The false rows are near misses: C_Fo is shorter than the prefix it resembles, CEnvSky lacks
  // the underscore, and c_envsky differs only in case.
  for (const Case& c : cases) EXPECT_EQ(entity_class_is_static_world(c.name), c.static_world) << c.name;
}

TEST_F(EntityTest, TheCensusCountsWhatTheFilterLeftOut) {
  // The filter returns true for classes to leave out. C_EnvSky is the one such entity in this
  // system, hence the + 1 in the totals below.
  const EntityList list = walk(scene_->main, entity_class_is_static_world);
  EXPECT_EQ(entities_of_class(list.entries, "C_EnvSky"), std::vector<std::uint64_t>{});
  EXPECT_EQ(list.named_total, list.entries.size() + 1);

  const EntityCensus census = entity_census(list);
  EXPECT_EQ(census.game_rules_proxy, scene_->proxy);  // the first of two
  EXPECT_EQ(census.player_controllers, scene_->controllers);
  EXPECT_EQ(census.teams, std::vector<std::uint64_t>{scene_->team});
  EXPECT_EQ(census.class_counts.at("C_CitadelGameRulesProxy"), 2u);
  EXPECT_EQ(census.class_counts.at("C_CitadelPlayerPawn"), 2u);
  // A class left out by the filter has no count of its own, though the total below still includes
  // it.
  EXPECT_FALSE(census.class_counts.contains("C_EnvSky"));
  EXPECT_EQ(census.total, list.entries.size() + 1);
  EXPECT_EQ(entities_of_class(list.entries, "C_CitadelPlayerPawn"),
            (std::vector<std::uint64_t>{scene_->accepted, scene_->pawn}));
}

TEST(EntityCensusClasses, KeepsTheTwentyFiveLargestInNameOrderForTies) {
  std::unordered_map<std::string, std::uint64_t> counts;
  // There are 32 classes in all: C_Big with 9, ten with 5, and twenty-one with 1 including C_Clas.
  // An unordered map gives no order, so ties must be settled by name.
  for (int i = 0; i < 30; ++i) counts[fmt::format("C_Class{:02}", i)] = i < 10 ? 5 : 1;
  counts["C_Big"] = 9;
  counts["C_Clas"] = 1;  // a shorter name before the longer ones it begins
  const auto classes = entity_census_classes(counts);
  ASSERT_EQ(classes.size(), 25u);
  EXPECT_EQ(classes[0], (std::pair<std::string, std::uint64_t>{"C_Big", 9}));
  EXPECT_EQ(classes[1].first, "C_Class00");
  EXPECT_EQ(classes[10].first, "C_Class09");
  EXPECT_EQ(classes[11], (std::pair<std::string, std::uint64_t>{"C_Clas", 1}));
  EXPECT_EQ(classes[12].first, "C_Class10");
  // C_Big, the ten fives and C_Clas take positions 0 to 11, so C_Class10 is at 12 and C_Class22 at
  // 24. The seven from C_Class23 on are cut.
  EXPECT_EQ(classes[24].first, "C_Class22");
}

TEST_F(EntityTest, GameStateFollowsTheProxyToTheRules) {
  SchemaIndex schema = schema_index_empty();
  // These offsets must agree with the ones the proxy helper in scenario writes to.
  schema.class_fields["C_CitadelGameRulesProxy"]["m_pGameRules"] = 0x20;
  schema.class_fields["C_CitadelGameRules"]["m_eGameState"] = 0x30;
  struct Case {
    std::uint64_t proxy;
    std::int32_t value;
    std::string_view name;
  } cases[] = {{scene_->rules_in_game, 7, "GameInProgress"},
               {scene_->rules_twelve, 12, "Unknown"},
               {scene_->rules_negative, -1, "Unknown"}};
  // A number without a known phase is no error: the value is kept as read, negative ones too, and
  // only the name becomes Unknown.
  for (const Case& c : cases) EXPECT_EQ(game_state_read(*memory_, schema, c.proxy), (GameState{c.value, c.name}));

  auto null_rules = game_state_read(*memory_, schema, scene_->rules_null);
  EXPECT_EQ(error_of(null_rules), ReaderError::null_pointer());
  EXPECT_EQ(reader_error_display(error_of(null_rules)), "attempted to dereference a null pointer");
  // The failing address shows which read went wrong: the 8-byte pointer at the proxy's offset
  // 0x20, before the rules are touched.
  EXPECT_EQ(error_of(game_state_read(*memory_, schema, kGap)), ReaderError::read_failed(kGap + 0x20, 8));

  // Without the proxy's field the rules are looked for at 0x5F0; without
  // the state's field there is no state.
  SchemaIndex partial = schema_index_empty();
  partial.class_fields["C_CitadelGameRules"]["m_eGameState"] = 0x30;
  EXPECT_EQ(game_state_read(*memory_, partial, scene_->rules_fallback), (GameState{8, "PostGame"}));
  // The rules pointer has a fallback offset but the state has none, so an empty schema gives a
  // schema error even for a proxy whose rules could be found.
  EXPECT_EQ(error_of(game_state_read(*memory_, schema_index_empty(), scene_->rules_fallback)),
            ReaderError::schema("m_eGameState offset unavailable (schema not resolved)"));

  EXPECT_EQ(game_phase_name(0), "Invalid");
  EXPECT_EQ(game_phase_name(9), "PostGame_PlayOfTheGame");
  EXPECT_EQ(game_phase_name(11), "End");
}

TEST_F(EntityTest, HandlesFindEntitiesByTheirIndexBits) {
  const EntityList list = walk(scene_->main);
  struct Case {
    std::uint32_t handle;
    std::optional<std::uint64_t> address;
  } cases[] = {
      {0xFFFFFFFF, std::nullopt},   {5, scene_->team},   {5 | kSerial, scene_->team},
      {517 | kSerial, scene_->pawn}, {6, scene_->sky},    {1000, std::nullopt},
      {0x7FFF, std::nullopt},
  };
  // Index 1000 is slot 488 of chunk 1, where no entity was placed. 0x7FFF is the highest index 15
  // bits can hold, and 0xFFFFFFFF has the same index bits; neither finds an entity.
  for (const Case& c : cases) {
    auto entry = entity_by_handle(list, c.handle);
    EXPECT_EQ(entry ? std::optional(entry->address) : std::nullopt, c.address) << c.handle;
  }
  auto team = entity_by_handle(list, 5);
  ASSERT_TRUE(team);
  EXPECT_EQ(team->class_name, list.entries[4].class_name);  // shared, not copied
  // Index 0 in an empty list must also give nothing instead of reaching for a first entry.
  EXPECT_EQ(entity_by_handle(EntityList{}, 0), std::nullopt);
}

}  // namespace
}  // namespace qm::reader
