// The objectives, creeps and minimap of the running game over the fake
// game: the records of each role table, the replies when there is nothing
// to walk, and the minimap's fog-of-war points.
#include <gtest/gtest.h>

#include <string>

#include "fake_game_suite.h"
#include "fake_game/entity_system.h"
#include "fake_game/layout.h"
#include "fake_game/live_schema.h"
#include "fake_game/schema_system.h"
#include "fake_game/world_objects.h"
#include "reader/entity/entity_class_name.h"
#include "reader/roster/entity_roles.h"
#include "reader/roster/minimap.h"
#include "reader/schema/schema_dump.h"

namespace qm::reader {
namespace {

namespace l = fake_game::live_layout;
using fake_game::EntitySystemBuilder;
using fake_game::FogEntry;
using fake_game::Layout;
using fake_game::WorldValues;

constexpr std::uint64_t kGap = 0x2'0004'0000;  // heap.gap: nothing there can be read

// The running build's fog entry differs from the reader's fallback (8
// bytes, team at 4, position at 6), so a point read right came through
// the schema.
constexpr fake_game::FogEntryLayout kSchemaFogEntry{.stride = 12, .team = 1, .position = 4};

// Addresses in the fake game's memory, filled in by scenario() and read by the tests through
// scene_. The entity systems share one Layout, so a test switches games just by passing another
// address.
struct Scene {
  std::uint64_t system = 0;
  // Entity system globals: the game; one without a minimap; minimaps
  // whose vector is too long or points too low.
  std::uint64_t world = 0, bare = 0, huge = 0, low = 0;
  std::uint64_t fog_at_gap = 0;
};

std::uint64_t world_entity(Layout& layout, EntitySystemBuilder& entities, std::uint32_t index,
                           std::string_view class_name, const WorldValues& values) {
  const std::uint64_t entity = entities.add(index, class_name, l::kEntitySize);
  fake_game::world_entity_values(layout, entity, values);
  return entity;
}

// Adds a minimap whose fog vector has its count at kFogEntities and the address of its entries 8
// bytes on. The count is given apart from the entries, and `pointer` can replace their address, so
// a scene can make either one disagree with what was laid out.
void minimap(Layout& layout, EntitySystemBuilder& entities, std::uint32_t index, std::span<const FogEntry> entries,
             std::int32_t count, std::optional<std::uint64_t> pointer = std::nullopt) {
  const std::uint64_t object = entities.add(index, "CCitadelTrooperMinimap", l::kEntitySize);
  // The argument of value_or() is evaluated either way, so the entries are written even when
  // `pointer` is given.
  const std::uint64_t at = pointer.value_or(fake_game::fog_entries(layout, entries, kSchemaFogEntry));
  layout.put(object + l::kFogEntities, count);
  layout.put(object + l::kFogEntities + 8, at);
}

Layout scenario(Scene& s) {
  Layout layout;
  {
    fake_game::SchemaBuilder b(layout);
    std::vector<std::uint64_t> bindings = fake_game::live_schema_bindings(b);
    // The class is described from the same kSchemaFogEntry that minimap() lays the entries out
    // with. The two have to change together, or the reader would be sent to the wrong bytes.
    bindings.push_back(b.binding(
        "STrooperFOWEntity", b.class_info({"STrooperFOWEntity", static_cast<std::uint32_t>(kSchemaFogEntry.stride),
                                           {{"m_nTeam", static_cast<std::int32_t>(kSchemaFogEntry.team), b.type("uint8")},
                                            {"m_nPositionXY", static_cast<std::int32_t>(kSchemaFogEntry.position),
                                             b.type("uint32")}}})));
    const std::uint64_t scopes[] = {b.scope("client.dll", bindings)};
    s.system = b.system(scopes);
  }

  // Entity-list order differs from the tables' order.
  EntitySystemBuilder world(layout);
  s.world = world.global();
  // Index 1, yet last in the objectives' reply; its health of 0 is what the reply shows as
  // "alive":false.
  world_entity(layout, world, 1, "C_Citadel_Destroyable_Building", {.team_word = 2, .health = 0, .max_health = 3000});
  // Only the low byte of the team word is the team: 0xABCD0203 must read as 3.
  world_entity(layout, world, 2, "C_NPC_TrooperBoss", {.team_word = 0xABCD0203, .health = 500, .max_health = 1000, .lane = 4});
  world_entity(layout, world, 3, "C_NPC_Trooper", {.team_word = 2, .health = 100, .max_health = 150, .lane = 1});
  world_entity(layout, world, 4, "C_NPC_MidBoss", {.team_word = 0, .health = 9000, .max_health = 9000});
  // A class the schema does not hold: its lane is unknown.
  world_entity(layout, world, 5, "C_NPC_Boss_Tier3", {.team_word = 3, .health = 5000, .max_health = 5000});
  // A trooper whose object cannot be read.
  world.identity(6, kGap, world.class_info("C_NPC_Trooper"));
  // The second guardian comes after the patron in the entity list, so a reply in plain list order
  // would part it from the first.
  world_entity(layout, world, 7, "C_NPC_TrooperBoss", {.team_word = 2, .health = 1, .max_health = 1000, .lane = 1});
  world_entity(layout, world, 8, "C_EnvSky", {});  // static world: never walked
  // The reply shows 0xABCD1234 as 0x1234, which is 4660, and team 0xFF as -1: a position is cut to
  // its low 16 bits and a team is read as a signed byte.
  const FogEntry fog[] = {{2, 0xABCD1234}, {0xFF, 7}, {3, 0xFFFF}};
  minimap(layout, world, 9, fog, 3);
  const FogEntry later_fog[] = {{2, 1}};
  minimap(layout, world, 10, later_fog, 1);  // only the first minimap counts

  EntitySystemBuilder bare(layout, "bare");
  s.bare = bare.global();
  world_entity(layout, bare, 1, "C_NPC_Trooper", {.team_word = 2, .health = 1, .max_health = 1, .lane = 2});
  EntitySystemBuilder huge(layout, "huge");
  s.huge = huge.global();
  // The three entries and their address are good here; the count alone makes the reader show none
  // of them.
  minimap(layout, huge, 1, fog, 4097);
  EntitySystemBuilder low(layout, "low");
  s.low = low.global();
  // The count is good here and the address is not: 0xFFFF lies just below 0x10000.
  minimap(layout, low, 1, fog, 3, 0xFFFF);

  // Entries of the fallback layout ending at the gap: the second one's
  // position runs into it, the third lies in it.
  s.fog_at_gap = kGap - 16;
  // With entries of 8 bytes, the first has its team 12 bytes and its position 10 bytes before the
  // gap. The second's position starts 2 bytes before it, so a four-byte read crosses over. 0x80 is
  // -128 as a signed byte, and the low half of 0x00020001 is 1.
  layout.put<std::uint8_t>(s.fog_at_gap + 4, 0x80);
  layout.put<std::uint32_t>(s.fog_at_gap + 6, 0x00020001);
  return layout;
}

class WorldObjectsTest : public FakeGameSchemaSuite<Scene, scenario> {
 protected:
  // New for each test, since gtest builds a fixture per test, but shared by the reads within one,
  // even when they walk different entity systems.
  EntityClassNames names_;
};

// The role table decides the order, and the entity list only orders entities of one class: the
// guardians at 2 and 7 come before the patron at 5 and the shrine at 1.
TEST_F(WorldObjectsTest, ObjectivesComeInTheTablesOrderWithTheirRoles) {
  EXPECT_EQ(
      record::interface_text(entity_roles_read(&*memory_, names_, scene_->world, schema_, OBJECTIVE_CLASSES)),
      R"({"entities":[)"
      R"({"role":"guardian","class":"C_NPC_TrooperBoss","team":3,"health":500,"max_health":1000,"alive":true,"lane":4},)"
      R"({"role":"guardian","class":"C_NPC_TrooperBoss","team":2,"health":1,"max_health":1000,"alive":true,"lane":1},)"
      R"({"role":"patron","class":"C_NPC_Boss_Tier3","team":3,"health":5000,"max_health":5000,"alive":true,"lane":null},)"
      R"({"role":"shrine","class":"C_Citadel_Destroyable_Building","team":2,"health":0,"max_health":3000,"alive":false,"lane":null}]})");
}

TEST_F(WorldObjectsTest, CreepsIncludeTheMidBossAndTakeDefaultsWhereUnreadable) {
  // The second trooper is the identity that points into the gap. Its class is still known, so it
  // keeps its role and its place, while the values its object would have supplied fall back to 0,
  // false and null.
  EXPECT_EQ(
      record::interface_text(entity_roles_read(&*memory_, names_, scene_->world, schema_, CREEP_CLASSES)),
      R"({"entities":[)"
      R"({"role":"lane_trooper","class":"C_NPC_Trooper","team":2,"health":100,"max_health":150,"alive":true,"lane":1},)"
      R"({"role":"lane_trooper","class":"C_NPC_Trooper","team":0,"health":0,"max_health":0,"alive":false,"lane":null},)"
      R"({"role":"mid_boss","class":"C_NPC_MidBoss","team":0,"health":9000,"max_health":9000,"alive":true,"lane":null}]})");
  // A table whose class has no entity in the game gives an empty list, not an error.
  const EntityRole none[] = {{"C_NPC_TrooperNeutral", "neutral_creep"}};
  EXPECT_EQ(record::interface_text(entity_roles_read(&*memory_, names_, scene_->world, schema_, none)), R"({"entities":[]})");
}

TEST_F(WorldObjectsTest, NothingToWalkGivesTheErrorObjectsInOrder) {
  struct Case {
    MemoryRead* memory;
    std::optional<std::uint64_t> entity_system;
    const char* reply;
  } cases[] = {
      {nullptr, std::nullopt, R"({"error":"not attached"})"},
      {nullptr, scene_->world, R"({"error":"not attached"})"},
      {&*memory_, std::nullopt, R"({"error":"entity_system unresolved"})"},
      {&*memory_, kGap, R"({"error":"entity walk failed"})"},
  };
  // Memory is checked first, then the entity system, then the walk itself. That is why the second
  // row says "not attached" although its entity system is good. Both readers are held to the same
  // texts.
  for (const Case& c : cases) {
    EXPECT_EQ(record::interface_text(entity_roles_read(c.memory, names_, c.entity_system, schema_, OBJECTIVE_CLASSES)), c.reply);
    EXPECT_EQ(record::interface_text(minimap_read(c.memory, names_, c.entity_system, schema_)), c.reply);
  }
}

TEST_F(WorldObjectsTest, TheMinimapShowsTheFirstMinimapsEntriesByTheSchemasLayout) {
  struct Case {
    const char* what;
    std::uint64_t entity_system;
    const char* reply;
  } cases[] = {
      {"the game", scene_->world,
       R"({"entities":[{"team":2,"xy":4660},{"team":-1,"xy":7},{"team":3,"xy":65535}]})"},
      {"no minimap", scene_->bare, R"({"entities":[]})"},
      {"4097 entries", scene_->huge, R"({"entities":[]})"},
      {"entries at 0xFFFF", scene_->low, R"({"entities":[]})"},
  };
  // The minimap at index 10 would have added team 2 at 1 to the first reply. A vector that cannot
  // be used answers like a game without a minimap: an empty list and no error.
  for (const Case& c : cases)
    EXPECT_EQ(record::interface_text(minimap_read(&*memory_, names_, c.entity_system, schema_)), c.reply) << c.what;
}

TEST_F(WorldObjectsTest, MinimapPointsSkipEntriesThatCannotBeRead) {
  // After the address come the count, the entry size and the offsets of team and position, here
  // those of the fallback. Only the first of the three entries can be read whole; the others are
  // left out and the call still succeeds.
  EXPECT_EQ(record::interface_text(minimap_points(*memory_, scene_->fog_at_gap, 3, 8, 4, 6)), R"([{"team":-128,"xy":1}])");
  EXPECT_EQ(record::interface_text(minimap_points(*memory_, scene_->fog_at_gap, 0, 8, 4, 6)), "[]");
}

}  // namespace
}  // namespace qm::reader
