/*
 * Checks the steps that lead to a match's salts: finding the response's field offsets in a table
 * of integers, reading one cache node through its pointers, scanning regions for a match's usable
 * node, and finding the anchor that points at the node array. The offset tests work on plain
 * vectors or on memory without a table. The node and scan tests share a fixture that writes nodes
 * at computed addresses, and the offsets and image range it holds are passed to each reader.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "reader/memory_scans/salts.h"
#include "reader/memory_scans/salts_scans.h"
#include "reader/memory_scans/scan_engine.h"
#include "reader/memory_scans/scan_memory.h"
#include "scan_test_memory.h"

namespace qm::reader {
namespace {

// Writes a run of values rising by 4 into a table of zeros. The run must fit, so at + length may
// not exceed total.
std::vector<std::uint32_t> with_run(std::size_t at, std::uint32_t first, std::size_t length, std::size_t total = 40) {
  std::vector<std::uint32_t> entries(total, 0);
  for (std::size_t k = 0; k < length; ++k) entries[at + k] = first + 4 * static_cast<std::uint32_t>(k);
  return entries;
}

TEST(SaltsRuns, CandidateRunsTable) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> entries;
    std::size_t candidates;
  };
  // Both runs go into one table by copying entries 20 to 25 of the second over the zeros of the
  // first.
  auto two = with_run(3, 24, 6);
  auto second = with_run(20, 100, 6);
  for (std::size_t k = 20; k < 26; ++k) two[k] = second[k];
  // A run counts only when it is exactly six long: seven gives none, although it contains two
  // windows of six. The last value decides at the upper limit: a start of 65536 - 20 ends on 65536
  // and is refused, while 65532 - 20 ends on 65532 and passes. With 40 entries, a run at 34 would
  // fill the last six, and that window is not looked at.
  const Case cases[] = {
      {"one run", with_run(3, 24, 6), 1},
      {"run at the start", with_run(0, 24, 6), 1},
      {"two runs", two, 2},
      {"seven long", with_run(3, 24, 7), 0},
      {"starts at 12", with_run(3, 12, 6), 0},
      {"start not a multiple of 4", with_run(3, 26, 6), 0},
      {"ends at 65536", with_run(3, 65536 - 20, 6), 0},
      {"ends at 65532", with_run(3, 65532 - 20, 6), 1},
      {"window at n - 6 not examined", with_run(34, 24, 6), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(salts_candidate_runs(c.entries).size(), c.candidates) << c.name;
  EXPECT_EQ(salts_candidate_runs(with_run(3, 24, 6))[0], (SaltsOffsets{24, 28, 32, 36, 40, 44}));
}

TEST(SaltsResponse, StaticOffsetsWhenTheTableIsNotFound) {
  SaltsOffsetsMemory remembered;
  test::ScanTestMemory memory;
  // The mapped page is all zeros, so there is no table to find and the static offsets must be the
  // answer.
  memory.map(0x180000000, 0x1000);
  const auto fixed = salts_static_offsets();
  ASSERT_TRUE(fixed.has_value());
  EXPECT_EQ(*fixed, (SaltsOffsets{24, 28, 32, 36, 40, 44}));
  EXPECT_EQ(salts_response_read(memory, ScanMemory{}.client_image(0x180000000), remembered), fixed);
  // The read count is taken after the first call; an unchanged count after the second shows that
  // the result came from the remembered offsets.
  const std::uint64_t reads = memory.reads();
  EXPECT_EQ(salts_response_read(memory, ScanMemory{}.client_image(0x180000000), remembered), fixed);
  EXPECT_EQ(memory.reads(), reads);  // answered from the cache
}

// A salts cache: nodes of 32 bytes, each leading through a holder to a
// response whose vtable lies in the image.
struct SaltsFixture {
  static constexpr std::uint64_t kHeap = 0x20000000;
  static constexpr std::uint64_t kAnchor = kHeap + 0x100;
  static constexpr std::uint64_t kNodes = kHeap + 0x1000;
  const ImageRange image{0x180000000, 0x181000000};
  const SaltsOffsets offsets{24, 28, 32, 36, 40, 44};
  test::ScanTestMemory memory;

  SaltsFixture() { memory.map(kHeap, 0x100000); }

  // Writes the chain a reader follows: match id at +16 and holder pointer at +24 of the node,
  // holder to object, and the vtable at the object's start. Holders and objects are 0x100 apart,
  // so k must stay below 256 or holders would run into the objects. Writing the same k again
  // replaces the node.
  void node(std::uint64_t k, std::uint64_t match_id, SaltsRecord r, std::uint64_t vtable = 0x180001000) {
    const std::uint64_t at = kNodes + 32 * k;
    const std::uint64_t holder = kHeap + 0x10000 + 0x100 * k;
    const std::uint64_t object = kHeap + 0x20000 + 0x100 * k;
    memory.put_u64(at + 16, match_id);
    memory.put_u64(at + 24, holder);
    memory.put_u64(holder, object);
    memory.put_u64(object, vtable);
    memory.put_u32(object + 24, r.result);
    memory.put_u32(object + 28, r.replay_salt);
    memory.put_u32(object + 32, r.metadata_salt);
    memory.put_u32(object + 36, r.valid_through);
    memory.put_u32(object + 40, r.cluster);
    memory.put_u32(object + 44, r.processing_through);
  }
  void anchor(std::uint32_t count) {
    // The count shares its 32 bits with a set top bit, so a reader has to mask that bit off to get
    // the number of nodes.
    memory.put_u32(kAnchor + 20, count | 0x80000000u);
    memory.put_u64(kAnchor + 24, kNodes);
  }
};

TEST(SaltsNode, ReadsTheRecordAndRefusesAVtableOutsideTheImage) {
  SaltsFixture f;
  const SaltsRecord record{.cluster = 7, .metadata_salt = 11, .replay_salt = 13, .result = 1, .valid_through = 5,
                           .processing_through = 6};
  f.node(0, 40000000, record);
  f.node(1, 40000001, record, 0x7f0000001000);
  // The reader takes the address of the match id field, 16 bytes into the node, and not the node's
  // start.
  EXPECT_EQ(salts_node_read(f.memory, SaltsFixture::kNodes + 16, f.offsets, f.image), record);
  EXPECT_FALSE(salts_node_read(f.memory, SaltsFixture::kNodes + 32 + 16, f.offsets, f.image).has_value());
  // This spot in the heap is mapped but zero, so the refusal comes from null pointers and not from
  // an unmapped node address.
  EXPECT_FALSE(salts_node_read(f.memory, SaltsFixture::kHeap + 0x8000, f.offsets, f.image).has_value());
}

TEST(SaltsScan, PicksTheFirstUsableRecordOfTheMatch) {
  SaltsFixture f;
  f.node(0, 40000000, {.cluster = 3, .metadata_salt = 9, .replay_salt = 1, .result = 2});
  // A successful result with every salt zero is not usable. Node 2 has only a replay salt, and
  // that is enough.
  f.node(1, 40000000, {.result = 1});
  f.node(2, 40000000, {.replay_salt = 77, .result = 1});
  const std::vector<ScanRegion> regions = {{SaltsFixture::kHeap, 0x100000}};
  MatchSaltsFound found = match_salts_scan(ReflectionOverlay{}, f.memory, regions, 40000000, f.offsets, f.image);
  ASSERT_TRUE(found.salts.has_value());
  EXPECT_EQ(found.salts->record.replay_salt, 77u);
  // The scan reports the node's start: node 2 lies at 32 * 2 = 64 bytes.
  EXPECT_EQ(found.salts->node, SaltsFixture::kNodes + 64);
}

TEST(SaltsScan, FindsTheAnchorAndRejectsASaltSharedAcrossMatches) {
  SaltsFixture f;
  // The anchor announces three nodes but only two are written, so an empty slot must not prevent
  // the match.
  f.anchor(3);
  f.node(0, 40000000, {.cluster = 3, .metadata_salt = 9, .replay_salt = 1, .result = 1});
  f.node(1, 40000001, {.cluster = 3, .metadata_salt = 10, .replay_salt = 1, .result = 1});
  const std::vector<ScanRegion> regions = {{SaltsFixture::kHeap, 0x100000}};
  EXPECT_EQ(salts_anchor_scan(f.memory, regions, SaltsFixture::kNodes + 32, f.offsets, f.image), SaltsFixture::kAnchor);
  // Only node 1's metadata salt changes, from 10 to 9, which equals node 0's. The replay salts
  // were equal in the accepted case too, so the shared metadata salt alone causes the refusal.
  f.node(1, 40000001, {.cluster = 3, .metadata_salt = 9, .replay_salt = 1, .result = 1});
  EXPECT_FALSE(salts_anchor_scan(f.memory, regions, SaltsFixture::kNodes + 32, f.offsets, f.image).has_value());
}

}  // namespace
}  // namespace qm::reader
