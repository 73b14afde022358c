// The build lab's reads of a player controller in a running fake game: the
// choice of controller, the element loops and the limits of the vectors.
#include <gtest/gtest.h>

#include <vector>

#include "buildlab_scenario.h"
#include "reader/live/live_test_support.h"
#include "reader/commands/buildlab_reads.h"

namespace qm::reader {
namespace {

using Upgrades = std::vector<AbilityUpgradeRecord>;
using Stats = std::vector<StatViewerRecord>;

const Upgrades kLocalUpgrades = {{101, 4, 0x000F0000}, {202, 1, 0x00010003}};
const Stats kLocalStats = {{"EClipSize", 30.0, 700}, {"EMaxHealth", 0.25, 702}};

TEST(BuildlabReads, ControllerBySlotOrTheLocalPlayer) {
  QM_START_GAME(game, test::buildlab_scenario());
  ReaderCore reader;
  QM_ATTACH_READER(reader, game);

  EXPECT_EQ(buildlab_surface_read(*reader.attachment, -1), kLocalUpgrades);
  EXPECT_EQ(buildlab_stat_viewer_read(*reader.attachment, -1), kLocalStats);
  EXPECT_EQ(buildlab_surface_read(*reader.attachment, 5), kLocalUpgrades);
  EXPECT_EQ(buildlab_stat_viewer_read(*reader.attachment, 5), kLocalStats);
  // The remote player's vectors are empty; no controller has slot 9.
  EXPECT_TRUE(buildlab_surface_read(*reader.attachment, 3).empty());
  EXPECT_TRUE(buildlab_stat_viewer_read(*reader.attachment, 3).empty());
  EXPECT_TRUE(buildlab_surface_read(*reader.attachment, 9).empty());
  EXPECT_TRUE(buildlab_stat_viewer_read(*reader.attachment, 9).empty());
}

TEST(BuildlabReads, VectorLimitsAndLowElementAddresses) {
  QM_START_GAME(game, test::buildlab_scenario());
  ReaderCore reader;
  QM_ATTACH_READER(reader, game);

  ASSERT_TRUE(game.write_value<std::int32_t>("upgrades", 65));
  ASSERT_TRUE(game.write_value<std::int32_t>("stat_values", 257));
  EXPECT_TRUE(buildlab_surface_read(*reader.attachment, -1).empty());
  EXPECT_TRUE(buildlab_stat_viewer_read(*reader.attachment, -1).empty());

  // At the limits the vectors are read; elements past the game's data fail
  // to read or hold nothing and are left out.
  ASSERT_TRUE(game.write_value<std::int32_t>("upgrades", 64));
  ASSERT_TRUE(game.write_value<std::int32_t>("stat_values", 256));
  const auto upgrades = buildlab_surface_read(*reader.attachment, -1);
  ASSERT_GE(upgrades.size(), 2u);
  EXPECT_EQ(Upgrades(upgrades.begin(), upgrades.begin() + 2), kLocalUpgrades);
  const auto stats = buildlab_stat_viewer_read(*reader.attachment, -1);
  ASSERT_GE(stats.size(), 2u);
  EXPECT_EQ(Stats(stats.begin(), stats.begin() + 2), kLocalStats);

  ASSERT_TRUE(game.write_value<std::int32_t>("upgrades", -1));
  EXPECT_TRUE(buildlab_surface_read(*reader.attachment, -1).empty());

  ASSERT_TRUE(game.write_value<std::int32_t>("upgrades", 3));
  ASSERT_TRUE(game.write_value<std::uint64_t>("upgrades", 0xFFF0, 8));
  ASSERT_TRUE(game.write_value<std::int32_t>("stat_values", 3));
  ASSERT_TRUE(game.write_value<std::uint64_t>("stat_values", 0xFFF0, 8));
  EXPECT_TRUE(buildlab_surface_read(*reader.attachment, -1).empty());
  EXPECT_TRUE(buildlab_stat_viewer_read(*reader.attachment, -1).empty());
}

TEST(BuildlabReads, NothingWithoutTheGame) {
  GameReader reader;
  for (std::int32_t slot : {-1, 0}) {
    const PlayerSheetInputs sheet = player_sheet_read(reader, slot);
    EXPECT_FALSE(sheet.player);
    EXPECT_TRUE(sheet.upgrades.empty());
    EXPECT_TRUE(sheet.stat_viewer.empty());
  }
}

}  // namespace
}  // namespace qm::reader
