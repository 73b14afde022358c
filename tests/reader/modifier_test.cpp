// The modifier reader over the fake game: the modifier list of an entity
// with its bounds and its class-name cache, the dump of the fields a
// modifier class adds, and the views a player's live list shows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "fake_game_suite.h"
#include "fake_game/entity_system.h"
#include "fake_game/layout.h"
#include "fake_game/live_schema.h"
#include "fake_game/modifier_objects.h"
#include "fake_game/msvc_rtti.h"
#include "fake_game/schema_system.h"
#include "reader/entity/entity_class_name.h"
#include "reader/modifiers/modifier_fields_dump.h"
#include "reader/modifiers/modifier_list.h"
#include "reader/roster/modifier_view.h"
#include "reader/schema/schema_dump.h"

namespace qm::reader {
namespace {

using fake_game::entity_handle;
using fake_game::kNoEntityHandle;
using fake_game::Layout;
using fake_game::ModifierValues;
using fake_game::SchemaBuilder;

constexpr std::uint64_t kGap = 0x2'0004'0000;  // heap.gap: nothing there can be read
// The one name SetUp puts into the token map, so a subclass holding its hash resolves back to this
// text.
constexpr std::string_view kDash = "citadel_ability_dash";
// Not inserted into the token map, so the reader falls back to the number as eight hex digits,
// 0x0000002a.
constexpr std::uint32_t kUnknownToken = 0x2A;

// Addresses inside the fake game's memory, filled in by scenario and used by the tests to name
// what they read. A modifier belongs to an entity only through the vector its property points to,
// which is why plain_a can sit in several lists at once.
struct Scene {
  std::uint64_t system = 0, entity_global = 0;
  std::uint64_t pawn = 0, enemy = 0, trooper = 0, ability = 0;
  // Entities whose modifier property or vector is the case.
  std::uint64_t null_prop = 0, small_prop = 0, count513 = 0, count512 = 0, zero_array = 0, unreadable_array = 0;
  std::uint64_t gaps = 0, pair = 0, late = 0;
  // The pawn's modifiers, in its vector's order.
  std::uint64_t dumped = 0, plain_a = 0, plain_b = 0, disabled = 0, unknown_source = 0;
  std::uint64_t late_vtable = 0, late_locator = 0;  // the locator is written in by a test
};

// The fields CModifier_Dumped adds, with their values; see the dump test.
void dumped_fields(SchemaBuilder& b, std::vector<SchemaBuilder::Field>& fields) {
  // The offsets given here must match the addresses dumped_values writes to, and the type string
  // decides how the dump decodes the bytes found there.
  auto add = [&](const char* name, std::int32_t offset, std::uint64_t type) { fields.push_back({name, offset, type}); };
  // Only this enum gets enumerators, so its value 2 dumps as Active, without the k_EModifierState_
  // prefix; the two enums declared with an empty list dump as plain numbers.
  const SchemaBuilder::Enumerator states[] = {{"k_EModifierState_Idle", 1}, {"k_EModifierState_Active", 2}};
  add("m_flNan", 0x80, b.type("float32"));
  add("m_flRounded", 0x84, b.type("float32"));
  add("m_flHuge", 0x88, b.type("GameTime_t"));
  add("m_flQuantized", 0x8C, b.type("CNetworkedQuantizedFloat"));
  add("m_flDouble", 0x90, b.type("float64"));
  add("m_bOn", 0x98, b.type("bool"));
  add("m_nSigned8", 0x99, b.type("int8"));
  add("m_nUnsigned8", 0x9A, b.type("uint8"));
  add("m_nSigned16", 0x9C, b.type("int16"));
  add("m_nUnsigned16", 0x9E, b.type("uint16"));
  add("m_nSigned32", 0xA0, b.type("int32"));
  add("m_nTick", 0xA4, b.type("GameTick_t"));
  add("m_nUnsigned32", 0xA8, b.type("uint32"));
  add("m_nSigned64", 0xB0, b.type("int64"));
  add("m_nUnsigned64", 0xB8, b.type("uint64"));
  add("m_strText", 0xC0, b.type("CUtlString"));
  add("m_symNull", 0xC8, b.type("CUtlSymbolLarge"));
  add("m_strEmpty", 0xD0, b.type("CUtlString"));
  add("m_hPlayer", 0xD8, b.type("CHandle< C_BaseEntity >"));
  add("m_hTrooper", 0xDC, b.type("CHandle< C_BaseEntity >"));
  add("m_hNobody", 0xE0, b.type("CEntityHandle"));
  add("m_hUnlisted", 0xE4, b.type("CHandle"));
  add("m_vecHandles", 0xE8, b.type("CNetworkUtlVectorBase< CHandle< C_BaseEntity > >"));
  add("m_vecHuge", 0x100, b.type("CUtlVector< int32 >"));
  add("m_vecPointers", 0x118, b.type("CUtlVector< C_BaseEntity* >"));
  add("m_vecUnreadable", 0x130, b.type("CUtlVector< CHandle< C_BaseEntity > >"));
  add("m_eState", 0x148, b.enum_type("EModifierState", 1, states));
  add("m_eCount", 0x150, b.enum_type("ECount", 4, {}));
  add("m_eWide", 0x158, b.enum_type("EWide", 8, {}));
  add("m_pNull", 0x160, b.type("C_BaseEntity*"));
  add("m_pPlayer", 0x168, b.type("C_BaseEntity*"));
  add("m_pTrooper", 0x170, b.type("C_BaseEntity*"));
  add("m_vecOrigin", 0x178, b.type("Vector"));
  add("m_flDuration", 0x184, b.type("float32"));  // named as a base field: not the class's own
}

// Writes the raw bytes behind the fields of dumped_fields. s.dumped and the pawn, enemy and
// trooper addresses must be set already, since they are used or stored here; scenario calls this
// after creating them.
void dumped_values(Layout& layout, const Scene& s) {
  const std::uint64_t m = s.dumped;
  layout.put(m + 0x80, std::numeric_limits<float>::quiet_NaN());
  layout.put(m + 0x84, 1.23456f);
  // Finite as a float, whose maximum is about 3.4e38, but a hundred times it is not. The dump test
  // expects null here, whereas the NaN above drops its field altogether.
  layout.put(m + 0x88, 3e38f);
  layout.put(m + 0x8C, -2.5f);
  layout.put(m + 0x90, 7.891);
  // The value 2 checks that a bool byte other than 1 still reads as true.
  layout.put<std::uint8_t>(m + 0x98, 2);
  // The same bit patterns go into signed and unsigned fields: 0xFF must come out as -1 and then
  // 255, and 0xFFFE as -2 and then 65534, so a wrong sign extension shows.
  layout.put<std::uint8_t>(m + 0x99, 0xFF);
  layout.put<std::uint8_t>(m + 0x9A, 0xFF);
  layout.put<std::uint16_t>(m + 0x9C, 0xFFFE);
  layout.put<std::uint16_t>(m + 0x9E, 0xFFFE);
  layout.put<std::int32_t>(m + 0xA0, -7);
  layout.put<std::int32_t>(m + 0xA4, 1234);
  layout.put<std::uint32_t>(m + 0xA8, 0xFFFFFFFF);
  layout.put<std::int64_t>(m + 0xB0, -1);
  layout.put<std::uint64_t>(m + 0xB8, ~std::uint64_t{0});
  layout.put(m + 0xC0, layout.add_cstr("hello"));
  layout.put<std::uint64_t>(m + 0xC8, 0);
  layout.put(m + 0xD0, layout.add_cstr(""));
  layout.put(m + 0xD8, entity_handle(2));
  layout.put(m + 0xDC, entity_handle(3));
  layout.put(m + 0xE0, kNoEntityHandle);
  // Index 300 has no entity in the list, so this handle dumps as null, just like the explicit
  // no-entity value before it.
  layout.put(m + 0xE4, entity_handle(300));
  // 100 handles: the enemy first, the pawn 64th, the enemy again 65th.
  std::vector<std::uint32_t> handles(100, kNoEntityHandle);
  // Entry 0 gives slot 5 and entry 63 gives slot 0. Entry 64 is the first one past the limit, so
  // the expected slots are [5, 0] beside the full count of 100.
  handles[0] = entity_handle(2);
  handles[63] = entity_handle(1);
  handles[64] = entity_handle(2);
  const std::uint64_t handle_array = layout.alloc(handles.size() * 4);
  for (std::size_t i = 0; i < handles.size(); ++i) layout.put(handle_array + 4 * i, handles[i]);
  // A vector has its count at offset 0 and its array pointer at offset 8; the other vectors below
  // are written the same way.
  layout.put<std::uint32_t>(m + 0xE8, 100);
  layout.put(m + 0xE8 + 8, handle_array);
  // The array behind this count is readable, so the expected count of 0 comes from 70000 itself
  // and not from a failed read.
  layout.put<std::uint32_t>(m + 0x100, 70000);
  layout.put(m + 0x100 + 8, handle_array);
  const std::uint64_t pointer_array = layout.alloc(24);
  // The trooper sits between the two players: it adds to the count of 3 but has no slot, so the
  // slots come out as [0, 5], in array order.
  for (std::uint64_t i = 0; std::uint64_t entity : {s.pawn, s.trooper, s.enemy}) layout.put(pointer_array + 8 * i++, entity);
  layout.put<std::uint32_t>(m + 0x118, 3);
  layout.put(m + 0x118 + 8, pointer_array);
  layout.put<std::uint32_t>(m + 0x130, 2);
  // The count can be read although the array cannot, so the dump keeps the count of 2 and has no
  // slots key.
  layout.put(m + 0x130 + 8, kGap);
  layout.put<std::uint64_t>(m + 0x148, 0xABCDEF0000000002);  // a 1-byte enum: the bytes after it are not its
  // The low four bytes belong to this enum and give 9; the filled upper half exposes a read that
  // is too wide. The eight-byte enum after it has every bit but the lowest set, which is -2 when
  // signed.
  layout.put<std::uint64_t>(m + 0x150, 0x1111111100000009);
  layout.put<std::uint64_t>(m + 0x158, 0xFFFFFFFFFFFFFFFE);
  layout.put<std::uint64_t>(m + 0x160, 0);
  layout.put(m + 0x168, s.enemy);
  // A raw pointer to an entity that is no player's is left out of the dump, unlike the handle at
  // 0xDC to the same trooper, which shows its class name.
  layout.put(m + 0x170, s.trooper);
  layout.put(m + 0x178, 1.0f);
  layout.put(m + 0x184, 9.0f);
}

// A property of 0 skips the write and leaves the pointer as the new entity has it, which serves as
// the null property case. Other values are stored as given, even implausible ones such as 0xFFFF.
std::uint64_t entity_with(Layout& layout, fake_game::EntitySystemBuilder& entities, std::uint32_t index,
                          std::uint64_t property) {
  const std::uint64_t entity = entities.add(index, "C_NPC_Trooper", fake_game::live_layout::kEntitySize);
  if (property) fake_game::entity_modifier_property(layout, entity, property);
  return entity;
}

// Builds the memory image in dependency order: entities first, because handles and pointers refer
// to them, then the schema, the modifiers, and last the entities whose lists are edge cases.
// Addresses go into s as objects are created, so a step may use only what an earlier one has
// stored.
Layout scenario(Scene& s) {
  Layout layout;
  fake_game::EntitySystemBuilder entities(layout);
  s.entity_global = entities.global();
  s.pawn = entities.add(1, "C_CitadelPlayerPawn", fake_game::live_layout::kEntitySize);
  s.enemy = entities.add(2, "C_CitadelPlayerPawn", fake_game::live_layout::kEntitySize);
  s.trooper = entities.add(3, "C_NPC_Trooper", fake_game::live_layout::kEntitySize);
  s.ability = entities.add(4, "CCitadel_Ability_Dash", fake_game::live_layout::kEntitySize);

  {
    SchemaBuilder b(layout);
    std::uint64_t base_modifier = 0;
    std::vector<std::uint64_t> bindings = fake_game::live_schema_bindings(b, &base_modifier);
    // base_modifier is filled in by live_schema_bindings, so that call must come before these
    // classes. Passing it as the base lets the dump tell inherited field names from those the
    // class adds.
    SchemaBuilder::ClassInfo dumped{"CModifier_Dumped", 0x200, {}, {base_modifier}};
    dumped_fields(b, dumped.fields);
    bindings.push_back(b.binding("CModifier_Dumped", b.class_info(dumped)));
    bindings.push_back(b.binding("CModifier_Plain", b.class_info({"CModifier_Plain", 0x78, {}, {base_modifier}})));
    const std::uint64_t scopes[] = {b.scope("client.dll", bindings)};
    s.system = b.system(scopes);
  }

  // The string is the MSVC type descriptor form of a class name, with .?AV before it and @@ after
  // it; the reader has to strip both to report CModifier_Dumped.
  const std::uint64_t dumped_class = fake_game::modifier_class(layout, ".?AVCModifier_Dumped@@");
  const std::uint64_t plain_class = fake_game::modifier_class(layout, ".?AVCModifier_Plain@@");
  auto modifier = [&](std::uint64_t vtable, const ModifierValues& values) {
    // Each object gets 0x200 bytes, the size the schema gives CModifier_Dumped, so its last field
    // at 0x184 still lies inside the object.
    return fake_game::modifier_object(layout, vtable, values, 0x200);
  };
  // Creation 100 plus duration 5 ends at 105, which the detail view test sees as 4 left at time
  // 101.
  s.dumped = modifier(dumped_class, {.serial = 11, .creation_time = 100, .duration = 5, .caster = entity_handle(1),
                                     .ability = entity_handle(4), .subclass = string_token_hash(kDash),
                                     .stacks = 3, .max_stacks = -1});
  s.plain_a = modifier(plain_class, {.serial = 12, .caster = kNoEntityHandle, .subclass = 0});
  s.plain_b = modifier(plain_class, {.serial = 13, .caster = entity_handle(2, 0x7777), .stacks = -2, .max_stacks = 4});
  s.disabled = modifier(plain_class, {.serial = 14, .disabled = true});
  s.unknown_source = modifier(plain_class, {.serial = 15, .caster = entity_handle(3), .subclass = kUnknownToken});
  dumped_values(layout, s);
  const std::uint64_t pawn_modifiers[] = {s.dumped, s.plain_a, s.plain_b, s.disabled, s.unknown_source};
  fake_game::entity_modifier_property(layout, s.pawn, fake_game::modifier_property(layout, pawn_modifiers));

  // The bounds of the property and its vector.
  const std::uint64_t one[] = {s.plain_a};
  s.null_prop = entity_with(layout, entities, 10, 0);
  // 0xFFFF is the largest value below the 0x10000 floor for plausible pointers.
  s.small_prop = entity_with(layout, entities, 11, 0xFFFF);
  // The third argument overrides the stored count: one element is there, but the vector claims
  // 513, one above the accepted limit. The next entity has 512 real elements, so the two cases pin
  // the limit from both sides.
  s.count513 = entity_with(layout, entities, 12, fake_game::modifier_property(layout, one, 513));
  const std::vector<std::uint64_t> many(512, s.plain_a);
  s.count512 = entity_with(layout, entities, 13, fake_game::modifier_property(layout, many));
  // Only the count is written, so the array pointer stays as alloc left it, and the case depends
  // on that being 0.
  const std::uint64_t zero_array = layout.alloc(0x80);
  layout.put<std::uint32_t>(zero_array + fake_game::live_layout::kModifierVector, 1);
  s.zero_array = entity_with(layout, entities, 14, zero_array);
  const std::uint64_t unreadable_array = layout.alloc(0x80);
  layout.put<std::uint32_t>(unreadable_array + fake_game::live_layout::kModifierVector, 2);
  layout.put(unreadable_array + fake_game::live_layout::kModifierVector + 8, kGap);
  s.unreadable_array = entity_with(layout, entities, 15, unreadable_array);
  // Three kinds of bad pointer lie between two good ones, so the reader has to go on past them to
  // reach plain_b.
  const std::uint64_t gaps[] = {s.plain_a, 0, 0xFFFF, kGap, s.plain_b};
  s.gaps = entity_with(layout, entities, 16, fake_game::modifier_property(layout, gaps));

  // Two modifiers of a class nothing else has.
  const std::uint64_t pair_class = fake_game::modifier_class(layout, ".?AVCModifier_Pair@@");
  // Two separate objects share one vtable, which lets the read-count test show that a class name
  // is looked up once per class and not once per modifier.
  const std::uint64_t pair[] = {modifier(pair_class, {.serial = 21}), modifier(pair_class, {.serial = 22})};
  s.pair = entity_with(layout, entities, 17, fake_game::modifier_property(layout, pair));

  // A class whose type information becomes readable only later.
  s.late_vtable = fake_game::modifier_class_unreadable(layout);
  // The locator is built but not attached to late_vtable, so the first read finds no class name.
  // The test later writes this address eight bytes before the vtable, where MSVC keeps the locator
  // pointer.
  s.late_locator = fake_game::rtti_object(layout, ".?AVCModifier_Late@@").locator;
  const std::uint64_t late[] = {modifier(s.late_vtable, {.serial = 31})};
  s.late = entity_with(layout, entities, 18, fake_game::modifier_property(layout, late));
  return layout;
}

// GoogleTest makes a new fixture object for each test, so names_ and fields_ start empty and fill
// only through the reads and dumps of that test. entities_ and tokens_ are ready once SetUp has
// finished.
class ModifierReaderTest : public FakeGameSchemaSuite<Scene, scenario> {
 protected:
  void SetUp() override {
    FakeGameSchemaSuite::SetUp();
    // The base SetUp may skip or fail, and its return does not end this function; without the
    // check the walk would go on with a suite that is not ready.
    if (IsSkipped() || HasFatalFailure()) return;
    EntityClassNames names;
    auto walked = entity_list_walk(*memory_, names, scene_->entity_global);
    ASSERT_TRUE(walked) << reader_error_display(walked.error());
    entities_ = std::move(*walked);
    string_token_map_insert(tokens_, kDash);
  }

