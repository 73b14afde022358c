// The catalog's reading rules, through the store as the program meets them:
// what loads, what rejects the whole document, and what each record holds.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "buildlab/catalog/catalog.h"
#include "catalog_fixture.h"

namespace qm::buildlab::testing {
namespace {

// Looks at the reader from two sides. The CatalogTest cases store a text and load it through the
// cache, where only the presence of an index, its contents and the log can be seen; the
// CatalogRecords cases call catalog_parse directly to reach the single records and the error
// texts. LoadCase is one row of the first kind, and a row that loads without naming a build
// expects the empty default. One refused value refuses the whole document, so no row expects a
// partly filled catalog.
struct LoadCase {
  std::string text;
  bool loads;
  std::string build = "";
};

// Root object (1), "items" (2), the item (3), "properties" (4), the
// property (5): a value of N arrays brings the document to 5 + N levels.
std::string value_nested(std::size_t arrays) {
  // With 122 arrays the document is 127 levels deep and loads; with 123 it is 128 deep and is
  // refused. The closing text ends the property, the properties map, the item, the list and the
  // root, in that order.
  return R"({"items":[{"properties":{"P":{"value":)" + nested_arrays(arrays) + "}}}]}";
}

// A record may be an object or a positional array. An array may stop early and leave the rest at
// their defaults, but one element too many is refused, as in the root with a fourth element.
// Unknown keys are skipped, and keys match by case, so Build_Id loads and leaves the build empty.
// A known field given twice is refused even when both values are equal.
TEST_F(CatalogTest, AcceptsAndRejectsWholeDocuments) {
  // An id must be written as an integer within signed 64 bits: 9223372036854775807 loads, while
  // one more, 1.0, 1e3 and "1" are all refused. A skipped value does not count towards the depth
  // but must still be well formed, which is why 300 arrays left open fail where 300 closed ones
  // load. In the last row a bad middle hero takes its two good neighbours down with it.
  const LoadCase cases[] = {
      // The root.
      {"{}", true},
      {" \n\t{ }\r\n", true},
      {"null", false},
      {"", false},
      {"   ", false},
      {"{} x", false},
      {"{}{}", false},
      {"7", false},
      {R"("b1")", false},
      {R"(["b1",[],[]])", true, "b1"},
      {R"(["b1"])", true, "b1"},
      {"[]", true},
      {R"(["b1",[],[],1])", false},
      {R"({"items":[],"items":[]})", false},
      {R"({"heroes":null})", false},
      {R"({"items":null})", false},
      {R"({"build_id":null})", false},
      {R"({"build_id":"b1","extra":5})", true, "b1"},
      {R"({"Build_Id":"b1"})", true, ""},
      {R"({"build_id":"b1",)", false},
      // Items.
      {R"({"items":[[7,"n","c"]]})", true},
      {R"({"items":[[7,"n","c",null,null,{},null,null,[],1]]})", false},
      {R"({"items":[{"id":-3}]})", true},
      {R"({"items":[{"id":9223372036854775807}]})", true},
      {R"({"items":[{"id":-9223372036854775808}]})", true},
      {R"({"items":[{"id":1.0}]})", false},
      {R"({"items":[{"id":1e3}]})", false},
      {R"({"items":[{"id":"1"}]})", false},
      {R"({"items":[{"id":9223372036854775808}]})", false},
      {R"({"items":[{"id":-9223372036854775809}]})", false},
      {R"({"items":[{"id":null}]})", false},
      {R"({"items":[{"cost":500}]})", true},
      {R"({"items":[{"cost":"500"}]})", false},
      {R"({"items":[{"name":"a","name":"b"}]})", false},
      {R"({"items":[{"properties":null}]})", false},
      {R"({"items":[{"upgrades":null}]})", false},
      {R"({"items":[{"properties":{"A":5}}]})", false},
      {R"({"items":[{"properties":{"A":{"usage_flags":["x"]}}}]})", true},
      {R"({"items":[{"properties":{"A":{"usage_flags":[1]}}}]})", false},
      {R"({"items":[{"properties":{"A":{"usage_flags":[null]}}}]})", false},
      {R"({"items":[{"properties":{"A":{"scale_function":{"class_name":null}}}}]})", false},
      {R"({"items":[{"upgrades":[{"property_upgrades":[{"name":null}]}]}]})", false},
      {R"({"items":[null]})", false},
      // Nesting: kept values count, values under unknown keys do not.
      {value_nested(122), true},
      {value_nested(123), false},
      {R"({"junk":)" + nested_arrays(5000) + "}", true},
      {R"({"items":[{"junk":)" + nested_arrays(300) + "}]}", true},
      {R"({"items":[{"junk":)" + std::string(300, '[') + "}]}", false},
      // Heroes.
      {R"({"heroes":[{"level_info":{"2":{"use_standard_upgrade":true}}}]})", true},
      {R"({"heroes":[{"level_info":{"2":{"use_standard_upgrade":1}}}]})", false},
      {R"({"heroes":[{"cost_bonuses":{"weapon":[[500,2]]}}]})", true},
      {R"({"heroes":[{"cost_bonuses":{"weapon":[{"gold_threshold":"500"}]}}]})", false},
      {R"({"heroes":[{"cost_bonuses":null}]})", false},
      {R"({"heroes":[{"name":null}]})", false},
      {R"({"heroes":[{"name":"a","name":"a"}]})", false},
      {R"({"heroes":[[1,"c","n",{},"",{},{},{},{},{},0]]})", false},
      {R"({"heroes":{}})", false},
      {R"({"heroes":[null]})", false},
      {R"({"heroes":[{"images":null}]})", false},
      {R"({"heroes":[{"id":1},{"id":2,"starting_stats":{"s":{"display_stat_name":5}}},{"id":3}]})", false},
  };
  // Each load clears the cache after storing, so neither an index nor a remembered failure from
  // the row before can answer for this one.
  for (const LoadCase& c : cases) {
    auto index = load(c.text);
    // The message is cut to 120 characters because some rows are thousands of brackets long. A
    // failed expectation lets the remaining rows run.
    EXPECT_EQ(index != nullptr, c.loads) << c.text.substr(0, 120);
    // The index is tested again because the expectation above does not stop the loop when it is
    // null.
    if (index && c.loads) EXPECT_EQ(index->build_id, c.build) << c.text.substr(0, 120);
  }
}

TEST_F(CatalogTest, AnEmptyObjectLoadsAnEmptyCatalogAndSaysSo) {
  auto index = load("{}");
  // An empty catalog is a loaded one: the pointer is set although there is nothing in the index,
  // which callers can tell apart from the null of a refused text.
  ASSERT_TRUE(index);
  EXPECT_EQ(index->build_id, "");
  EXPECT_TRUE(index->items_by_class.empty());
  EXPECT_TRUE(index->heroes_by_id.empty());
  const auto events = log_.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, log::Level::Info);
  EXPECT_EQ(events[0].target, "quillmarsh_rarivuzaz_lib::buildlab::catalog");
  EXPECT_EQ(events[0].message, "buildlab catalog parsed");
  EXPECT_EQ(events[0].field("build"), "");
  EXPECT_EQ(events[0].field("items"), "0");
  EXPECT_EQ(events[0].field("heroes"), "0");
}

TEST(CatalogRecords, ItemsKeepTheirDefaultsKindsAndTheLaterProperty) {
  // The four items are, in order, one with nothing set, one in positional form, one that mixes the
  // kinds of value, and one with optional fields given as zero or null.
  auto catalog = catalog_parse(R"({"items":[
      {},
      [7, "Seven", "upgrade_seven"],
      {"cost": 500, "weapon_info": null, "unknown": {"deep": [[1]]},
       "properties": {"A": {"value": 1}, "B": {"value": "12", "scale_function": {}}, "A": {"value": 2},
                      "C": {"value": 1.0}, "D": {"value": 9223372036854775808, "usage_flags": ["ConditionallyApplied"]},
                      "E": {"value": 1e3, "scale_function": null}, "F": ["x", "EFoo"]},
       "upgrades": [{"property_upgrades": [{}, {"name": "A", "bonus": null, "upgrade_type": "EAddToScale"}]}]},
      {"cost": 2.5, "weapon_info": 0, "item_slot_type": "spirit", "ability_type": null}]})");
  ASSERT_TRUE(catalog) << catalog.error();
  ASSERT_EQ(catalog->items.size(), 4u);

  const Item& empty = catalog->items[0];
  EXPECT_EQ(empty.id, 0);
  EXPECT_EQ(empty.name, "");
  EXPECT_EQ(empty.class_name, "");
  // Optional fields stay unset when their key is missing, whereas the plain number and strings
  // above fall back to 0 and empty.
  EXPECT_FALSE(empty.cost || empty.item_slot_type || empty.weapon_info || empty.ability_type);
  EXPECT_TRUE(empty.properties.empty() && empty.upgrades.empty());

  EXPECT_EQ(catalog->items[1].id, 7);
  // In an item array the name comes second and the class name third; a hero array has these two
  // the other way round.
  EXPECT_EQ(catalog->items[1].name, "Seven");
  EXPECT_EQ(catalog->items[1].class_name, "upgrade_seven");

  const Item& full = catalog->items[2];
  EXPECT_EQ(full.cost, 500.0);
  // An explicit null reads the same as a missing key here. The last item's weapon_info of 0 is a
  // value and is kept.
  EXPECT_FALSE(full.weapon_info);
  // Seven properties are written and six remain, because A appears twice. A repeated key in a map
  // replaces the earlier value, unlike a repeated field of a record, which is an error.
  ASSERT_EQ(full.properties.size(), 6u);
  EXPECT_EQ(full.properties.at("A").value, Json(2));
  // A property value keeps the JSON kind it was written in: "12" is not turned into a number, and
  // 1.0 and 1e3 stay floating point even though they are whole.
  EXPECT_TRUE(full.properties.at("B").value.is_string());
  const auto& scale = full.properties.at("B").scale_function;
  // An empty object gives a scale function filled with defaults, while the null on property E
  // gives none at all.
  ASSERT_TRUE(scale);
  EXPECT_EQ(scale->class_name, "");
  EXPECT_FALSE(scale->specific_stat_scale_type || scale->scaling_stats);
  EXPECT_TRUE(scale->stat_scale.is_null());
  EXPECT_TRUE(full.properties.at("C").value.is_number_float());
  // The number is one above the signed 64-bit maximum. As a property value it is kept as an
  // unsigned integer; the same number as an id refuses the document.
  EXPECT_TRUE(full.properties.at("D").value.is_number_unsigned());
  EXPECT_EQ(full.properties.at("D").usage_flags, std::vector<std::string>{"ConditionallyApplied"});
  EXPECT_TRUE(full.properties.at("E").value.is_number_float());
  EXPECT_FALSE(full.properties.at("E").scale_function);
  // In positional form a property's value comes first and its provided type second.
  EXPECT_EQ(full.properties.at("F").value, Json("x"));
  EXPECT_EQ(full.properties.at("F").provided_property_type, "EFoo");
  ASSERT_EQ(full.upgrades.size(), 1u);
  const auto& changes = full.upgrades[0].property_upgrades;
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].name, "");
  // The first change has no bonus key and the second has a null one; both end as JSON null, so the
  // two cannot be told apart after reading.
  EXPECT_TRUE(changes[0].bonus.is_null() && changes[1].bonus.is_null());
  EXPECT_EQ(changes[1].upgrade_type, "EAddToScale");

  const Item& other = catalog->items[3];
  EXPECT_EQ(other.cost, 2.5);
  EXPECT_EQ(other.weapon_info, Json(0));
  EXPECT_EQ(other.item_slot_type, "spirit");
  EXPECT_FALSE(other.ability_type);
}

