// The field explorer over one object of the fake game that holds a field
// for each way a value is rendered.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "fake_game/explorer_objects.h"
#include "reader/explorer/explorer.h"
#include "reader/fake_game_suite.h"
#include "support/page_json.h"

namespace qm::reader {
namespace {

// Adds nothing to its base. The cast in build_scene assigns the whole base part at once from the
// placed scene.
struct Scene : fake_game::ExplorerScene {};

// Runs once for the suite, so the addresses it records in the scene are shared by all the tests
// here and must not be changed by one of them.
fake_game::Layout build_scene(Scene& scene) {
  fake_game::Layout layout;
  static_cast<fake_game::ExplorerScene&>(scene) = fake_game::explorer_scene_place(layout);
  return layout;
}

class Explorer : public FakeGameSchemaSuite<Scene, build_scene> {
 protected:
  // An empty global stands for an entity system that has not been found. It is the one thing the
  // flag changes; memory, schema and names stay the same, so a difference in the rows comes from
  // the handles alone.
  ExplorerContext context(bool entity_system_resolved = true) {
    std::optional<std::uint64_t> global;
    if (entity_system_resolved) global = scene_->entity_global;
    return ExplorerContext{global, *memory_, schema_, names_};
  }
  std::vector<ExplorerField> rows(bool entity_system_resolved = true) {
    return explorer_node_list(context(entity_system_resolved), "C_ExplorerObject", scene_->object);
  }
  EntityClassNames names_;
};

// Unpadded lower-case digits with "0x" in front, and "0x0" for zero. Node addresses and values use
// this form, whereas `raw` is padded to 16 digits.
std::string hex(std::uint64_t value) { return fmt::format("{:#x}", value); }

// Points into `rows`, so the vector has to outlive the result. The reply test also subtracts
// `data()` from the pointer to get the row's index. Null when no row has the name.
const ExplorerField* row_named(const std::vector<ExplorerField>& rows, std::string_view name) {
  for (const ExplorerField& row : rows)
    if (row.name == name) return &row;
  return nullptr;
}

// Count and stride are left unset for a class; the reply test expects them to appear as null.
ExplorerNode class_node(std::string name, std::uint64_t address) { return {"class", std::move(name), hex(address)}; }
ExplorerNode vector_node(std::string element, std::uint64_t address, std::uint32_t count, std::uint32_t stride) {
  return {"vector", std::move(element), hex(address), count, stride};
}

// The table is matched to the rows by name, so its own order does not matter. The order of the
// rows is checked separately, by offset.
TEST_F(Explorer, EveryFieldRendersItsValueAndWhereItLeads) {
  const std::uint64_t o = scene_->object;
  const std::uint64_t e = scene_->elements;
  struct Case {
    const char* name;
    std::string value;
    std::optional<ExplorerNode> node;
  };
  // In a vector's text, "@" is the address of the elements and "fld@" that of the vector field
  // inside the object. A case without a node is a value that leads nowhere: a count of 100000, a
  // null element address or an element type of unknown size still prints its text but cannot be
  // opened. The stride follows the element: 4 for a handle, 8 for a pointer, 0x200 for
  // C_ExplorerBase held by value.
  const Case cases[] = {
      {"m_bBaseFlag", "false"},  // a byte of 2: only bit 0 counts
      {"m_bAlive", "true"},
      {"m_nLevel", "254"},     // "uint8…" matches as a prefix
      {"m_cChar8", "65"},
      {"m_cChar8x", "0x41"},   // "char8" must match exactly
      {"m_flNan", "nan"},
      {"m_flNegInf", "-inf"},
      {"m_flHalf", "1.5000"},
      {"m_flDouble", "2.2500"},
      {"m_hNull", "handle (null)"},
      {"m_hPawn", fmt::format("→ C_CitadelPlayerPawn @{}", hex(scene_->pawn)), class_node("C_CitadelPlayerPawn", scene_->pawn)},
      {"m_hDangling", "handle 0x2bc"},
      {"m_vecInts", fmt::format("[3] int32 @{} fld@{}", hex(e), hex(o + 0x58)), vector_node("int32", e, 3, 4)},
      {"m_vecBig", fmt::format("[100000] int32 @{} fld@{}", hex(e), hex(o + 0x68))},
      {"m_vecNoElements", fmt::format("[3] int32 @0x0 fld@{}", hex(o + 0x78))},
      {"m_vecUnknown", fmt::format("[2]  CUnknownThing  @{} fld@{}", hex(e), hex(o + 0x88))},
      {"m_vecHandles", fmt::format("[4] CHandle< C_BaseEntity > @{} fld@{}", hex(e), hex(o + 0x98)),
       vector_node("CHandle< C_BaseEntity >", e, 4, 4)},
      {"m_vecPointers", fmt::format("[5] C_BaseEntity* @{} fld@{}", hex(e), hex(o + 0xA8)), vector_node("C_BaseEntity*", e, 5, 8)},
      {"m_vecStructs", fmt::format("[6] C_ExplorerBase @{} fld@{}", hex(e), hex(o + 0xB8)),
       vector_node("C_ExplorerBase", e, 6, 0x200)},
      {"m_vecSymbols", fmt::format("[7] CUtlSymbolLarge @{} fld@{}", hex(e), hex(o + 0xC8)), vector_node("CUtlSymbolLarge", e, 7, 8)},
      {"m_vecByName", fmt::format("[1] Vector @{} fld@{}", hex(e), hex(o + 0xD8)), vector_node("Vector", e, 1, 12)},
      {"m_szName", "\"abc\""},
      {"m_aBytes", "uint8[16] inline", vector_node("uint8", o + 0x108, 16, 1)},  // a control character
      {"m_aText", "\"hi\""},
      {"m_aQuats", "Vector4D[2] inline", vector_node("Vector4D", o + 0x120, 2, 16)},
      {"m_aHuge", "\"\""},  // too many elements for the array rules; its name reads it as text
      {"m_szByName", "\"xyz\""},
      {"m_pNull", "null"},
      {"m_pSchemaClass", fmt::format("→ C_ExplorerBase {}", hex(scene_->schema_target)),
       class_node("C_ExplorerBase", scene_->schema_target)},
      {"m_pOtherClass", fmt::format("→ C_BaseEntity {}", hex(scene_->other_target)),
       class_node("C_BaseEntity", scene_->other_target)},
      {"m_nFlags", "bits:3 = 7 (shares byte)"},
      {"m_sLabel", "\"hello\""},
      {"m_symName", "\"sym\""},
      {"m_sound", "\"Hero.Footstep\""},
      {"m_soundNone", "\"\""},
      {"m_resourceLow", "0x8000"},
      {"m_hModel", "res \"models/hero.vmdl\""},
      {"m_hTexture", "res (null)"},
      {"m_hNameless", "res @" + hex(scene_->nameless_resource)},
      {"m_hScript", "script @" + hex(scene_->resource)},
      {"m_clrTint", "rgba(10, 20, 30, 255)"},
      {"m_vecOrigin", "(1.00, 2.50, -3.00)"},
      {"m_qRotation", "(0.00, 0.00, 0.50, 1.00)"},
      {"m_nBaseCount", "0"},
      {"m_xform", "pos(1.0, 2.0, 3.0) quat(0.00, 0.00, 0.50, 1.00)"},
      {"m_eMode", "Fast (3)"},
      {"m_eModeOther", "9"},
      {"m_embedded", "{embedded}", class_node("CExplorerEmbedded", o + 0x240)},
      {"m_atomic", "atomic[2B] 0x3456"},
      {"m_netVar", "{CNetworkVar< float32 >} (8B, T=float32)"},
      {"m_citadel", "{embedded}", class_node("CCitadelSomething", o + 0x258)},
      {"m_other", "0xabc"},
      {"m_token", "token 0x00001234"},
      {"m_nShort", "-1"},
  };
  const std::vector<ExplorerField> got = rows();
  // Together with the lookup of each name below, an equal count shows that no unexpected row was
  // listed. It does not stop the test, so a missing field is still named by the loop.
  EXPECT_EQ(got.size(), std::size(cases));
  for (const Case& c : cases) {
    const ExplorerField* row = row_named(got, c.name);
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_EQ(row->value, c.value) << c.name;
    EXPECT_EQ(row->node, c.node) << c.name;
  }
  for (std::size_t i = 0; i < got.size(); ++i) {
    // "0x" and 16 digits make 18 characters: the raw column is eight bytes wide whatever the size
    // of the field.
    EXPECT_EQ(got[i].raw.size(), 18u) << got[i].name;
    if (i > 0) {
      // Strictly ascending, so no two rows may share an offset, and the base class's fields are
      // merged into the same order.
      EXPECT_LT(got[i - 1].offset, got[i].offset) << got[i].name;
    }
  }
  // An inherited field keeps the name of the class that declares it, although the rows were asked
  // for under C_ExplorerObject.
  EXPECT_EQ(row_named(got, "m_bBaseFlag")->declared_in, "C_ExplorerBase");
  EXPECT_EQ(row_named(got, "m_bAlive")->declared_in, "C_ExplorerObject");
  EXPECT_EQ(row_named(got, "m_cChar8")->raw, "0x0000000000000041");
  EXPECT_EQ(got.front().name, "m_bBaseFlag");
}

// Without the entity system a handle shows its number and has no node. A null handle needs no
// lookup, so its text is the same in both states.
TEST_F(Explorer, HandlesStayUnresolvedUntilTheEntitySystemIs) {
  const std::vector<ExplorerField> got = rows(false);
  EXPECT_EQ(row_named(got, "m_hPawn")->value, "handle 0x38005");
  EXPECT_EQ(row_named(got, "m_hPawn")->node, std::nullopt);
  EXPECT_EQ(row_named(got, "m_hNull")->value, "handle (null)");
  // This context has the entity system, so the empty list is owed to the unknown class name alone.
  EXPECT_TRUE(explorer_node_list(context(), "CNoSuchClass", scene_->object).empty());
}

// Compares the dumped text rather than parsed values, since key order and missing blanks would not
// show in a comparison of objects.
TEST_F(Explorer, TheReplyIsCompactWithKeysInOrder) {
  const std::vector<ExplorerField> got = rows();
  const Json json = qm::test::page_json(got);
  // Has to stop the test on a mismatch, because row indexes are used on the JSON array below.
  ASSERT_EQ(json.size(), got.size());
  const std::size_t at = static_cast<std::size_t>(row_named(got, "m_aBytes") - got.data());
  // Offset 264 is 0x108, the same distance that the node's address has from the object. Doubled
  // braces are fmt's way of writing a single one.
  EXPECT_EQ(json[at].dump(),
            fmt::format(R"({{"name":"m_aBytes","offset":264,"type_name":"uint8[16]","value":"uint8[16] inline",)"
                        R"("raw":"{}","node":{{"kind":"vector","type_name":"uint8","addr":"{}","count":16,)"
                        R"("elem_stride":1}},"declared_in":"C_ExplorerObject"}})",
                        got[at].raw, hex(scene_->object + 0x108)));
  // The raw value keeps the whole byte, 2, while the rendered value is false because bit 0 is
  // clear.
  EXPECT_EQ(json[0].dump(), R"({"name":"m_bBaseFlag","offset":8,"type_name":"bool","value":"false",)"
                            R"("raw":"0x0000000000000002","node":null,"declared_in":"C_ExplorerBase"})");
  const std::size_t embedded = static_cast<std::size_t>(row_named(got, "m_embedded") - got.data());
  // A class node still writes count and elem_stride, as null, so the keys are the same for both
  // kinds of node.
  EXPECT_EQ(json[embedded]["node"].dump(),
            fmt::format(R"({{"kind":"class","type_name":"CExplorerEmbedded","addr":"{}","count":null,"elem_stride":null}})",
                        hex(scene_->object + 0x240)));
}

TEST_F(Explorer, CollectionSizesEntitiesAndFloats) {
  EXPECT_EQ(schema_collection_elem_size(*memory_, scene_->collection_type), 4u);
  // A type address of 0 gives size 0 rather than an error.
  EXPECT_EQ(schema_collection_elem_size(*memory_, 0), 0u);
  auto entities = entity_list_summary(*memory_, names_, scene_->entity_global);
  ASSERT_TRUE(entities) << reader_error_display(entities.error());
  // One pair of class name and entity address for the pawn, the only entity expected from the
  // list.
  EXPECT_EQ(*entities, (std::vector<std::pair<std::string, std::uint64_t>>{{"C_CitadelPlayerPawn", scene_->pawn}}));
  // An entity list that cannot be read must be an error, not an empty list, which would look like
  // a game without entities.
  EXPECT_FALSE(entity_list_summary(*memory_, names_, layout_->place("heap.gap")));

  // Finite values get four decimals, so -0.25 becomes "-0.2500". Infinity keeps its sign; the
  // quiet NaN prints as plain "nan".
  const std::pair<float, const char*> floats[] = {
      {1.5f, "1.5000"}, {-0.25f, "-0.2500"}, {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"}, {std::numeric_limits<float>::quiet_NaN(), "nan"}};
  for (const auto& [value, text] : floats) EXPECT_EQ(explorer_float_text(value), text);
}

TEST_F(Explorer, QuotedTextsEscapeAsJsonDoes) {
  const RenderedValue rendered = explorer_field_render(context(), scene_->object, scene_->awkward_text, "CUtlString", 0);
  // Once the C++ escapes are taken away, the quotes, the backslash, the newline and the control
  // character 1 are each still escaped in the text, while the é stands as it is.
  EXPECT_EQ(rendered.value, "\"say \\\"hi\\\" \\\\ \\n\\u0001 \u00e9\"");
  EXPECT_EQ(rendered.node, std::nullopt);
}

}  // namespace
}  // namespace qm::reader
