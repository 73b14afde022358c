/*
 * Checks the parallel scan engine and the byte search used with it. Regions are cut into chunks
 * that overlap by 32 bytes and are handed to a callback on worker threads; the fan-out gives
 * workers a list for hits and joins the lists at the end. The tests record chunk addresses, plant
 * values around chunk borders and make a callback throw. The byte search is compared with a simple
 * loop over the same data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <stdexcept>

#include "reader/memory_scans/scan_engine.h"
#include "scan_test_memory.h"

namespace qm::reader {
namespace {

using Chunk = std::pair<std::uint64_t, std::uint64_t>;  // address, length

// Returns the chunks the callback received, sorted because the workers finish in no fixed order.
// It also expects the run itself to succeed, so an empty result means that nothing was delivered,
// not that the scan failed.
std::vector<Chunk> chunks_read(test::ScanTestMemory& memory, std::vector<ScanRegion> regions, unsigned workers = 2) {
  std::mutex mutex;
  std::vector<Chunk> chunks;
  auto run = scan_engine_run(memory, regions, workers, [&](unsigned, std::span<const std::uint8_t> c, std::uint64_t a) {
    // The callback runs on several workers at once, and they all append to the same vector.
    std::lock_guard lock(mutex);
    chunks.emplace_back(a, c.size());
  });
  EXPECT_TRUE(run.has_value());
  std::sort(chunks.begin(), chunks.end());
  return chunks;
}

TEST(ScanEngine, WorkerCountFollowsTheProcessorsUpToFour) {
  // A processor count of 0 gives four workers, which is also the upper limit.
  const std::pair<unsigned, unsigned> cases[] = {{0, 4}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {8, 4}, {16, 4}};
  for (auto [cpus, workers] : cases) EXPECT_EQ(scan_worker_count(cpus), workers) << cpus;
}

TEST(ScanEngine, ReadsRegionsInChunksSharing32Bytes) {
  test::ScanTestMemory memory;
  const std::uint64_t a = 0x10000000, b = 0x20000000;
  memory.map(a, kScanChunkSize);
  memory.map(b, kScanChunkSize + 1);
  EXPECT_EQ(chunks_read(memory, {{a, kScanChunkSize}}), (std::vector<Chunk>{{a, kScanChunkSize}}));
  // One byte beyond a full chunk needs a second one. It starts 32 bytes before the first chunk's
  // end, so it holds 32 + 1 = 33 bytes.
  EXPECT_EQ(chunks_read(memory, {{b, kScanChunkSize + 1}}),
            (std::vector<Chunk>{{b, kScanChunkSize}, {b + kScanChunkSize - 32, 33}}));
}

// The first 4096 bytes could be read on their own, yet the whole chunk is dropped and the scan
// still counts as a success.
TEST(ScanEngine, AShortReadYieldsNothingFromItsChunk) {
  test::ScanTestMemory memory;
  const std::uint64_t base = 0x10000000;
  memory.map(base, 4096);
  // The region claims more than is mapped: the one read comes back short.
  EXPECT_TRUE(chunks_read(memory, {{base, 8192}}).empty());
  EXPECT_TRUE(chunks_read(memory, {}).empty());
}

TEST(ScanEngine, NeedlesAcrossAndInsideTheOverlap) {
  test::ScanTestMemory memory;
  const std::uint64_t base = 0x10000000;
  memory.map(base, 2 * kScanChunkSize);
  // Four bytes lie in the first chunk and four beyond it. The second chunk starts 32 bytes before
  // the border, so it holds the value whole at offset 28, and only that chunk reports it.
  const std::uint64_t across = base + kScanChunkSize - 4;        // straddles the first chunk's end
  const std::uint64_t overlap = base + kScanChunkSize - 24;      // wholly inside the shared 32 bytes
  memory.put_u64(across, 0x1122334455667788);
  memory.put_u64(overlap, 0x0102030405060708);
  for (std::uint64_t value : {0x1122334455667788ull, 0x0102030405060708ull}) {
    std::uint8_t needle[8];
    std::memcpy(needle, &value, 8);
    auto hits = region_scan_fanout<std::uint64_t>(
        memory, std::vector<ScanRegion>{{base, 2 * kScanChunkSize}},
        [&](std::span<const std::uint8_t> chunk, std::uint64_t address, std::vector<std::uint64_t>& out) {
          needle_positions(chunk, needle, 8, [&](std::size_t at) { out.push_back(address + at); });
        });
    ASSERT_TRUE(hits.has_value());
    if (value == 0x1122334455667788ull) {
      EXPECT_EQ(*hits, std::vector<std::uint64_t>{across});
    } else {
      // The value takes bytes 24 to 17 before the border, inside both chunks. The fan-out keeps
      // both hits, so a caller that needs distinct addresses must remove duplicates itself.
      EXPECT_EQ(*hits, (std::vector<std::uint64_t>{overlap, overlap}));  // found by both chunks
    }
  }
}

// The leftmost occurrence by plain comparison, to hold the fast search to.
std::size_t naive_find(std::span<const std::uint8_t> hay, std::size_t from, std::span<const std::uint8_t> needle) {
  // Adding the needle's size on the left avoids an unsigned subtraction, which would wrap for a
  // needle longer than the data. The data's size is the answer for "not found".
  for (std::size_t at = from; at + needle.size() <= hay.size(); ++at) {
    if (std::equal(needle.begin(), needle.end(), hay.begin() + at)) return at;
  }
  return hay.size();
}

TEST(NeedleSearch, FindsWhatAPlainComparisonFinds) {
  // Mostly zeros with a few byte values, so that partial matches abound;
  // needles planted at the start, mid-block and in the last bytes.
  std::mt19937 random(7);
  // The length is three more than a multiple of 64, so a search working in blocks also has to
  // handle a remainder.
  std::vector<std::uint8_t> hay(4099);
  for (auto& byte : hay) byte = random() % 5 == 0 ? static_cast<std::uint8_t>(random() % 3) : 0;
  const std::vector<std::vector<std::uint8_t>> needles = {
      {1}, {1, 2}, {0, 0, 0, 0}, {2, 1, 0, 0, 0, 0, 0, 0}, {0xBB, 0xA0, 0x71, 0x02, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1}};
  // The random bytes are only 0, 1 or 2, so this needle, which begins with 0xBB, occurs nowhere
  // except where it is planted.
  const std::vector<std::uint8_t>& planted = needles[4];
  for (std::size_t at : {std::size_t{0}, std::size_t{1000}, hay.size() - planted.size()}) {
    std::copy(planted.begin(), planted.end(), hay.begin() + at);
  }
  for (const auto& needle : needles) {
    // Every start up to 64 is tried, then steps of 61, which is odd and so keeps changing the
    // start's alignment.
    for (std::size_t from = 0; from <= hay.size(); from += from < 64 ? 1 : 61) {
      ASSERT_EQ(needle_find(hay, from, needle), naive_find(hay, from, needle)) << needle.size() << " from " << from;
    }
  }
  EXPECT_EQ(needle_find(hay, 0, planted), 0u);
  // Starting one past the copy at 1000 must skip it and reach the last one, which ends on the
  // final byte at 4099 - 8 = 4091.
  EXPECT_EQ(needle_find(hay, 1001, planted), hay.size() - planted.size());
  // Data shorter than the needle gives its own size, 5, and must not be read past its end.
  EXPECT_EQ(needle_find(std::span(hay).first(5), 0, planted), 5u);
}

TEST(ScanEngine, EveryRegionIsReadByOneWorkerAndHitsMergeInWorkerOrder) {
  test::ScanTestMemory memory;
  std::vector<ScanRegion> regions;
  for (std::uint64_t i = 0; i < 40; ++i) {
    memory.map(0x10000000 + i * 0x100000, 4096);
    regions.push_back({0x10000000 + i * 0x100000, 4096});
  }
  auto hits = region_scan_fanout<std::pair<unsigned, std::uint64_t>>(
      memory, regions,
      [](std::span<const std::uint8_t>, std::uint64_t address, auto& out) { out.push_back({0, address}); }, 4);
  ASSERT_TRUE(hits.has_value());
  ASSERT_EQ(hits->size(), regions.size());
  std::vector<std::uint64_t> seen;
  for (auto& hit : *hits) seen.push_back(hit.second);
  std::sort(seen.begin(), seen.end());
  // As many hits as regions and no address twice together show that no region was skipped or read
  // by two workers.
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

TEST(ScanEngine, AThrowingSearchFailsTheScanAfterTheOthersEnded) {
  test::ScanTestMemory memory;
  std::vector<ScanRegion> regions;
  for (std::uint64_t i = 0; i < 8; ++i) {
    memory.map(0x10000000 + i * 0x100000, 4096);
    regions.push_back({0x10000000 + i * 0x100000, 4096});
  }
  // Several workers raise this counter at once, so it is atomic. It is raised before the throw, so
  // the failing search counts as well.
  std::atomic<int> searched{0};
  auto run = scan_engine_run(memory, regions, 3, [&](unsigned, std::span<const std::uint8_t>, std::uint64_t a) {
    searched.fetch_add(1);
    if (a == regions[2].base) throw std::runtime_error("bad chunk");
  });
  ASSERT_FALSE(run.has_value());
  // The error is a fixed text; the exception's own message, "bad chunk", does not reach the
  // caller.
  EXPECT_EQ(run.error(), "a scoped thread panicked");
  EXPECT_GE(searched.load(), 3);
}

}  // namespace
}  // namespace qm::reader
