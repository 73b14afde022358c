// The schema walk and its lookups over the fake game's schema system: one
// scenario with every odd record a walk meets, and a realistic schema to
// hold the walk's results against the uncached collection.
#include <gtest/gtest.h>

#include <optional>

#include "fake_game_suite.h"
#include "fake_game/layout.h"
#include "fake_game/schema_system.h"
#include "log_capture.h"
#include "reader/schema/schema_class_fields.h"
#include "reader/schema/schema_dump.h"
#include "reader/schema/schema_enum.h"
#include "reader/schema/schema_lookups.h"

namespace qm::reader {
namespace {

using fake_game::FakeGame;
using fake_game::Layout;
using fake_game::SchemaBuilder;
using Field = SchemaBuilder::Field;
using Info = SchemaBuilder::ClassInfo;

// One class more than the walk follows: depths 0 to 12 are read, so CChain13 is the one that must
// be left out. With 13 or fewer the cut would never be reached.
constexpr int kChainDepth = 14;

// Addresses noted while the layout is built, for the tests to compare results with or to start a
// walk from.
struct Scene {
  std::uint64_t system = 0;
  std::uint64_t shared_client_binding = 0;
  std::uint64_t derived_info = 0;
  std::uint64_t chain_info = 0;
  std::uint64_t int32_type = 0;
  std::uint64_t float_type = 0;
  std::uint64_t color_type = 0;
  // Three schema systems whose scope vector is unusable: a count of 0, a count of 65, and a count
  // of 1 over a null array.
  std::uint64_t count0 = 0, count65 = 0, null_array = 0;
  fake_game::SchemaScenario realistic;
};

Layout scenario(Scene& scene) {
  Layout layout;
  {
    SchemaBuilder b(layout);
    scene.int32_type = b.type("int32");
    scene.float_type = b.type("float32");

    // The names cover the ways a prefix is cut: k_E shortens to an empty name, Plain stays as it
    // is, and Dark_Green keeps its inner underscore.
    const SchemaBuilder::Enumerator colors[] = {
        {"k_EColor_Red", 0}, {"k_E", 1}, {"EColor_Blue", 2}, {"Plain", 3}, {"k_EColor_Dark_Green", 4}};
    const std::uint64_t color = scene.color_type = b.enum_type("EColor", 2, colors);
    // Widths 1 and 8 are the ends of the accepted range; the 0 and 16 below fall outside it and
    // must be reported as 4.
    const std::uint64_t narrow = b.enum_type("ENarrow", 1, {});
    const std::uint64_t wide = b.enum_type("EWide", 8, {});
    const std::uint64_t zero = b.enum_type("EZeroWidth", 0, {});
    const std::uint64_t sixteen = b.enum_type("ESixteenWidth", 16, {});

    const std::uint64_t base = b.class_info({"CBase", 0x20,
                                             {{"m_x", 8, scene.int32_type},
                                              {"m_hidden", 0x10, scene.int32_type},
                                              {"m_base", 0x18, scene.float_type}}});
    // m_x at a negative offset leaves the base's m_x visible; m_hidden is
    // declared again and hides the base's.
    scene.derived_info = b.class_info({"CDerived", 0x60,
                                       {{"m_x", -1, scene.int32_type},
                                        {"m_hidden", 0x50, scene.float_type},
                                        {"m_own", 0x40, scene.int32_type},
                                        {"m_own", 0x44, scene.float_type}},
                                       {base}});
    // CChain0 derives from CChain1 … CChain13, one field each.
    std::uint64_t deeper = 0;
    // Runs from the deepest class upwards, because a class can only name a base whose address is
    // already known. CChain13 is built first without a base and CChain0 last. Each field sits at
    // depth * 4, so m_level12 is at 48.
    for (int depth = kChainDepth - 1; depth >= 0; --depth) {
      Info info{"CChain" + std::to_string(depth), 0x100, {{"m_level" + std::to_string(depth), depth * 4, scene.int32_type}}};
      if (deeper) info.bases.push_back(deeper);
      deeper = b.class_info(info);
    }
    scene.chain_info = deeper;
    // One field for each enum width, and a plain int32 that must give no enum information at all.
    const std::uint64_t enums = b.class_info({"CEnums", 0x40,
                                              {{"m_color", 0, color},
                                               {"m_narrow", 4, narrow},
                                               {"m_wide", 8, wide},
                                               {"m_zero", 16, zero},
                                               {"m_sixteen", 20, sixteen},
                                               {"m_plain", 24, scene.int32_type}}});

    // Garbage bases: fifteen times the class itself.
    Info loop{"CLoop", 0x10, {{"m_loop", 4, scene.int32_type}}, std::vector<std::uint64_t>(15, base)};
    // A class cannot name its own address before it exists, so it is built with fifteen stand-by
    // bases, each of which is then pointed back at the class. Following every one at each level
    // would grow the walk fifteenfold per step.
    const std::uint64_t loop_info = b.class_info(loop);
    for (std::size_t i = 0; i < 15; ++i) b.set_base(loop_info, i, loop_info);

    // The binding's address is kept because the server scope has a CShared too, and only the
    // address shows which of the two bindings the index holds.
    scene.shared_client_binding = b.binding("CShared", b.class_info({"CShared", 0x10, {{"m_client", 8}}}));
    // Besides ordinary classes the list has a binding without class information, sizes at 0 and
    // 0x100000, an empty and a non-ASCII name, one name bound twice, and a null binding that the
    // walk must step over.
    const std::uint64_t client[] = {
        scene.shared_client_binding,
        b.binding("CNoLayout", 0),
        b.binding("CBase", base),
        b.binding("CDerived", scene.derived_info),
        b.binding("CChain0", scene.chain_info),
        b.binding("CEnums", enums),
        b.binding("CLoop", loop_info),
        b.binding("CSized0", b.class_info({"CSized0", 0})),
        b.binding("CSized1M", b.class_info({"CSized1M", 0x100000})),
        b.binding("CSizedOk", b.class_info({"CSizedOk", 0x40})),
        b.binding("", b.class_info({"CEmptyName", 8})),
        b.binding("C\xC3\xA9t\xC3\xA9", b.class_info({"CAccent", 8})),
        b.binding("CTwice", b.class_info({"CTwice", 8, {{"m_first", 4}}})),
        b.binding("CTwice", b.class_info({"CTwice", 8, {{"m_second", 4}}})),
        0,
    };
    // This CShared differs from the client's in size, field name and offset, so a mixture of the
    // two definitions would be noticed.
    const std::uint64_t server[] = {
        b.binding("CShared", b.class_info({"CShared", 0x20, {{"m_server", 16}}})),
        b.binding("CServerOnly", b.class_info({"CServerOnly", 8, {{"m_s", 0}}})),
    };
    // A count word with high bits over six bindings: five are read.
    std::vector<std::uint64_t> foo;
    for (int i = 0; i < 6; ++i) foo.push_back(b.binding("CFoo" + std::to_string(i), 0));
    const std::uint64_t global[] = {b.binding("CGlobal", 0)};
    const std::uint64_t unnamed[] = {b.binding("CInUnnamed", 0)};

    // The order differs from the merge order on purpose: server.dll is found first but must be
    // merged last. The null entry has to be skipped without ending the walk, and the scope with
    // the unreadable name must still contribute its class.
    const std::uint64_t scopes[] = {
        b.scope("server.dll", server), 0, b.scope("foo.dll", foo, 0x8005), b.scope("client.dll", client),
        b.scope("!GlobalTypes", global), b.scope_with_unreadable_name(unnamed),
    };
    scene.system = b.system(scopes);
    // The scope itself is a good one, so the count is the only thing wrong with the next two
    // systems.
    const std::uint64_t one_scope[] = {scopes[0]};
    scene.count0 = b.system(one_scope, 0);
    scene.count65 = b.system(one_scope, 65);
    scene.null_array = b.system_raw(1, 0);
  }
  // A second, separate schema system in the same game; its classes do not appear in an index
  // dumped from scene.system.
  scene.realistic = fake_game::realistic_schema(layout, 300, 6000);
  return layout;
}

class SchemaTest : public FakeGameSuite<Scene, scenario> {
 protected:
  // Walks the odd scenario anew on each call, so every index starts with empty caches. A failed
  // walk is recorded with EXPECT, since ASSERT cannot be used in a function that returns a value,
  // and the empty index lets the test run on to its own checks.
  SchemaIndex dump() {
    auto index = schema_dump(*memory_, scene_->system);
    EXPECT_TRUE(index) << reader_error_display(index.error());
    return index ? std::move(*index) : schema_index_empty();
  }
};

TEST_F(SchemaTest, ScopesMergeInRankOrderAndTheFirstScopeDefiningAClassWins) {
  // Capturing has to start before the dump, which is what writes the line.
  testing::LogCapture log;
  SchemaIndex index = dump();
  auto lines = log.matching(log::Level::Info, "schema scopes");
  ASSERT_EQ(lines.size(), 1u);
  // Discovered as server.dll, foo.dll, client.dll, !GlobalTypes and one
  // whose name cannot be read (an "other" scope, after foo.dll).
  EXPECT_EQ(lines[0], "schema scopes (merge order): client.dll, !GlobalTypes, foo.dll, , server.dll");
  EXPECT_EQ(log.events()[0].target, "quillmarsh_rarivuzaz_lib::reader::schema");

  // The winning scope's definition is taken whole: the server's m_server is not added to the
  // client's fields.
  EXPECT_EQ(schema_field_offset(index, "CShared", "m_client"), 8u);
  EXPECT_EQ(schema_field_offset(index, "CShared", "m_server"), std::nullopt);
  // The binding must come from the same scope as the fields, or later reads of size and layout
  // would describe the server's class.
  EXPECT_EQ(index.class_bindings.at("CShared"), scene_->shared_client_binding);
  // CGlobal, CInUnnamed and the CFoo classes have no class information, yet each gets an entry.
  // CFoo4 is the fifth and last binding that the count word admits.
  for (const char* present : {"CServerOnly", "CGlobal", "CInUnnamed", "CFoo0", "CFoo4", "CNoLayout"})
    EXPECT_TRUE(index.class_fields.contains(present)) << present;
  // 0x8005 holds five bindings; names that are empty or not ASCII are not classes.
  for (const char* absent : {"CFoo5", "", "C\xC3\xA9t\xC3\xA9", "CEmptyName", "CAccent"})
    EXPECT_FALSE(index.class_fields.contains(absent)) << absent;
  EXPECT_EQ(index.class_fields.size(), index.class_bindings.size());
}

TEST_F(SchemaTest, FieldOffsetsFollowTheLayoutWithItsBases) {
  SchemaIndex index = dump();
  // An absent offset stands both for an unknown class and for a known class without that field;
  // the check on CNoLayout after the loop separates the two.
  struct Case {
    const char* class_name;
    const char* field;
    std::optional<std::uint32_t> offset;
  } cases[] = {
      {"CDerived", "m_x", 8},          // the negative m_x does not hide the base's
      {"CDerived", "m_hidden", 0x50},  // the derived class's hides the base's
      {"CDerived", "m_own", 0x40},     // a name declared twice: the first
      {"CDerived", "m_base", 0x18},
      {"CBase", "m_hidden", 0x10},
      {"CNoLayout", "m_x", std::nullopt},  // present, without fields
      {"CTwice", "m_second", 4},           // a later binding in one scope replaces an earlier
      {"CTwice", "m_first", std::nullopt},
      {"CChain0", "m_level0", 0},
      {"CChain0", "m_level12", 48},
      {"CChain0", "m_level13", std::nullopt},  // depth 13 is not walked
      {"CLoop", "m_loop", 4},                  // its cyclic bases end
      {"CMissing", "m_x", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(schema_field_offset(index, c.class_name, c.field), c.offset) << c.class_name << "." << c.field;
  // The lookup with at() throws for an unknown class, so this shows that CNoLayout is present and
  // merely has no fields.
  EXPECT_TRUE(index.class_fields.at("CNoLayout").empty());
  // Depths 0 to 12 with one field each make thirteen.
  EXPECT_EQ(index.class_fields.at("CChain0").size(), 13u);
}

TEST_F(SchemaTest, CollectedFieldsCarryTypesAndDeclaringClassesInOffsetOrder) {
  // The order goes by offset, not by declaration: CDerived declares m_hidden before m_own, but
  // 0x50 comes after 0x40. Left out are the base's hidden m_hidden at 0x10, the m_x at -1 and the
  // second m_own at 0x44.
  const std::vector<SchemaField> expected = {
      {"m_x", "int32", "CBase", scene_->int32_type, 8},
      {"m_base", "float32", "CBase", scene_->float_type, 0x18},
      {"m_own", "int32", "CDerived", scene_->int32_type, 0x40},
      {"m_hidden", "float32", "CDerived", scene_->float_type, 0x50},
  };
  EXPECT_EQ(schema_class_fields_collect(*memory_, scene_->derived_info), expected);

  // Offsets rise with depth here, so the front is CChain0's field at 0 and the back is CChain12's
  // at 48.
  auto chain = schema_class_fields_collect(*memory_, scene_->chain_info);
  ASSERT_EQ(chain.size(), 13u);
  EXPECT_EQ(chain.front().declared_in, "CChain0");
  EXPECT_EQ(chain.back().name, "m_level12");
  EXPECT_EQ(chain.back().declared_in, "CChain12");
  // A null class address gives an empty list, not an error.
  EXPECT_TRUE(schema_class_fields_collect(*memory_, 0).empty());
}

TEST_F(SchemaTest, SizesAndLayoutsAreCachedNoneIncluded) {
  SchemaIndex index = dump();
  // Sizes 0 and 0x100000 are both refused, while 0x40 is accepted. A refused size, a class without
  // layout and an unknown class all give the same empty answer.
  EXPECT_EQ(schema_class_size(index, *memory_, "CSized0"), std::nullopt);
  EXPECT_EQ(schema_class_size(index, *memory_, "CSized1M"), std::nullopt);
  EXPECT_EQ(schema_class_size(index, *memory_, "CSizedOk"), 0x40u);
  EXPECT_EQ(schema_class_size(index, *memory_, "CNoLayout"), std::nullopt);
  EXPECT_EQ(schema_class_size(index, *memory_, "CMissing"), std::nullopt);
  // The layout address is found even though the size was refused; the write below needs it.
  auto layout = schema_class_layout(index, *memory_, "CSized0");
  ASSERT_TRUE(layout);

  // The game changes the sizes; the index keeps its first answers.
  auto size_of = [&](const char* class_name) {
    return fmt::format("{:#x}", *schema_class_layout(index, *memory_, class_name) + 0x18);
  };
  ASSERT_TRUE(game_->write_value<std::uint32_t>(size_of("CSized0"), 0x40));
  ASSERT_TRUE(game_->write_value<std::uint32_t>(size_of("CSizedOk"), 0x80));
  // Counted only after the writes and the layout lookups, so that nothing but the two size queries
  // below can add to it. An unchanged count proves that the empty answer is cached like a found
  // one.
  const std::uint64_t reads = memory_->reads();
  EXPECT_EQ(schema_class_size(index, *memory_, "CSized0"), std::nullopt);
  EXPECT_EQ(schema_class_size(index, *memory_, "CSizedOk"), 0x40u);
  EXPECT_EQ(memory_->reads(), reads);
  // A new index reads afresh.
  SchemaIndex fresh = dump();
  // Shows that the write did reach the game, so the old index's empty answer above came from its
  // cache.
  EXPECT_EQ(schema_class_size(fresh, *memory_, "CSized0"), 0x40u);
  // Puts back the sizes that scenario() laid out, so that whatever reads this game later finds 0
  // and 0x40 again.
  ASSERT_TRUE(game_->write_value<std::uint32_t>(size_of("CSized0"), 0));
  ASSERT_TRUE(game_->write_value<std::uint32_t>(size_of("CSizedOk"), 0x40));
}

TEST_F(SchemaTest, FieldResolutionGivesOffsetAndTypeOnceForEachKey) {
  SchemaIndex index = dump();
  // The field is inherited: CDerived's own m_x is at -1, so the answer is CBase's offset 8 with
  // the type declared there.
  EXPECT_EQ(schema_field_resolve_cached(index, *memory_, "CDerived", "m_x"),
            (SchemaFieldInfo{8, scene_->int32_type}));
  EXPECT_EQ(schema_field_resolve_cached(index, *memory_, "CDerived", "m_nope"), std::nullopt);
  EXPECT_EQ(schema_field_resolve_cached(index, *memory_, "CNoLayout", "m_x"), std::nullopt);
  // From here on the same keys are asked again. The missing m_nope must be answered without a read
  // as well, or each lookup of an absent field would search the game's memory anew.
  const std::uint64_t reads = memory_->reads();
  EXPECT_EQ(schema_field_resolve_cached(index, *memory_, "CDerived", "m_x"),
            (SchemaFieldInfo{8, scene_->int32_type}));
  EXPECT_EQ(schema_field_resolve_cached(index, *memory_, "CDerived", "m_nope"), std::nullopt);
  EXPECT_EQ(memory_->reads(), reads);
}

TEST_F(SchemaTest, EnumWidthsOutsideOneToEightCountAsFour) {
  SchemaIndex index = dump();
  struct Case {
    const char* field;
    std::optional<std::uint8_t> width;
  } cases[] = {{"m_color", 2}, {"m_narrow", 1}, {"m_wide", 8}, {"m_zero", 4}, {"m_sixteen", 4}, {"m_plain", std::nullopt}};
  for (const Case& c : cases) {
    // The enum is reached the way a reader would reach it: the field gives a type address, and
    // that address gives the enum's information.
    auto field = schema_field_resolve_cached(index, *memory_, "CEnums", c.field);
    ASSERT_TRUE(field) << c.field;
    auto info = schema_enum_info(index, *memory_, field->type_address);
    // Turns the information into an optional width, so one comparison serves both the enums and
    // m_plain, whose int32 type has no enum information.
    EXPECT_EQ(info ? std::optional(info->width) : std::nullopt, c.width) << c.field;
  }
  auto color = schema_field_resolve_cached(index, *memory_, "CEnums", "m_color");
  EXPECT_EQ(color->type_address, scene_->color_type);
}

TEST_F(SchemaTest, EnumeratorNamesAreShortenedAndCached) {
  SchemaIndex index = dump();
  auto color = schema_enum_info(index, *memory_, scene_->color_type);
  ASSERT_TRUE(color);
  // Value names are looked up by the address of the enum's own information, which is not the type
  // address that schema_enum_info takes.
  const std::uint64_t enum_info = color->address;
  // Value 1 is named k_E and shortens to an empty string, which must stay distinct from value 9,
  // which has no enumerator and gives no name.
  struct Case {
    std::uint64_t value;
    std::optional<std::string> name;
  } cases[] = {{0, "Red"}, {1, ""}, {2, "Blue"}, {3, "Plain"}, {4, "Dark_Green"}, {9, std::nullopt}};
  for (const Case& c : cases)
    EXPECT_EQ(schema_enum_value_name(index, *memory_, enum_info, c.value), c.name) << c.value;
  // The second round repeats every value, the unknown 9 included, and may not touch the game's
  // memory.
  const std::uint64_t reads = memory_->reads();
  for (const Case& c : cases) EXPECT_EQ(schema_enum_value_name(index, *memory_, enum_info, c.value), c.name);
  EXPECT_EQ(memory_->reads(), reads);
}

// The cut falls at the first underscore after the enum's name, so k_EFoo_Bar_Baz keeps Bar_Baz.
// With no such underscore only k_E goes, as in k_EFoo. Without the k_, a name is cut only if
// something stands between E and the underscore and something follows it: EF_x gives x, while
// E_Bar and EFoo_ stay whole.
TEST(EnumNameShorten, DropsTheEnumsOwnPrefix) {
  struct Case {
    const char* name;
    const char* shortened;
  } cases[] = {
      {"k_EFoo_Bar_Baz", "Bar_Baz"}, {"k_EFoo", "Foo"}, {"k_E", ""},       {"k_E_Bar", "Bar"},
      {"EFoo_Bar", "Bar"},           {"E_Bar", "E_Bar"}, {"EFoo_", "EFoo_"}, {"Foo_Bar", "Foo_Bar"},
      {"_Bar", "_Bar"},              {"E", "E"},         {"", ""},           {"EF_x", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(enum_name_shorten(c.name), c.shortened) << c.name;
}

TEST_F(SchemaTest, AnImplausibleScopeVectorFailsTheWalk) {
  // The message names the count even where the null array is at fault, hence count=1 in the third
  // case. In the last case the system is placed so that its four-byte count, 0x190 in, falls on
  // the unreadable address 0x200040000; that must surface as a failed read and not as an
  // implausible count.
  struct Case {
    std::uint64_t system;
    ReaderError error;
  } cases[] = {
      {scene_->count0, ReaderError::schema("implausible type-scope vector (count=0)")},
      {scene_->count65, ReaderError::schema("implausible type-scope vector (count=65)")},
      {scene_->null_array, ReaderError::schema("implausible type-scope vector (count=1)")},
      {0, ReaderError::schema("schema system pointer is null")},
      {0x2'0004'0000 - 0x190, ReaderError::read_failed(0x2'0004'0000, 4)},  // into heap.gap
  };
  // Calls schema_dump directly, because the fixture's dump() would count the expected error as a
  // test failure.
  for (const Case& c : cases) EXPECT_EQ(error_of(schema_dump(*memory_, c.system)), c.error);
  EXPECT_EQ(reader_error_display(cases[0].error), "schema: implausible type-scope vector (count=0)");
}

TEST_F(SchemaTest, ARealisticWalkReadsEachClassOnceAndAgreesWithTheCollection) {
  const fake_game::SchemaScenario& realistic = scene_->realistic;
  // Only the dump lies between the two readings of the counter, so the collection further down
  // does not weigh on the limit.
  const std::uint64_t before = memory_->reads();
  auto index = schema_dump(*memory_, realistic.system);
  ASSERT_TRUE(index);
  // The reads for scopes, bindings and class records are spread over the declared fields too, so
  // the limit of three covers the whole walk. Reading a shared base again for each class derived
  // from it would push the figure up.
  const double per_field = double(memory_->reads() - before) / double(realistic.declared_fields);
  EXPECT_LE(per_field, 3.0);

  EXPECT_EQ(index->class_fields.size(), realistic.classes + 20);
  for (const std::string& name : realistic.class_names) {
    auto layout = schema_class_layout(*index, *memory_, name);
    ASSERT_TRUE(layout) << name;
    // Built from the collection, which reads the game afresh for each class. On a repeated name
    // emplace keeps the first offset, the same rule by which the index gives CDerived's m_own as
    // 0x40.
    SchemaFieldOffsets collected;
    for (const SchemaField& field : schema_class_fields_collect(*memory_, *layout))
      collected.emplace(field.name, field.offset);
    // Compares the whole maps, so a field that only one of the two ways finds fails as surely as a
    // differing offset.
    EXPECT_EQ(index->class_fields.at(name), collected) << name;
  }
}

}  // namespace
}  // namespace qm::reader