  // Passes the fixture's names_, so class names found by one call are reused by the next one
  // within a test.
  std::vector<ModifierEntry> read(std::uint64_t entity) {
    return modifier_list_read(*memory_, entities_, schema_, tokens_, entity, names_);
  }

  std::vector<ModifierField> dump(std::string_view class_name, std::uint64_t modifier) {
    return modifier_fields_dump(*memory_, schema_, entities_, slots_, class_name, modifier, fields_);
  }

  EntityList entities_;
  StringTokenMap tokens_;
  ModifierClassNameCache names_;
  ModifierFieldCache fields_;
  // Evaluated while the fixture is constructed, before SetUp runs, so scene_ has to be valid by
  // then. The pawn holds slot 0 and the enemy slot 5; the trooper has none.
  SlotByPawn slots_{{scene_->pawn, 0}, {scene_->enemy, 5}};
};

std::vector<std::uint64_t> addresses(const std::vector<ModifierEntry>& entries) {
  std::vector<std::uint64_t> out;
  for (const ModifierEntry& entry : entries) out.push_back(entry.address);
  return out;
}

// The row with 512 modifiers is the positive control: it shows that the zeros in the other rows
// come from the bounds and not from a reader that finds nothing.
TEST_F(ModifierReaderTest, ImplausiblePropertiesAndVectorsGiveNoModifiers) {
  struct Case {
    const char* what;
    std::uint64_t entity;
    std::size_t count;
  } cases[] = {
      {"property pointer 0", scene_->null_prop, 0},
      {"property pointer below 0x10000", scene_->small_prop, 0},
      {"count 513", scene_->count513, 0},
      {"array pointer 0", scene_->zero_array, 0},
      {"array that cannot be read", scene_->unreadable_array, 0},
      {"entity that cannot be read", kGap, 0},
      {"count 512", scene_->count512, 512},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.entity).size(), c.count) << c.what;
}

TEST_F(ModifierReaderTest, NullSmallAndUnreadablePointersAreSkippedWithoutGaps) {
  EXPECT_EQ(addresses(read(scene_->gaps)), (std::vector{scene_->plain_a, scene_->plain_b}));
}

TEST_F(ModifierReaderTest, EntriesCarryTheModifiersFieldsCasterAndSource) {
  const Scene& s = *scene_;
  // The disabled modifier is part of the list: the reader reports it and the views filter it out.
  // Subclass 0 gives an empty source, the known hash its name, and the unknown token its hex form.
  const std::vector<ModifierEntry> expected = {
      {"CModifier_Dumped", std::string(kDash), "C_CitadelPlayerPawn", "CCitadel_Ability_Dash", s.dumped, s.pawn, 11,
       string_token_hash(kDash), 5, 100, 3, -1, false},
      // No caster (-1), no ability, subclass 0.
      {"CModifier_Plain", "", "", "", s.plain_a, 0, 12, 0, 0, 0, 0, 0, false},
      // The handle's serial bits are not compared.
      {"CModifier_Plain", "", "C_CitadelPlayerPawn", "", s.plain_b, s.enemy, 13, 0, 0, 0, -2, 4, false},
      {"CModifier_Plain", "", "", "", s.disabled, 0, 14, 0, 0, 0, 0, 0, true},
      {"CModifier_Plain", "0x0000002a", "C_NPC_Trooper", "", s.unknown_source, s.trooper, 15, kUnknownToken, 0, 0, 0,
       0, false},
  };
  EXPECT_EQ(read(s.pawn), expected);
}

TEST_F(ModifierReaderTest, AModifierClassCostsOneTypeInformationReadPerCache) {
  const std::uint64_t before = memory_->reads();
  const auto cold = read(scene_->pair);
  const std::uint64_t cold_reads = memory_->reads() - before;
  const auto warm = read(scene_->pair);
  // The counter runs on, so taking off the start value and the cold cost leaves the second pass
  // alone. With 4 warm reads and 4 for type information, the cold pass costs 8.
  const std::uint64_t warm_reads = memory_->reads() - before - cold_reads;
  ASSERT_EQ(cold.size(), 2u);
  EXPECT_EQ(cold[0].class_name, "CModifier_Pair");
  EXPECT_EQ(cold[1].class_name, "CModifier_Pair");
  EXPECT_EQ(warm, cold);
  // The property, the vector's header, its array and one batch of spans;
  // the type information (four reads) once for both modifiers.
  EXPECT_EQ(warm_reads, 4u);
  EXPECT_EQ(cold_reads, warm_reads + 4);
  EXPECT_EQ(names_.get().size(), 1u);
}

TEST_F(ModifierReaderTest, UnreadableTypeInformationStaysUnknownForTheCachesLife) {
  // This first read is what stores the "?" in names_; without it the later read would find the
  // type information and the test would show nothing about the cache.
  ASSERT_EQ(read(scene_->late).at(0).class_name, "?");
  // The type information can be read now; the cache still says "?".
  ASSERT_TRUE(game_->write_value(fmt::format("{:#x}", scene_->late_vtable - 8), scene_->late_locator));
  EXPECT_EQ(read(scene_->late).at(0).class_name, "?");
  // An empty cache finds the name at once, which shows that the write took effect and that the old
  // answer came from names_ alone.
  ModifierClassNameCache fresh;
  EXPECT_EQ(modifier_list_read(*memory_, entities_, schema_, tokens_, scene_->late, fresh).at(0).class_name,
            "CModifier_Late");
}

// Starting from Json::object() keeps the result an object whatever the member list holds, with no
// guessing between array and object from nested braces.
Json object(std::initializer_list<std::pair<const char*, Json>> members) {
  Json out = Json::object();
  for (const auto& [key, value] : members) out[key] = value;
  return out;
}

TEST_F(ModifierReaderTest, TheDumpDecodesTheClasssOwnFieldsByType) {
  // Entries follow the order in which the fields were declared. Floating values are rounded to two
  // decimals, so 1.23456 gives 1.23 and 7.891 gives 7.89. Handles to players show a slot, handles
  // to other listed entities a class, and unresolved handles null.
  const std::vector<ModifierField> expected = {
      // m_flNan is left out.
      {"m_flRounded", "float32", 1.23},
      {"m_flHuge", "GameTime_t", nullptr},
      {"m_flQuantized", "CNetworkedQuantizedFloat", -2.5},
      {"m_flDouble", "float64", 7.89},
      {"m_bOn", "bool", true},
      {"m_nSigned8", "int8", -1},
      {"m_nUnsigned8", "uint8", 255},
      {"m_nSigned16", "int16", -2},
      {"m_nUnsigned16", "uint16", 65534},
      {"m_nSigned32", "int32", -7},
      {"m_nTick", "GameTick_t", 1234},
      {"m_nUnsigned32", "uint32", 4294967295u},
      {"m_nSigned64", "int64", -1},
      {"m_nUnsigned64", "uint64", ~std::uint64_t{0}},
      {"m_strText", "CUtlString", "hello"},
      // A null text pointer and an empty text are left out.
      {"m_hPlayer", "CHandle< C_BaseEntity >", object({{"slot", 5}})},
      {"m_hTrooper", "CHandle< C_BaseEntity >", object({{"entity", "C_NPC_Trooper"}})},
      {"m_hNobody", "CEntityHandle", nullptr},
      {"m_hUnlisted", "CHandle", nullptr},
      // 100 handles, of which the first 64 are looked at.
      {"m_vecHandles", "CNetworkUtlVectorBase< CHandle< C_BaseEntity > >",
       object({{"count", 100}, {"slots", Json::array({5, 0})}})},
      {"m_vecHuge", "CUtlVector< int32 >", object({{"count", 0}})},
      {"m_vecPointers", "CUtlVector< C_BaseEntity* >", object({{"count", 3}, {"slots", Json::array({0, 5})}})},
      {"m_vecUnreadable", "CUtlVector< CHandle< C_BaseEntity > >", object({{"count", 2}})},
      {"m_eState", "EModifierState", "Active"},
      {"m_eCount", "ECount", 9},
      {"m_eWide", "EWide", -2},
      {"m_pNull", "C_BaseEntity*", nullptr},
      {"m_pPlayer", "C_BaseEntity*", object({{"slot", 5}})},
      // A pointer to an entity that is not a player's, a type the dump does
      // not know and a field named as one of CBaseModifier's are left out.
  };
  EXPECT_EQ(dump("CModifier_Dumped", scene_->dumped), expected);
  // Dumping the derived class also collects its base, whose field names are taken off the class's
  // own: 34 declared less m_flDuration leaves 33.
  const auto classes = fields_.get();
  ASSERT_TRUE(classes.contains("CBaseModifier"));
  EXPECT_EQ(classes.at("CBaseModifier")->size(), 9u);
  EXPECT_EQ(classes.at("CModifier_Dumped")->size(), 33u);
}

TEST_F(ModifierReaderTest, ClassesWithoutFieldsOfTheirOwnDumpNothing) {
  EXPECT_TRUE(dump("CModifier_Plain", scene_->plain_a).empty());
  EXPECT_TRUE(dump("CModifier_NotInTheSchema", scene_->plain_a).empty());
  EXPECT_TRUE(dump("?", scene_->plain_a).empty());
  // CBaseModifier itself shows all its fields.
  EXPECT_EQ(dump("CBaseModifier", scene_->plain_b).size(), 9u);
  // Each class is collected once: a second dump reads only the fields.
  dump("CModifier_Dumped", scene_->dumped);
  const std::uint64_t before = memory_->reads();
  dump("CModifier_Plain", scene_->plain_a);
  // No reads at all, because the class is already collected and has no field of its own to fetch.
  EXPECT_EQ(memory_->reads(), before);
  // The five are CModifier_Plain, CModifier_NotInTheSchema, "?", CBaseModifier and
  // CModifier_Dumped, so names without a schema class take a cache entry too.
  EXPECT_EQ(fields_.get().size(), 5u);
}

// Views of modifiers made up here: nothing is read unless in detail.
TEST_F(ModifierReaderTest, ViewsTellWhoCastEachModifier) {
  // Made-up addresses that serve as keys to match casters against the owner and the slot map, so
  // no object has to exist at them.
  constexpr std::uint64_t kOwn = 0x7'0000'0000, kEnemy = kOwn + 0x1000, kAlly = kOwn + 0x2000;
  constexpr std::uint64_t kNoIdentity = kOwn + 0x3000, kTrooper = kOwn + 0x4000;
  const SlotByPawn slots{{kEnemy, 5}, {kAlly, 7}, {kNoIdentity, 9}};
  // Each value is a team and a name. The owner is on team 2, so slot 7 is an ally and slot 5, on
  // team 3, an enemy. Slot 9 is missing here to test a player without identity.
  const SlotIdentity identity{{5, {3, "Enemy"}}, {7, {2, "Friend"}}, {3, {2, "Me"}}};
  const ModifierViewReads reads{*memory_, schema_, entities_, fields_};
  // Two rows show the fallback to the owner's team 2: its own pawn without a slot, and the player
  // without identity, who therefore counts as an ally. A trooper has no slot either and is named
  // by its class.
  struct Case {
    const char* what;
    std::uint64_t caster;
    const char* relation;
    std::int32_t slot;
    const char* name;
    std::int32_t team;
  } cases[] = {
      {"no caster", 0, "system", -1, "", 0},
      {"its own pawn, without a slot", kOwn, "self", -1, "", 2},
      {"an enemy", kEnemy, "enemy", 5, "Enemy", 3},
      {"an ally", kAlly, "ally", 7, "Friend", 2},
      {"a player without identity", kNoIdentity, "ally", 9, "", 2},
      {"a trooper", kTrooper, "npc", -1, "C_NPC_Trooper", 0},
  };
  std::vector<ModifierEntry> entries;
  for (const Case& c : cases) {
    ModifierEntry entry;
    entry.class_name = c.what;
    entry.caster_address = c.caster;
    entry.caster_class = c.caster == kTrooper ? "C_NPC_Trooper" : "C_CitadelPlayerPawn";
    entries.push_back(entry);
  }
  // Added last, so that dropping it keeps views[i] in step with cases[i].
  entries.push_back({.class_name = "disabled", .caster_address = kEnemy, .disabled = true});
  const ModifierViewOwner owner{kOwn, 2, slots, identity, false, 110};
  const std::vector<LiveModifier> views = modifier_view_build(entries, owner, reads);
  ASSERT_EQ(views.size(), std::size(cases));  // the disabled one is left out
  for (std::size_t i = 0; i < views.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(views[i].name, c.what);
    EXPECT_EQ(views[i].relation, c.relation) << c.what;
    EXPECT_EQ(views[i].caster_slot, c.slot) << c.what;
    EXPECT_EQ(views[i].caster_name, c.name) << c.what;
    EXPECT_EQ(views[i].caster_team, c.team) << c.what;
    EXPECT_TRUE(views[i].fields.empty());
  }

  // Its own pawn with a slot takes the slot's identity.
  const SlotByPawn own_slot{{kOwn, 3}};
  // subspan(1, 1) picks the entry cast by kOwn. With slot 3 in the map it gains that slot and the
  // name Me, where the table above expects -1 and no name.
  const auto self = modifier_view_build(std::span(entries).subspan(1, 1), {kOwn, 2, own_slot, identity, false, 110}, reads);
  ASSERT_EQ(self.size(), 1u);
  EXPECT_EQ(std::tie(self[0].relation, self[0].caster_slot, self[0].caster_name, self[0].caster_team),
            std::make_tuple("self", 3, "Me", 2));
}

TEST_F(ModifierReaderTest, ViewsCountDownTheirDuration) {
  const SlotByPawn slots;
  const SlotIdentity identity;
  const ModifierViewReads reads{*memory_, schema_, entities_, fields_};
  // Remaining is creation plus duration less now, held at 0 or more: 100 + 20 - 110 = 10, while
  // 100 + 5 - 110 = -5 becomes 0. A duration or a game time of 0 gives no value, which is
  // different from 0 left.
  struct Case {
    float creation, duration, now;
    std::optional<float> remaining;
  } cases[] = {
      {100, 0, 110, std::nullopt},  // no duration
      {100, 5, 110, 0.0f},          // over: never below 0
      {100, 20, 110, 10.0f},
      {100, 20, 0, std::nullopt},  // no game time yet
  };
  for (const Case& c : cases) {
    const ModifierEntry entry{.serial = 7, .subclass_id = 9, .duration = c.duration, .creation_time = c.creation,
                              .stack_count = -1, .max_stack_count = 3};
    const auto views = modifier_view_build(std::span(&entry, 1), {1, 2, slots, identity, false, c.now}, reads);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].remaining, c.remaining) << c.creation << " + " << c.duration << " at " << c.now;
    // The entry's serial becomes the view's id and its subclass_id the source_token; a stack count
    // of -1 passes through unchanged.
    EXPECT_EQ(std::tie(views[0].id, views[0].source_token, views[0].stacks, views[0].max_stacks, views[0].duration),
              std::make_tuple(7, 9u, -1, 3, c.duration));
  }
}

