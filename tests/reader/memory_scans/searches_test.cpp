/*
 * Runs the memory scans over a fake address space and checks which addresses they report. Each
 * test maps a region, plants true matches beside near misses, and compares the hits with the
 * planted addresses. A region of two chunks puts some words into the bytes that both chunks cover,
 * where one search must drop the repeat and another reports it twice.
 */
#include <gtest/gtest.h>

#include "match_info_fixture.h"
#include "reader/memory_scans/anchor_store.h"
#include "reader/memory_scans/scan_engine.h"
#include "reader/memory_scans/searches.h"
#include "scan_test_memory.h"

namespace qm::reader {
namespace {

constexpr std::uint64_t kHeap = 0x20000000;
constexpr std::uint64_t kHeapSize = 2 * kScanChunkSize;
const std::vector<ScanRegion> kRegions = {{kHeap, kHeapSize}};

TEST(Scoreboard, CandidateIdsFirstHitPerIdAndOverlapOnce) {
  test::ScanTestMemory memory;
  memory.map(kHeap, kHeapSize);
  const std::vector<std::uint32_t> heroes = {1, 2, 3, 4};
  // Objects: the id range's edges inside and outside, an id twice, and one
  // whose match id lies wholly in the 32 bytes the two chunks share.
  struct Placed {
    std::uint64_t object;
    std::uint64_t match_id;
  };
  // Ids from 10'000'000 to 499'999'999 count, both ends included, so the first two entries must be
  // missed. The last id begins 24 bytes before the chunk border and ends 16 before it.
  const Placed placed[] = {
      {kHeap + 0x1000, 9'999'999},   {kHeap + 0x2000, 500'000'000}, {kHeap + 0x3000, 10'000'000},
      {kHeap + 0x4000, 499'999'999}, {kHeap + 0x5000, 33'000'000},  {kHeap + 0x6000, 33'000'000},
      {kHeap + kScanChunkSize - 24 - kMatchInfoMatchId, 44'000'000},
  };
  std::uint64_t block = kHeap + 0x100000;
  for (const Placed& p : placed) {
    test::put_match_info(memory, {p.object, block, block + 0x100}, p.match_id, 1800, 1, heroes);
    block += 0x1000;
  }
  auto hits = scoreboard_scan(ReflectionOverlay{}, memory, kRegions);
  ASSERT_TRUE(hits.has_value());
  std::sort(hits->begin(), hits->end(), [](auto& a, auto& b) { return a.object < b.object; });
  // 33'000'000 was planted at 0x5000 and 0x6000; the lower address is the one kept.
  EXPECT_EQ(*hits, (std::vector<ScoreboardHit>{{10'000'000, kHeap + 0x3000},
                                              {499'999'999, kHeap + 0x4000},
                                              {33'000'000, kHeap + 0x5000},
                                              {44'000'000, placed[6].object}}));
}

TEST(Scoreboard, IdsOfObjectsWithAnImplausibleDurationCostNoReadOfTheGame) {
  test::ScanTestMemory memory;
  const std::uint64_t base = kHeap;
  memory.map(base, 0x10000);
  // Words in the id range everywhere; durations of 0 or winners of 7 before them.
  for (std::uint64_t at = base + 0x200; at < base + 0x10000; at += 0x200) {
    memory.put_u64(at, 20'000'000 + at % 977);
    // The duration alternates between 1800 and 0, starting with 1800 at base + 0x200. Where it is
    // plausible, the winner of 7 must still rule the object out, and both words lie in the chunk
    // already read.
    memory.put_u32(at - 16, (at / 0x200) % 2 == 0 ? 0 : 1800);
    memory.put_u32(at - 8, 7);
  }
  auto hits = scoreboard_scan(ReflectionOverlay{}, memory, std::vector<ScanRegion>{{base, 0x10000}});
  ASSERT_TRUE(hits.has_value());
  EXPECT_TRUE(hits->empty());
  EXPECT_EQ(memory.reads(), 1u);  // the one chunk
}

TEST(ObjectScan, AccountIdsBesideAVtableAndSteamIdDecoys) {
  test::ScanTestMemory memory;
  memory.map(kHeap, kHeapSize);
  const ImageRange image{0x180000000, 0x181000000};
  const std::uint32_t account = 123456789;
  const std::uint64_t at32 = kHeap + 0x1000, at24 = kHeap + 0x2000, at48 = kHeap + 0x3000;
  for (auto [object, offset] : {std::pair{at32, 32ull}, {at24, 24ull}, {at48, 48ull}}) {
    memory.put_u64(object, image.lo + 0x1000);
    memory.put_u32(object + offset, account);
  }
  // A Steam id (account id, then 0x01100001) in an object: dropped.
  memory.put_u64(kHeap + 0x4000, image.lo + 0x2000);
  // In little-endian order the account id fills bytes 24 to 27, one of the searched offsets, so
  // the upper half at 28 is what tells the decoy apart.
  memory.put_u64(kHeap + 0x4000 + 24, 0x0110000100000000ull | account);
  // The account id with no vtable before it: no object.
  memory.put_u32(kHeap + 0x5000 + 32, account);
  const std::vector<std::uint64_t> offsets = {48, 24, 32};
  auto lists = object_scan(memory, kRegions, image, account, offsets);
  ASSERT_TRUE(lists.has_value());
  // List i belongs to offsets[i] as the caller ordered them, so reordering the offsets reorders
  // the lists.
  EXPECT_EQ(*lists, (std::vector<std::vector<std::uint64_t>>{{at48}, {at24}, {at32}}));
  const std::vector<std::uint64_t> other_order = {32, 24, 48};
  auto reordered = object_scan(memory, kRegions, image, account, other_order);
  EXPECT_EQ(*reordered, (std::vector<std::vector<std::uint64_t>>{{at32}, {at24}, {at48}}));
  // The key sorts the offsets and writes them in hex: 48, 24, 32 becomes 18,20,30, the same for
  // either order.
  EXPECT_EQ(object_scan_anchor_key(offsets), "so:18,20,30");
  EXPECT_EQ(object_scan_anchor_key(other_order), "so:18,20,30");
  EXPECT_EQ(object_scan_anchor_key(std::vector<std::uint64_t>{64}), "so:40");
}

TEST(PointerRefs, WordsInTheOverlapAreReportedTwice) {
  test::ScanTestMemory memory;
  memory.map(kHeap, kHeapSize);
  const std::uint64_t target = 0x30001234;
  memory.put_u64(kHeap + 0x100, target);
  memory.put_u64(kHeap + kScanChunkSize - 16, target);
  memory.put_u64(kHeap + 0x204, target);  // not aligned
  auto hits = region_scan_pointer_refs(memory, kRegions, {target});
  std::sort(hits.begin(), hits.end());
  // The word at 0x204 is missing since 0x204 is no multiple of 8.
  EXPECT_EQ(hits, (std::vector<std::uint64_t>{kHeap + 0x100, kHeap + kScanChunkSize - 16, kHeap + kScanChunkSize - 16}));
  EXPECT_TRUE(region_scan_pointer_refs(memory, kRegions, {}).empty());
}

TEST(PointerVector, CountLimitAndNullElements) {
  test::ScanTestMemory memory;
  memory.map(kHeap, 0x10000);
  const std::uint64_t vec = kHeap, elements = kHeap + 0x1000;
  for (std::uint64_t i = 0; i < 65; ++i) memory.put_u64(elements + 8 * i, 0x1000 + i);
  memory.put_u64(vec + 8, elements);
  memory.put_u32(vec, 64);
  auto all = pointer_vector_read(memory, vec, 8);
  ASSERT_EQ(all.size(), 64u);
  EXPECT_EQ(all[63], 0x1000u + 63);
  EXPECT_EQ(pointer_vector_read(memory, vec, 4).size(), 64u);
  memory.put_u32(vec, 65);
  // 65 words are there to be read, yet a count above 64 gives nothing instead of the first 64.
  EXPECT_TRUE(pointer_vector_read(memory, vec, 8).empty());
  memory.put_u32(vec, 3);
  memory.put_u64(vec + 8, 0);
  EXPECT_TRUE(pointer_vector_read(memory, vec, 8).empty());
  EXPECT_TRUE(pointer_vector_read(memory, 0, 8).empty());
}

}  // namespace
}  // namespace qm::reader
