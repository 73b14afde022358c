/*
 * Checks that the anchor store replaces and clears what it holds per key, and that scan hits
 * reduce to the distinct regions containing them.
 */
#include <gtest/gtest.h>

#include "reader/memory_scans/anchor_store.h"

namespace qm::reader {
namespace {

TEST(AnchorStore, StoresReplacesAndClears) {
  ScanAnchors anchors;
  EXPECT_TRUE(anchors.get("matches").empty());
  anchors.put("matches", {{0x1000, 16}});
  anchors.put("matches", {{0x2000, 32}, {0x3000, 8}});
  EXPECT_EQ(anchors.get("matches"), (std::vector<ScanRegion>{{0x2000, 32}, {0x3000, 8}}));
  anchors.put("matches", {});
  EXPECT_TRUE(anchors.get("matches").empty());
  anchors.put("so:18,20,30", {{0x4000, 8}});
  anchors.clear();
  EXPECT_TRUE(anchors.get("so:18,20,30").empty());
}

TEST(AnchorStore, AnchorRegionsAreTheFirstContainingRegionInHitOrder) {
  const std::vector<ScanRegion> regions = {{0x1000, 0x100}, {0x2000, 0x100}, {0x3000, 0x100}};
  const std::vector<std::uint64_t> hits = {0x3010, 0x1000, 0x30ff, 0x5000, 0x10ff};
  // 0x3010 puts the third region first and 0x1000 adds the first one; 0x30ff and 0x10ff only
  // repeat them, and 0x5000 lies in no region.
  EXPECT_EQ(anchor_regions_of(regions, hits), (std::vector<ScanRegion>{{0x3000, 0x100}, {0x1000, 0x100}}));
}

}  // namespace
}  // namespace qm::reader
