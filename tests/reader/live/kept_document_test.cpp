// The tick writes its document over one an earlier tick made, and its
// modifier lists over the last tick's: tick after tick, while modifiers come
// and go, one is disabled, players trade places and full detail goes on and
// off, each document is the one a read into a new document gives, and a
// document someone still holds is never written over.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fake_game/live_match.h"
#include "fake_game/live_schema.h"
#include "live_test_support.h"
#include "reader/live/reader_tick.h"
#include "reader/live/roster_snapshot.h"
#include "reader/livedoc/live_snapshot_json.h"

namespace qm::reader {
namespace {

namespace l = fake_game::live_layout;

std::string text_of(LiveSnapshot snapshot) {
  snapshot.seq = 0;  // a read into a new document is stamped by no tick
  std::string out;
  EXPECT_TRUE(livedoc::live_snapshot_json(snapshot, out));
  return out;
}

class KeptDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = fake_game::FakeGame::start(layout_);
    ASSERT_TRUE(started) << started.error();
    game_.emplace(std::move(*started));
    QM_ATTACH_READER(reader_, *game_);
  }

  // The tick's document against a read of the same game into a new one.
  void tick_matches_a_new_read(std::string_view after) {
    SCOPED_TRACE(after);
    const LiveTick tick = reader_tick(reader_);
    ASSERT_EQ(tick.read_error, std::nullopt);
    EXPECT_EQ(text_of(tick.roster), text_of(roster_snapshot(reader_)));
    EXPECT_EQ(text_of(tick.roster), text_of(*reader_.attachment->last_snapshot)) << "the kept one is the same";
  }

  void write_count(std::string_view player, std::uint32_t count) {
    ASSERT_TRUE(game_->write_value<std::uint32_t>(std::string("modifiers.") + std::string(player), count));
  }

  fake_game::Layout layout_ = fake_game::live_match(12);
  std::optional<fake_game::FakeGame> game_;
  ReaderCore reader_;
};

TEST_F(KeptDocumentTest, EachTickIsTheDocumentOfANewRead) {
  tick_matches_a_new_read("the first tick");
  tick_matches_a_new_read("a tick over the first one's lists");

  write_count("Ann", 3);
  write_count("Cy", 0);
  tick_matches_a_new_read("modifiers gone");
  write_count("Ann", 12);
  write_count("Cy", 12);
  write_count("Lu", 13);  // the one laid out past the count shows too
  tick_matches_a_new_read("modifiers back, and one more");

  ASSERT_TRUE(game_->write_value<std::uint8_t>("modifier.401", 1, l::kDisabled));
  ASSERT_TRUE(game_->write_value<std::int16_t>("modifier.402", 4, l::kStacks));
  tick_matches_a_new_read("one disabled, one stacked");

  // Ann goes to the other team: the players are sorted anew, and each
  // record is written over another player's.
  ASSERT_TRUE(game_->write_value<std::int32_t>("pawn.Ann", 3, l::kTeamNum));
  tick_matches_a_new_read("a player changed sides");

  reader_.live_detail_full = true;
  tick_matches_a_new_read("full detail");
  reader_.live_detail_full = false;
  tick_matches_a_new_read("full detail off");
}

TEST_F(KeptDocumentTest, ADocumentStillHeldIsNeverWrittenOver) {
  (void)reader_tick(reader_);
  const std::shared_ptr<const LiveSnapshot> held = reader_.attachment->last_snapshot;
  ASSERT_TRUE(held);
  const std::string before = text_of(*held);
  const std::uint64_t seq = held->seq;
  for (std::uint32_t count : {0u, 5u, 12u, 1u, 12u}) {
    write_count("Ann", count);
    (void)reader_tick(reader_);
  }
  EXPECT_EQ(text_of(*held), before);
  EXPECT_EQ(held->seq, seq);
  EXPECT_NE(reader_.attachment->last_snapshot, held);
}

TEST_F(KeptDocumentTest, ModifierLinesFollowTheKeptLists) {
  (void)reader_tick(reader_);
  write_count("Ann", 2);
  const LiveTick fewer = reader_tick(reader_);
  EXPECT_EQ(fewer.modifier_notes.size(), 10u) << "Ann's ten modifiers after the second go";
  write_count("Ann", 12);
  const LiveTick more = reader_tick(reader_);
  EXPECT_EQ(more.modifier_notes.size(), 10u) << "and come back";
  EXPECT_TRUE(reader_tick(reader_).modifier_notes.empty()) << "then nothing changes";
}

}  // namespace
}  // namespace qm::reader