TEST_F(ModifierReaderTest, ViewsInDetailCarryTheDump) {
  const std::vector<ModifierEntry> entries = read(scene_->pawn);
  const SlotIdentity identity{{5, {3, "Enemy"}}};
  const ModifierViewReads reads{*memory_, schema_, entities_, fields_};
  const auto plain = modifier_view_build(entries, {scene_->pawn, 2, slots_, identity, false, 101}, reads);
  const auto detail = modifier_view_build(entries, {scene_->pawn, 2, slots_, identity, true, 101}, reads);
  // Five modifiers were read and the disabled one, fourth in the list, is dropped, so index 3 is
  // the one cast by the trooper.
  ASSERT_EQ(detail.size(), 4u);
  EXPECT_EQ(detail[0].fields, dump("CModifier_Dumped", scene_->dumped));
  EXPECT_FALSE(detail[0].fields.empty());
  EXPECT_EQ(detail[0].relation, "self");
  EXPECT_EQ(detail[0].caster_slot, 0);
  EXPECT_EQ(detail[0].remaining, 4.0f);
  EXPECT_EQ(detail[0].source, kDash);
  EXPECT_EQ(detail[0].ability, "CCitadel_Ability_Dash");
  EXPECT_EQ(detail[2].relation, "enemy");
  EXPECT_EQ(detail[3].relation, "npc");
  for (std::size_t i = 0; i < plain.size(); ++i) {
    EXPECT_TRUE(plain[i].fields.empty());
    // Clearing the fields of a copy and comparing the rest shows that detail adds the dump and
    // changes nothing else in the view.
    LiveModifier without_fields = detail[i];
    without_fields.fields.clear();
    EXPECT_EQ(plain[i], without_fields);
  }
}

}  // namespace
}  // namespace qm::reader
