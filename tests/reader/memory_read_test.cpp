// Reads of a real process's memory: the fake game, read through the same
// process handle as the game. Its fixed heap gives every shape of memory a
// read can meet; the scenario below puts values and strings in its arena.
#include <gtest/gtest.h>

#include <optional>

#include "fake_game/layout.h"
#include "fake_game_suite.h"
#include "reader/memory/read_plan.h"

namespace qm::reader {
namespace {

using fake_game::FakeGame;
using fake_game::Layout;

constexpr std::string_view kPawnClass = "C_CitadelPlayerPawn";

struct NoScene {};

Layout scenario(NoScene&) {
  Layout layout;
  // Values one byte apart, so none of them is aligned.
  const std::uint64_t values = layout.alloc(32, 8) + 1;
  layout.put<std::uint8_t>(values, 0xAB);
  layout.put<std::uint32_t>(values + 1, 0xDEADBEEF);
  layout.put<std::uint64_t>(values + 5, 0x1122334455667788);
  layout.put<std::int32_t>(values + 13, -42);
  layout.put<float>(values + 17, 1.5f);
  layout.name("values", values);
  layout.name("pawn.class", layout.add_cstr(kPawnClass));
  layout.name("bad.utf8", layout.add_cstr("ab\xff" "cd"));
  const std::uint64_t unterminated = layout.alloc(16, 1);
  layout.put_text(unterminated, "0123456789abcdef");
  layout.name("unterminated", unterminated);
  // A short string close before the inaccessible gap after heap.rw.
  const std::uint64_t edge = layout.place("heap.gap") - 16;
  layout.put_text(edge, std::string_view("edge\0", 5));
  layout.name("edge", edge);
  return layout;
}

class GameMemoryTest : public FakeGameSuite<NoScene, scenario> {
 protected:
  static std::uint64_t at(std::string_view place) { return layout_->place(place); }
  MemoryRead& memory() { return *memory_; }
};

TEST_F(GameMemoryTest, TypedReadsTakeValuesAsTheyLieAndCountOneEach) {
  const std::uint64_t values = at("values");
  EXPECT_EQ(memory().reads(), 0u);
  EXPECT_EQ(memory().read_u8(values), 0xAB);
  EXPECT_EQ(memory().read_u32(values + 1), 0xDEADBEEFu);
  EXPECT_EQ(memory().read_u64(values + 5), 0x1122334455667788u);
  EXPECT_EQ(memory().read_ptr(values + 5), 0x1122334455667788u);
  EXPECT_EQ(memory().read_i32(values + 13), -42);
  EXPECT_EQ(memory().read_f32(values + 17), 1.5f);
  EXPECT_EQ(memory().read_cstr(at("pawn.class"), 64), kPawnClass);
  auto bytes = memory().read_bytes(values + 1, 4);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{0xEF, 0xBE, 0xAD, 0xDE}));
  EXPECT_EQ(memory().reads(), 8u);

  // Every kind of readable memory: each word of these regions holds its
  // own address.
  for (std::string_view region : {"heap.rw", "heap.ro", "heap.rwx"})
    EXPECT_EQ(memory().read_u64(at(region) + 0x100), at(region) + 0x100) << region;
  EXPECT_EQ(memory().read_u64(at("heap.sparse") + (160u << 20) - 8), at("heap.sparse") + (160u << 20) - 8);
  EXPECT_EQ(memory().read_u64(at("heap.sparse") + (64u << 20)), 0u);  // a page never touched
}

TEST_F(GameMemoryTest, AddressZeroFailsWithoutCounting) {
  std::uint8_t buffer[8];
  const ReaderError null = ReaderError::null_pointer();
  EXPECT_EQ(error_of(memory().read_into(0, buffer)), null);
  EXPECT_EQ(error_of(memory().read_u8(0)), null);
  EXPECT_EQ(error_of(memory().read_u64(0)), null);
  EXPECT_EQ(error_of(memory().read_f32(0)), null);
  EXPECT_EQ(error_of(memory().read_bytes(0, 16)), null);
  EXPECT_EQ(error_of(memory().read_cstr(0, 64)), null);
  EXPECT_EQ(memory().reads(), 0u);
}

TEST_F(GameMemoryTest, AFailedReadCountsOneAndNamesTheWholeRead) {
  const std::uint64_t gap = at("heap.gap");
  auto failed = memory().read_u64(gap);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), ReaderError::read_failed(gap, 8));
  EXPECT_EQ(reader_error_display(failed.error()), "failed to read 8 bytes at 0x200040000");
  EXPECT_EQ(memory().reads(), 1u);

  // Half of these bytes are readable; the read fails for all of them.
  auto crossing = memory().read_bytes(gap - 8, 16);
  ASSERT_FALSE(crossing);
  EXPECT_EQ(crossing.error(), ReaderError::read_failed(gap - 8, 16));
  std::vector<std::uint8_t> block(2 * fake_game::kPage);
  auto into = memory().read_into(gap - fake_game::kPage, block);
  ASSERT_FALSE(into);
  EXPECT_EQ(into.error(), ReaderError::read_failed(gap - fake_game::kPage, block.size()));
  EXPECT_EQ(memory().reads(), 3u);
}

