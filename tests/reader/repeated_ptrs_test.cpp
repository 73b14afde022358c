// The repeated-pointer reader over crafted game memory.
#include <gtest/gtest.h>

#include "fake_memory.h"
#include "reader/fieldtables/repeated_ptrs.h"

namespace qm::reader {
namespace {

constexpr std::uint64_t kContainer = 0x10000;
constexpr std::uint64_t kBlock = 0x200000;

// A container of `count` whose block holds `elements` (the rest of the block
// stays mapped and zero).
test::FakeMemory container_with(std::uint32_t count, const std::vector<std::uint64_t>& elements,
                                std::size_t block_slots) {
  test::FakeMemory memory;
  memory.map(kContainer, 32);
  // The reader finds the count at +8 and the block's address at +16. In the block, elements start
  // at +8, so element i lies at 8 + 8 * i.
  memory.put_u32(kContainer + 8, count);
  memory.put_u64(kContainer + 16, kBlock);
  memory.map(kBlock, 8 + 8 * block_slots);
  for (std::size_t i = 0; i < elements.size(); ++i) memory.put_u64(kBlock + 8 + 8 * i, elements[i]);
  return memory;
}

TEST(RepeatedPtrsTest, ReadsElementsInOrder) {
  auto memory = container_with(3, {0xA000, 0xB000, 0xC000}, 3);
  EXPECT_EQ(proto_repeated_ptrs_read(memory, kContainer), (std::vector<std::uint64_t>{0xA000, 0xB000, 0xC000}));
  EXPECT_EQ(memory.reads(), 2u + 3u);  // count, block, one per element
}

TEST(RepeatedPtrsTest, StopsAtNullOrUnreadableElement) {
  // 0xC000 behind the null is a good element, but the read ends at the null and keeps what came
  // before.
  auto null_second = container_with(3, {0xA000, 0, 0xC000}, 3);
  EXPECT_EQ(proto_repeated_ptrs_read(null_second, kContainer), std::vector<std::uint64_t>{0xA000});

  // Two slots map 24 bytes, and the third element would start at offset 24, the first byte outside
  // the mapping.
  auto short_block = container_with(4, {0xA000, 0xB000}, 2);  // elements 3 and 4 unmapped
  EXPECT_EQ(proto_repeated_ptrs_read(short_block, kContainer), (std::vector<std::uint64_t>{0xA000, 0xB000}));
}

TEST(RepeatedPtrsTest, CountLimits) {
  std::vector<std::uint64_t> many(100000);
  // The values start at 0x1000 because a zero would end the read early and hide the limit.
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = 0x1000 + i;
  auto at_limit = container_with(100000, many, many.size());
  EXPECT_EQ(proto_repeated_ptrs_read(at_limit, kContainer).size(), 100000u);

  // The count is refused before the block's address is read, so the number of elements really
  // there plays no part.
  auto over = container_with(100001, many, many.size());
  EXPECT_TRUE(proto_repeated_ptrs_read(over, kContainer).empty());
  EXPECT_EQ(over.reads(), 1u);  // the count alone

  // As a signed number the count is -1. The first slot holds a usable pointer, so an empty result
  // comes from the count.
  auto negative = container_with(0xFFFFFFFF, {0xA000}, 8);
  EXPECT_TRUE(proto_repeated_ptrs_read(negative, kContainer).empty());
}

TEST(RepeatedPtrsTest, EmptyOrBrokenContainers) {
  auto zero_count = container_with(0, {0xA000}, 1);
  EXPECT_TRUE(proto_repeated_ptrs_read(zero_count, kContainer).empty());

  auto no_block = container_with(5, {}, 5);
  no_block.put_u64(kContainer + 16, 0);
  EXPECT_TRUE(proto_repeated_ptrs_read(no_block, kContainer).empty());

  // The failed read of the count is the single attempt; nothing is read after it.
  test::FakeMemory nothing_mapped;
  EXPECT_TRUE(proto_repeated_ptrs_read(nothing_mapped, kContainer).empty());
  EXPECT_EQ(nothing_mapped.reads(), 1u);
}

TEST(MemoryReadTest, NullAddressIsNotARead) {
  test::FakeMemory memory;
  auto value = memory.read_u64(0);
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(reader_error_display(value.error()), "attempted to dereference a null pointer");
  EXPECT_EQ(memory.reads(), 0u);

  // An unmapped address does count as a read, unlike null, which is turned away before memory is
  // asked.
  auto failed = memory.read_u32(0x1f00);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(reader_error_display(failed.error()), "failed to read 4 bytes at 0x1f00");
  EXPECT_EQ(memory.reads(), 1u);
}

}  // namespace
}  // namespace qm::reader
