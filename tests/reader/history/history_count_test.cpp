/*
 * Checks the steps that find match history rows in memory, using fake memory and a hand-built
 * image instead of a running game. A row is known by the vtable address at its start, so the tests
 * cover counting consecutive rows, grouping hits into runs and sorting them. The last test covers
 * where that address comes from: a type name leads to a locator, and a pointer to the locator
 * leads to the vtable.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "reader/fake_memory.h"
#include "reader/history/history_row_class.h"
#include "reader/history/history_rows.h"

namespace qm::reader {
namespace {

constexpr std::uint64_t kVtable = 0x1'8050'0010;
constexpr std::uint64_t kRows = 0x4000'0000;

void rows_put(test::FakeMemory& memory, std::uint64_t start, std::uint32_t from, std::uint32_t to) {
  for (std::uint32_t k = from; k < to; ++k) memory.put_u64(start + kHistoryRowStride * k, kVtable);
}

TEST(HistoryCount, CountsUpToTheFirstRowWithoutTheVtable) {
  test::FakeMemory memory;
  memory.map(kRows, kHistoryRowStride * 200);
  rows_put(memory, kRows, 0, 150);
  EXPECT_EQ(history_entries_count(memory, kRows, 0, kVtable), 150u);
  // The third argument is the row to start from, and the answer is still the total from row 0:
  // starting at 140 gives 150, not 10.
  EXPECT_EQ(history_entries_count(memory, kRows, 140, kVtable), 150u);
  EXPECT_EQ(history_entries_count(memory, kRows, 150, kVtable), 150u);
  EXPECT_EQ(history_entries_count(memory, 0, 0, kVtable), 0u);
  // The batch of rows 192 to 255 runs off the memory; rows 192 to 199 are
  // there, and counting ends with them.
  rows_put(memory, kRows, 150, 200);
  EXPECT_EQ(history_entries_count(memory, kRows, 0, kVtable), 200u);
}

TEST(HistoryCount, ABatchThatFailsWholeIsCheckedRowByRowAndEndsTheCount) {
  // Rows 64 to 127 straddle two blocks: read as one batch they fail, one by
  // one every row start is readable. Row 128 carries the vtable too.
  test::FakeMemory memory;
  // The split lies 72 bytes into row 64, half of the 144-byte stride. The vtable of row 64 is
  // therefore in the first block, and that of row 65 in the second.
  const std::uint64_t split = kRows + kHistoryRowStride * 64 + 72;
  memory.map(kRows, split - kRows);
  memory.map(split, kHistoryRowStride * 200);
  rows_put(memory, kRows, 0, 65);
  for (std::uint32_t k = 65; k < 140; ++k) memory.put_u64(kRows + kHistoryRowStride * k, kVtable);
  // Rows 128 to 139 match too but are not counted, because counting stops after a batch that had
  // to be checked row by row.
  EXPECT_EQ(history_entries_count(memory, kRows, 0, kVtable), 128u);
}

TEST(HistoryCount, RunsAreGroupedByStrideAndOrderedLongestFirst) {
  const std::vector<std::uint64_t> hits = {0x1000, 0x1090, 0x1120, 0x2000, 0x3000, 0x3090, 0x3128};
  // Hits 0x90 apart form one run. 0x3128 comes 0x98 after 0x3090, so it starts a run of its own.
  // Single hits are kept at this stage.
  EXPECT_EQ(history_runs_group(hits), (std::vector<HistoryRowArray>{{0x1000, 3}, {0x2000, 1}, {0x3000, 2}, {0x3128, 1}}));
  std::vector<HistoryRowArray> arrays = {{0x5000, 2}, {0x2000, 10}, {0x1000, 10}, {0x9000, 12}};
  history_arrays_sort(arrays);
  EXPECT_EQ(arrays, (std::vector<HistoryRowArray>{{0x9000, 12}, {0x1000, 10}, {0x2000, 10}, {0x5000, 2}}));
}

// A client image made in the test, based at kBase.
constexpr std::uint64_t kBase = 0x1'8000'0000;
constexpr std::string_view kName = ".?AVCMsgClientToGCGetMatchHistoryResponse_Match@@";

struct Image {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(0x4000, 0);
  void u32(std::size_t at, std::uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
  void u64(std::size_t at, std::uint64_t v) { std::memcpy(bytes.data() + at, &v, 8); }
  // Copies no terminator; the zero-filled image supplies it.
  void name(std::size_t at) { std::memcpy(bytes.data() + at, kName.data(), kName.size()); }
  void locator(std::size_t at, std::uint32_t signature, std::uint32_t vtable_offset, std::uint32_t descriptor,
               std::uint32_t self) {
    u32(at, signature);
    u32(at + 4, vtable_offset);
    u32(at + 12, descriptor);
    u32(at + 20, self);
  }
};

TEST(HistoryRowClass, TheVtableOfTheFirstLocatorThatHoldsUp) {
  Image image;
  image.name(0x110);  // descriptor at 0x100
  image.locator(0x200, 0, 0, 0x100, 0x200);  // signature 0
  image.locator(0x220, 1, 8, 0x100, 0x220);  // vtable offset 8
  image.locator(0x240, 1, 0, 0x100, 0x200);  // another locator's offset
  // The one locator that passes: signature 1, vtable offset 0, the right descriptor, and its own
  // offset 0x260 in the last field.
  image.locator(0x260, 1, 0, 0x100, 0x260);
  image.u64(0x304, kBase + 0x260);  // misaligned
  image.u64(0x308, kBase + 0x260);
  // The slot at 0x308 points to the locator, and the vtable starts right after it, at 0x310.
  EXPECT_EQ(rtti_vtable_find_in(image.bytes, kBase, "CMsgClientToGCGetMatchHistoryResponse_Match"), kBase + 0x310);

  Image decoys_only = image;
  // The remaining candidate now names 0x240 as its own offset, so no locator holds up although
  // 0x308 still points to it.
  decoys_only.u32(0x260 + 20, 0x240);
  EXPECT_FALSE(rtti_vtable_find_in(decoys_only.bytes, kBase, "CMsgClientToGCGetMatchHistoryResponse_Match"));

  Image no_table = image;
  no_table.u64(0x308, 0);
  EXPECT_FALSE(rtti_vtable_find_in(no_table.bytes, kBase, "CMsgClientToGCGetMatchHistoryResponse_Match"));

  Image name_too_low;
  // The descriptor starts 16 bytes before its name, which here would be below the start of the
  // image.
  name_too_low.name(0x8);
  EXPECT_FALSE(rtti_vtable_find_in(name_too_low.bytes, kBase, "CMsgClientToGCGetMatchHistoryResponse_Match"));
}

}  // namespace
}  // namespace qm::reader
