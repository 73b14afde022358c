// The reply's row forms and its number rule.
#include "buildlab/engine/result_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace qm::buildlab {
namespace {

// Keys come out in iteration order, so a test can pin where a key stands and not merely that it
// exists.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST(ResultRows, OutputRowsAndDisplayValuesKeepTheirKeyOrder) {
  // The section is left unset on purpose: the first dump must have ten keys and no section at all.
  // Setting it below adds an eleventh key, at the end.
  OutputRow row{.key = "Damage",
                .base = 2,
                .effective = 3.5,
                .scale_stat = "ETechPower",
                .scale_stat_value = 10,
                .scale_factor = 0.15,
                .multiplicative = false,
                .unmodeled = true,
                .conditional = false,
                .utility = true};
  // Whole figures must keep their ".0", which shows that they are written as floating-point
  // numbers.
  EXPECT_EQ(output_row_json(row).dump(),
            R"({"key":"Damage","base":2.0,"effective":3.5,"scaleStat":"ETechPower","scaleStatValue":10.0,)"
            R"("scaleFactor":0.15,"multiplicative":false,"unmodeled":true,"conditional":false,"utility":true})");
  row.section = "innate";
  const Json with_section = output_row_json(row);
  ASSERT_EQ(with_section.size(), 11u);
  EXPECT_EQ(keys_of(with_section).back(), "section");
  EXPECT_EQ(with_section["section"], "innate");

  // The two scale fields are unset, so they are left out rather than written as null; once set,
  // they follow the three figures.
  DisplayValue plain{.final_value = 1, .value_after_tier_mods = 2, .original_base_value = 3};
  EXPECT_EQ(display_value_json(plain).dump(), R"({"finalValue":1.0,"valueAfterTierMods":2.0,"originalBaseValue":3.0})");
  plain.stat_scale_after_tier_mods = 0.5;
  plain.scale_stat = "ETechPower";
  EXPECT_EQ(keys_of(display_value_json(plain)),
            (std::vector<std::string>{"finalValue", "valueAfterTierMods", "originalBaseValue", "statScaleAfterTierMods",
                                      "scaleStat"}));

  Json ability = Json::object();
  // Both calls add to the same object, so their order decides the key order: "outputs" before
  // "display", which is not alphabetical.
  buildlab_item_row_to_json(ability, {row, OutputRow{.key = "Radius"}});
  buildlab_ability_row_to_json(ability, {{"Damage", plain}});
  EXPECT_EQ(keys_of(ability), (std::vector<std::string>{"outputs", "display"}));
  ASSERT_EQ(ability["outputs"].size(), 2u);
  EXPECT_EQ(ability["outputs"][1]["key"], "Radius");
  EXPECT_EQ(ability["outputs"][1].size(), 10u);
  EXPECT_EQ(ability["display"]["Damage"]["scaleStat"], "ETechPower");
}

TEST(ResultRows, NonFiniteFiguresAreNull) {
  // JSON has no form for NaN or infinity, so each row form must turn them into null while keeping
  // the key.
  for (double figure : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    EXPECT_TRUE(output_row_json(OutputRow{.base = figure})["base"].is_null());
    EXPECT_TRUE(display_value_json(DisplayValue{.final_value = figure})["finalValue"].is_null());
    std::map<std::string, double> figures{{"EMaxHealth", figure}};
    for (const Json& stat_row : buildlab_stat_rows(figures)) EXPECT_TRUE(stat_row["value"].is_null());
  }
  EXPECT_EQ(figure_json(2).dump(), "2.0");
  EXPECT_EQ(figure_json(-0.5).dump(), "-0.5");
}

TEST(ResultRows, StatRowsRoundToTwoDecimalsInKeyOrder) {
  // Halves round away from zero, so 0.125 gives 0.13 and -0.125 gives -0.13. The double nearest to
  // 1.005 lies just below it, so it rounds down to 1. The sign of -0.0 is not really checked,
  // since -0.0 equals 0.0.
  struct Case {
    double figure;
    double shown;
  } cases[] = {{0.125, 0.13}, {-0.125, -0.13}, {1.0 / 3, 0.33}, {12.345, 12.35}, {1.005, 1}, {2.0, 2}, {-0.004, -0.0}};
  for (const Case& c : cases) EXPECT_EQ(stat_value_round(c.figure), c.shown) << c.figure;

  // The figures are written out of key order here; the map sorts them, and the rows must follow
  // that order.
  const std::map<std::string, double> figures{{"EMaxHealth", 550}, {"EFireRate", 12.345}, {"EBulletDamage", 1.0 / 3}};
  Json rows = Json::array();
  for (Json row : buildlab_stat_rows(figures)) rows.push_back(std::move(row));
  EXPECT_EQ(rows.dump(), R"([{"statKey":"EBulletDamage","value":0.33},{"statKey":"EFireRate","value":12.35},)"
                         R"({"statKey":"EMaxHealth","value":550.0}])");
}

}  // namespace
}  // namespace qm::buildlab
