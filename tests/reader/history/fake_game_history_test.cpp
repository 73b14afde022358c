// The resident match history over the fake game: the row class found in
// client.dll past a decoy locator, and the row arrays the scan finds.
#include <gtest/gtest.h>

#include "fake_game/history_rows.h"
#include "reader/fake_game_suite.h"
#include "reader/history/history_row_class.h"
#include "reader/history/history_rows.h"
#include "reader/memory_scans/scan_engine.h"

namespace qm::reader {
namespace {

constexpr std::uint64_t kRowsRegion = 0x6'0000'0000;
constexpr std::uint64_t kChunksRegion = 0x6'1000'0000;

struct HistoryScene {
  fake_game::HistoryRowClass row_class;
  std::uint64_t other_vtable = 0;  // rows of a second class, for the chunk cases
  std::uint64_t in_overlap = 0;
};

fake_game::Layout build_history_scene(HistoryScene& scene) {
  fake_game::Layout layout;
  scene.row_class = fake_game::history_row_class_place(layout);
  const std::uint64_t vtable = scene.row_class.vtable;
  layout.add_region({"history.rows", kRowsRegion, 4u << 20, fake_game::kProtRW});
  // Twelve runs: 6,000 rows, two of 10, then 9 down to 2 and another 3.
  fake_game::history_rows_place(layout, kRowsRegion + 0x2000, vtable, 10);
  fake_game::history_rows_place(layout, kRowsRegion + 0x1000, vtable, 10);
  const std::uint32_t lengths[] = {9, 8, 7, 6, 5, 4, 3, 2, 3};
  std::uint64_t at = kRowsRegion + 0x10000;
  for (std::uint32_t rows : lengths) {
    fake_game::history_rows_place(layout, at, vtable, rows);
    at += 0x2000;
  }
  fake_game::history_rows_place(layout, kRowsRegion + 0x100000, vtable, 6000);

  // The second class: a run whose first row lies in the 32 bytes two chunks
  // share, a lone row, and a run off the 8-byte grid.
  scene.other_vtable = layout.place("client.rdata") + 0x7F8;
  layout.add_region({"history.chunks", kChunksRegion, 2 * kScanChunkSize, fake_game::kProtRW});
  scene.in_overlap = kChunksRegion + kScanChunkSize - 24;
  fake_game::history_rows_place(layout, scene.in_overlap, scene.other_vtable, 2);
  fake_game::history_rows_place(layout, kChunksRegion + 0x1000, scene.other_vtable, 1);
  fake_game::history_rows_place(layout, kChunksRegion + 0x2004, scene.other_vtable, 3);
  return layout;
}

class FakeGameHistory : public FakeGameSuite<HistoryScene, build_history_scene> {
 protected:
  std::uint32_t pid() const { return static_cast<std::uint32_t>(game_->pid()); }
  // The client image as an attach to the fake game records it.
  ImageRange image_from(std::uint64_t base) const { return {base, base + layout_->client_image().size_of_image()}; }
};

TEST_F(FakeGameHistory, TheRowClassVtableIsFoundPastTheDecoyLocator) {
  EXPECT_EQ(history_row_vtable_find(*memory_, image_from(layout_->place("client.base"))), scene_->row_class.vtable);
  EXPECT_FALSE(history_row_vtable_find(*memory_, image_from(layout_->place("heap.rw"))));
}

TEST_F(FakeGameHistory, TheEightLongestArraysLowestFirstOnTies) {
  auto arrays = region_scan_history(pid(), scene_->row_class.vtable);
  ASSERT_TRUE(arrays) << arrays.error();
  const std::uint64_t runs = kRowsRegion + 0x10000;
  const std::vector<HistoryRowArray> want = {
      {kRowsRegion + 0x100000, 5000}, {kRowsRegion + 0x1000, 10}, {kRowsRegion + 0x2000, 10},
      {runs, 9},                      {runs + 0x2000, 8},         {runs + 0x4000, 7},
      {runs + 0x6000, 6},             {runs + 0x8000, 5},
  };
  EXPECT_EQ(*arrays, want);
}

TEST_F(FakeGameHistory, AnOverlapHitOnceWhileLoneAndMisalignedHitsAreDropped) {
  auto arrays = region_scan_history(pid(), scene_->other_vtable);
  ASSERT_TRUE(arrays) << arrays.error();
  EXPECT_EQ(*arrays, (std::vector<HistoryRowArray>{{scene_->in_overlap, 2}}));
  EXPECT_TRUE(region_scan_history(pid(), 0x1234'5678'9ABC'DEF0)->empty());
}

TEST_F(FakeGameHistory, AGameThatCannotBeOpenedIsTheScansError) {
  EXPECT_FALSE(region_scan_history(0x7FFF'FFF0, scene_->row_class.vtable));
}

}  // namespace
}  // namespace qm::reader
