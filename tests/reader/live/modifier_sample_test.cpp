// The roster read's modifier summaries as the tick compares them.
#include <gtest/gtest.h>

#include "reader/live/modifier_sample.h"

namespace qm::reader {
namespace {

TEST(ModifierSample, MapsTheSummaryAndDropsEmptyTexts) {
  EXPECT_EQ(modifier_sample({"modifier_slow", "ability_frost", "hero_frost", 7, 3}),
            (ModifierSample{"modifier_slow", "ability_frost", "hero_frost", 7, 3}));
  EXPECT_EQ(modifier_sample({"modifier_slow", "", "", 7, 3}),
            (ModifierSample{"modifier_slow", std::nullopt, std::nullopt, 7, 3}));
  // The game's signed count is taken bit for bit: -1 (unlimited) is 65535.
  EXPECT_EQ(modifier_sample({"m", "", "", 1, -1}).stacks, 65535);
}

TEST(ModifierSample, KeepsEachPawnsOrder) {
  ModifierSummaries summaries;
  summaries[0x10] = {{"a", "", "", 1, 1}, {"b", "", "", 2, 1}};
  summaries[0x20] = {};
  const ModifierSamples samples = modifier_samples(summaries);
  ASSERT_EQ(samples.size(), 2u);
  ASSERT_EQ(samples.at(0x10).size(), 2u);
  EXPECT_EQ(samples.at(0x10)[0].name, "a");
  EXPECT_EQ(samples.at(0x10)[1].name, "b");
  EXPECT_TRUE(samples.at(0x20).empty());
}

}  // namespace
}  // namespace qm::reader
