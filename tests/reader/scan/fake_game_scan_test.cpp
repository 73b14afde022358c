// Whole scans over the fake game: its memory map, the chosen regions, and
// searches that find objects laid out in it.
#include <gtest/gtest.h>

#include <algorithm>

#include "reader/fake_game_suite.h"
#include "match_info_fixture.h"
#include "reader/scan/anchor_store.h"
#include "reader/scan/scan_region.h"
#include "reader/scan/searches.h"

namespace qm::reader {
namespace {

// Puts values into the layout as test memory would.
struct LayoutWriter {
  // Held by reference, so the layout must outlive the writer and everything written lands in it
  // directly.
  fake_game::Layout& layout;
  void put_u32(std::uint64_t address, std::uint32_t value) { layout.put(address, value); }
  void put_u64(std::uint64_t address, std::uint64_t value) { layout.put(address, value); }
};

struct ScanScene {
  std::uint64_t match_info = 0;
  std::uint64_t account_object = 0;
};

constexpr std::uint64_t kMatchId = 41'000'123;
constexpr std::uint32_t kAccount = 987654321;

// Places one complete match and one bare object that carries only a vtable pointer and an account
// id, one target for each kind of search.
fake_game::Layout build_scan_scene(ScanScene& scene) {
  fake_game::Layout layout;
  LayoutWriter writer{layout};
  scene.match_info = layout.alloc(0x200);
  const std::uint64_t block = layout.alloc(0x100);
  // Room for ten players, one for each hero id passed to put_match_info below.
  const std::uint64_t players = layout.alloc(test::kFixturePlayerSize * 10);
  test::put_match_info(writer, {scene.match_info, block, players}, kMatchId, 2100, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  scene.account_object = layout.alloc(0x40);
  // The first eight bytes point into the client's rdata, which makes the object look as if it had
  // a vtable in the image.
  layout.put<std::uint64_t>(scene.account_object, layout.place("client.rdata") + 0x100);
  // The account id stands at offset 32, the same offset the object scan is given.
  layout.put<std::uint32_t>(scene.account_object + 32, kAccount);
  return layout;
}

class FakeGameScan : public FakeGameSuite<ScanScene, build_scan_scene> {};

// True if at least one region contains the address; the regions need not be sorted.
bool covered(const std::vector<ScanRegion>& regions, std::uint64_t address) {
  return std::any_of(regions.begin(), regions.end(), [&](const ScanRegion& r) { return r.contains(address); });
}

TEST_F(FakeGameScan, RegionsAreWritableDataOutsideImages) {
  auto process = scan_process_open(static_cast<std::uint32_t>(game_->pid()));
  ASSERT_TRUE(process) << process.error();
  const auto& regions = process->regions;
  EXPECT_TRUE(covered(regions, layout_->place("heap.rw")));
  EXPECT_TRUE(covered(regions, layout_->place("shared.file")));
  EXPECT_TRUE(covered(regions, scene_->match_info));
  // From here on come the kinds left out: a gap, read-only memory, writable memory that is also
  // executable, and the image's own data and base.
  EXPECT_FALSE(covered(regions, layout_->place("heap.gap")));
  EXPECT_FALSE(covered(regions, layout_->place("heap.ro")));
  EXPECT_FALSE(covered(regions, layout_->place("heap.rwx")));
  EXPECT_FALSE(covered(regions, layout_->place("client.data")));
  EXPECT_FALSE(covered(regions, layout_->place("client.base")));
  // The 160 MiB mapping in two windows.
  const std::uint64_t sparse = layout_->place("heap.sparse");
  // Counts windows by where they begin, so a window starting inside the mapping counts even if its
  // length were wrong.
  const auto windows = std::count_if(regions.begin(), regions.end(), [&](const ScanRegion& r) {
    return r.base >= sparse && r.base < sparse + (160ull << 20);
  });
  EXPECT_EQ(windows, 2);
  EXPECT_TRUE(std::is_sorted(regions.begin(), regions.end(), [](auto& a, auto& b) { return a.base < b.base; }));
}

TEST_F(FakeGameScan, ScoreboardFindsTheMatchAndStoresItsAnchor) {
  // Without stored anchors the scan has to search all regions, and the anchor checked below can
  // only come from this scan.
  scan_anchors_clear();
  auto hits = region_scan_scoreboard(static_cast<std::uint32_t>(game_->pid()));
  ASSERT_TRUE(hits) << hits.error();
  // Exact equality: one hit, with no duplicate and no false match.
  EXPECT_EQ(*hits, (std::vector<ScoreboardHit>{{kMatchId, scene_->match_info}}));
  const auto anchor = scan_anchor_get("matches");
  ASSERT_EQ(anchor.size(), 1u);
  EXPECT_TRUE(anchor[0].contains(scene_->match_info));
}

TEST_F(FakeGameScan, ObjectScanAnchoredMissFallsBackAndReplacesTheAnchor) {
  scan_anchors_clear();
  // One offset gives one result list. The 32 is 20 in hexadecimal, as in the anchor key so:20.
  const std::vector<std::uint64_t> offsets = {32};
  const std::uint32_t pid = static_cast<std::uint32_t>(game_->pid());
  // A stale anchor where nothing lies.
  scan_anchor_put("so:20", {{layout_->place("heap.rw"), 4096}});
  auto lists = object_scan_by_vtable(pid, layout_->place("client.base"), kAccount, offsets);
  ASSERT_TRUE(lists) << lists.error();
  // The fake game's own heap keeps a copy of what it laid out: the object
  // is found there too.
  ASSERT_EQ(lists->size(), 1u);
  EXPECT_NE(std::find((*lists)[0].begin(), (*lists)[0].end(), scene_->account_object), (*lists)[0].end());
  // The stale entry pointed at heap.rw; the stored anchor must now cover the object the full pass
  // found.
  const auto anchor = scan_anchor_get("so:20");
  EXPECT_TRUE(covered(anchor, scene_->account_object));
  // The anchored pass alone answers now.
  auto again = object_scan_by_vtable(pid, layout_->place("client.base"), kAccount, offsets);
  ASSERT_TRUE(again && again->size() == 1u);
  // Takes its argument by value, so the result lists stay as they are. Sorting makes the
  // comparison independent of the order in which hits were found.
  auto sorted = [](std::vector<std::uint64_t> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted((*again)[0]), sorted((*lists)[0]));
}

}  // namespace
}  // namespace qm::reader