TEST_F(GameMemoryTest, StringsAreReadAsOneWindow) {
  // The NUL lies before the gap, but the window does not.
  auto edge = memory().read_cstr(at("edge"), 64);
  ASSERT_FALSE(edge);
  EXPECT_EQ(edge.error(), ReaderError::read_failed(at("edge"), 64));
  EXPECT_EQ(memory().read_cstr(at("edge"), 16), "edge");

  EXPECT_EQ(memory().read_cstr(at("unterminated"), 8), "01234567");
  EXPECT_EQ(memory().read_cstr(at("bad.utf8"), 32), "ab\xEF\xBF\xBD" "cd");
  EXPECT_EQ(memory().reads(), 4u);
}

TEST_F(GameMemoryTest, ASizeReadFromGarbageIsRefusedBeforeAnyAllocation) {
  auto huge = memory().read_bytes(at("heap.rw"), std::size_t{1} << 40);
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error(), ReaderError::read_failed(at("heap.rw"), std::uint64_t{1} << 40));
}

TEST_F(GameMemoryTest, ReadsSeeWhatTheGameWritesNow) {
  ASSERT_TRUE(game_->write_value<std::uint64_t>("values", 0x0102030405060708, 5));
  EXPECT_EQ(memory().read_u64(at("values") + 5), 0x0102030405060708u);
  ASSERT_TRUE(game_->write_value<std::uint64_t>("values", 0x1122334455667788, 5));
}

TEST_F(GameMemoryTest, ABatchFillsWhatItCanInFewCalls) {
  std::uint64_t words[6] = {};
  auto span_of = [&](int i, std::uint64_t address) {
    return ReadSpan{address, {reinterpret_cast<std::uint8_t*>(&words[i]), 8}};
  };
  ReadSpan spans[] = {
      span_of(0, at("heap.rw")),      span_of(1, at("heap.ro") + 8), span_of(2, at("heap.gap")),
      span_of(3, at("heap.rwx")),     span_of(4, 0),                 span_of(5, at("shared.file")),
  };
  EXPECT_EQ(memory().read_batch(spans), 4u);
  bool expected_ok[] = {true, true, false, true, false, true};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(spans[i].ok, expected_ok[i]) << i;
  EXPECT_EQ(words[0], at("heap.rw"));
  EXPECT_EQ(words[1], at("heap.ro") + 8);
  EXPECT_EQ(words[3], at("heap.rwx"));
  EXPECT_EQ(words[5], 0u);
  // One call up to the failing piece, one after it, one after the null.
  EXPECT_EQ(memory().reads(), 3u);
}

TEST_F(GameMemoryTest, APlanIsReadInFewCallsAndAnUnreadableRangeCostsOnlyItself) {
  const std::uint64_t rw = at("heap.rw"), gap = at("heap.gap"), ro = at("heap.ro");
  // Fields close together, a range that runs up to the unreadable gap and
  // one inside it, and fields of the read-only region after the gap.
  const ReadPlan plan = {{rw + 0x108, 8}, {rw + 0x100, 8}, {gap - 8, 8}, {gap, 8}, {ro + 0x40, 4}, {ro, 8}};
  EXPECT_EQ(read_plan_blocks(plan), (std::vector<ReadRange>{{rw + 0x100, 16}, {gap - 8, 16}, {ro, 0x44}}));
  PlannedMemory planned(memory(), plan);
  // The three blocks in two calls (the second block fails part-way), then
  // the ranges of the block that failed, on their own.
  EXPECT_EQ(memory().reads(), 3u);

  EXPECT_EQ(planned.read_u64(rw + 0x100), rw + 0x100);
  // Across the two fields: the high half of one word, the low half of the next.
  EXPECT_EQ(planned.read_u64(rw + 0x104), ((rw + 0x100) >> 32) | ((rw + 0x108) << 32));
  EXPECT_EQ(planned.read_u64(gap - 8), gap - 8);
  EXPECT_EQ(planned.read_u32(ro + 0x40), static_cast<std::uint32_t>(ro + 0x40));
  EXPECT_EQ(planned.read_u64(ro), ro);
  EXPECT_EQ(memory().reads(), 3u) << "all served from the plan";
  // Outside what arrived, reads go to the game and fail as they always did.
  EXPECT_EQ(error_of(planned.read_u64(gap)), ReaderError::read_failed(gap, 8));
  EXPECT_EQ(planned.read_u64(rw + 0x800), rw + 0x800);
  EXPECT_EQ(memory().reads(), 5u);
  EXPECT_EQ(planned.take_plan(), (ReadPlan{{rw + 0x100, 8}, {rw + 0x104, 8}, {gap - 8, 8}, {ro + 0x40, 4}, {ro, 8},
                                           {rw + 0x800, 8}}));
}

TEST(GameMemoryUnmapTest, MemoryTheGameGaveBackNoLongerReads) {
  auto game = FakeGame::start();
  ASSERT_TRUE(game) << game.error();
  QM_OPEN_OR_SKIP(memory, game->pid());
  Layout layout;
  const std::uint64_t rwx = layout.place("heap.rwx");
  ASSERT_TRUE(memory->read_u64(rwx));
  ASSERT_TRUE(game->unmap("heap.rwx"));
  EXPECT_EQ(error_of(memory->read_u64(rwx)), ReaderError::read_failed(rwx, 8));
  EXPECT_FALSE(memory->handle().exited());
}

}  // namespace
}  // namespace qm::reader