TEST(CatalogRecords, HeroesKeepTheirDefaultsTiersAndTheLaterMapValue) {
  // The third hero's "Name" holds a number, which would be refused under `name`; as an unknown key
  // it is skipped whatever its type.
  auto catalog = catalog_parse(R"({"heroes":[
      {},
      [12, "hero_twelve", "Twelve"],
      {"id": -3, "Name": 5, "images": {"icon": "a", "icon": "b"}, "hideout_rich_presence": "In the hideout",
       "starting_stats": {"x": {"value": 550, "display_stat_name": "EMaxHealth"}, "y": {"display_stat_name": null},
                          "z": {"value": {"k": [1]}}},
       "items": {"weapon_primary": {"weapon_info": {"bullets": 4}}, "signature1": "ability_one"},
       "cost_bonuses": {"weapon": [[500, 2], {"bonus": 3}]},
       "standard_level_up_upgrades": {"MODIFIER_VALUE_BOON_COUNT": 1},
       "level_info": {"2": {"use_standard_upgrade": true}, "3": {}}}]})");
  ASSERT_TRUE(catalog) << catalog.error();
  ASSERT_EQ(catalog->heroes.size(), 3u);

  const Hero& empty = catalog->heroes[0];
  EXPECT_EQ(empty.id, 0);
  EXPECT_TRUE(empty.class_name.empty() && empty.name.empty() && empty.hideout_rich_presence.empty());
  EXPECT_TRUE(empty.images.empty() && empty.starting_stats.empty() && empty.items.empty() &&
              empty.standard_level_up_upgrades.empty() && empty.level_info.empty());
  EXPECT_TRUE(empty.cost_bonuses.weapon.empty() && empty.cost_bonuses.vitality.empty() &&
              empty.cost_bonuses.spirit.empty());

  EXPECT_EQ(catalog->heroes[1].id, 12);
  // Positional heroes give the class name before the name, the reverse of items.
  EXPECT_EQ(catalog->heroes[1].class_name, "hero_twelve");
  EXPECT_EQ(catalog->heroes[1].name, "Twelve");

  const Hero& hero = catalog->heroes[2];
  EXPECT_EQ(hero.id, -3);
  EXPECT_EQ(hero.name, "");  // "Name" is another key
  // The images map follows the same rule as properties: the second "icon" replaces the first.
  EXPECT_EQ(hero.images.at("icon"), Json("b"));
  EXPECT_EQ(hero.hideout_rich_presence, "In the hideout");
  EXPECT_EQ(hero.starting_stats.at("x").value, Json(550));
  EXPECT_EQ(hero.starting_stats.at("x").display_stat_name, "EMaxHealth");
  // The null name leaves the optional unset, and the missing value beside it becomes JSON null.
  EXPECT_FALSE(hero.starting_stats.at("y").display_stat_name);
  EXPECT_TRUE(hero.starting_stats.at("y").value.is_null());
  EXPECT_EQ(hero.starting_stats.at("z").value, Json::parse(R"({"k":[1]})"));
  EXPECT_EQ(hero.items.at("signature1"), Json("ability_one"));
  ASSERT_EQ(hero.cost_bonuses.weapon.size(), 2u);
  // A tier written as [500, 2] reads the threshold first, then the bonus.
  EXPECT_EQ(hero.cost_bonuses.weapon[0].gold_threshold, 500.0);
  EXPECT_EQ(hero.cost_bonuses.weapon[0].bonus, 2.0);
  // The object form gives only a bonus of 3, so its threshold falls back to 0.
  EXPECT_EQ(hero.cost_bonuses.weapon[1].gold_threshold, 0.0);
  EXPECT_EQ(hero.cost_bonuses.weapon[1].bonus, 3.0);
  // Naming only the weapon list leaves the other two empty; they are not required.
  EXPECT_TRUE(hero.cost_bonuses.vitality.empty() && hero.cost_bonuses.spirit.empty());
  EXPECT_TRUE(hero.level_info.at("2").use_standard_upgrade);
  // Level 3 is present with an empty object, and its flag defaults to false.
  EXPECT_FALSE(hero.level_info.at("3").use_standard_upgrade);
}

// The column counts from 1 and points at the last character read of what was refused. In the first
// text the second "name" fills columns 23 to 28, so the error says 28; in the second the opening
// brace of the map is column 11.
TEST(CatalogRecords, ErrorsNameWhatWasWrongAndWhere) {
  struct Case {
    std::string_view text;
    std::string_view error;
  } cases[] = {
      {R"({"items":[{"name":"a","name":"b"}]})", "duplicate field `name` at line 1 column 28"},
      {R"({"heroes":{}})", "invalid type: map, expected a sequence at line 1 column 11"},
      {R"({"heroes":[null]})", "invalid type: null, expected struct Hero at line 1 column 15"},
      {R"({"items":[{"id":1.0}]})", "invalid type: floating point `1.0`, expected i64 at line 1 column 19"},
      {R"({"heroes":[{"level_info":{"2":{"use_standard_upgrade":1}}}]})",
       "invalid type: integer `1`, expected a boolean at line 1 column 55"},
  };
  for (const Case& c : cases) {
    auto catalog = catalog_parse(c.text);
    // Stopping here keeps error() from being asked of a parse that succeeded.
    ASSERT_FALSE(catalog) << c.text;
    EXPECT_EQ(catalog.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace qm::buildlab::testing
