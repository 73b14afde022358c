// The live tick over a running fake game: the game changes between ticks
// and the events come out of reader_tick; a game that exits ends in a read
// error, and numbering goes on across the detach.
#include <gtest/gtest.h>

#include <string>

#include "fake_game/code_globals.h"
#include "fake_game/entity_system.h"
#include "fake_game/fake_game.h"
#include "fake_game/schema_system.h"
#include "live_test_support.h"
#include "reader/live/reader_tick.h"

namespace qm::reader {
namespace {

using fake_game::FakeGame;
using fake_game::Layout;

// Used both to write the values and to declare the fields in the schema, so the two cannot drift
// apart; the test writes its changes through them too.
constexpr std::int32_t kStateOffset = 0x30, kMatchIdOffset = 0x40, kPausedOffset = 0x48;
// The reader turns 7 into "GameInProgress" and 8 into "PostGame", as the checks below show.
constexpr std::int32_t kGameInProgress = 7, kPostGame = 8;

// The smallest game that counts as being in a match: a rules object, a proxy entity pointing to
// it, and a schema telling where the fields lie. It has no player controllers, which is what the
// first tick's note reports.
Layout match_scenario() {
  Layout layout;
  const std::uint64_t rules = layout.alloc(0x100);
  layout.name("rules", rules);
  layout.put<std::int32_t>(rules + kStateOffset, kGameInProgress);
  layout.put<std::uint64_t>(rules + kMatchIdOffset, 31337);
  {
    fake_game::EntitySystemBuilder entities(layout);
    const std::uint64_t proxy = entities.add(1, "C_CitadelGameRulesProxy", 0x600);
    // 0x5F0 must equal the offset declared for m_pGameRules below, since that is where the pointer
    // to the rules is looked for. The 8-byte pointer ends at 0x5F8, within the entity's 0x600
    // bytes.
    layout.put<std::uint64_t>(proxy + 0x5F0, rules);
  }
  fake_game::SchemaBuilder b(layout);
  const std::uint64_t int32 = b.type("int32");
  const std::uint64_t bindings[] = {
      b.binding("C_CitadelGameRulesProxy", b.class_info({"C_CitadelGameRulesProxy", 0x600, {{"m_pGameRules", 0x5F0}}})),
      b.binding("C_CitadelGameRules", b.class_info({"C_CitadelGameRules", 0x100,
                                                    {{"m_eGameState", kStateOffset, int32},
                                                     {"m_unMatchID", kMatchIdOffset},
                                                     {"m_bServerPaused", kPausedOffset}}})),
  };
  const std::uint64_t scopes[] = {b.scope("client.dll", bindings)};
  fake_game::global_with_pattern(layout, fake_game::kSchemaSystemPattern, b.system(scopes));
  return layout;
}

// Keeps the order of the events, so a comparison also fails on an extra event or one out of turn.
std::vector<std::string> kinds(const LiveTick& tick) {
  std::vector<std::string> out;
  for (const auto& event : tick.live_events) out.push_back(event.kind);
  return out;
}

// The steps build on each other: each tick is compared with the state the one before it left, and
// seq counts them all, so adding or removing a tick shifts the numbers expected later.
TEST(ReaderTick, EventsFromAChangingGameThenTheDetach) {
  QM_START_GAME(game, match_scenario());
  ReaderCore reader;
  QM_ATTACH_READER(reader, game);

  const LiveTick first = reader_tick(reader);
  ASSERT_EQ(first.read_error, std::nullopt);
  EXPECT_EQ(first.roster->seq, 1u);
  EXPECT_EQ(first.roster->match_state.game_phase, "GameInProgress");
  EXPECT_EQ(first.roster->match_state.match_id, "31337");
  EXPECT_EQ(first.roster->note, "in a match but no populated player controllers yet");
  EXPECT_EQ(first.census.game_state_name, "GameInProgress");
  EXPECT_EQ(first.census.game_state_raw, kGameInProgress);
  EXPECT_TRUE(first.census.has_game_rules_proxy);
  EXPECT_TRUE(first.roster_changed);
  EXPECT_TRUE(first.live_events.empty());

  const LiveTick same = reader_tick(reader);
  EXPECT_EQ(same.roster->seq, 2u);
  EXPECT_FALSE(same.roster_changed) << "only seq moved";

  ASSERT_TRUE(game.write_value<std::uint8_t>("rules", 1, kPausedOffset));
  const LiveTick paused = reader_tick(reader);
  EXPECT_EQ(kinds(paused), std::vector<std::string>{"pause"});
  EXPECT_TRUE(paused.roster_changed);

  ASSERT_TRUE(game.write_value<std::int32_t>("rules", kPostGame, kStateOffset));
  const LiveTick ended = reader_tick(reader);
  // The game is still paused here, yet "pause" does not come again: events follow changes between
  // ticks, not states.
  EXPECT_EQ(kinds(ended), std::vector<std::string>{"match_end"});
  EXPECT_EQ(ended.state_notes, std::vector<std::string>{"game state -> PostGame"});
  ASSERT_TRUE(ended.match_end);
  // The match id is a number here, while the document gives it as the text "31337".
  EXPECT_EQ(*ended.match_end, (MatchEnd{test::pid_of(game), 31337}));
  // Saved before the game exits; the last check compares it with the reader's counter, so neither
  // the failed tick nor the detached one may use up an event number.
  const std::uint64_t last_event = ended.live_events.back().seq;

  ASSERT_TRUE(game.exit());
  const LiveTick gone = reader_tick(reader);
  // The process's own end is what the tick reports, before any read fails.
  EXPECT_EQ(gone.read_error, "game process exited");
  EXPECT_EQ(gone.roster->note, "game process exited");
  // The fifth tick. A failed read still gives a document with its own seq.
  EXPECT_EQ(gone.roster->seq, 5u);

  // The poller detaches; numbering goes on where it stopped.
  reader_reset(reader);
  // A tick without an attachment is allowed: it returns a document whose note says so, and its seq
  // goes on to 6 instead of starting again at 1.
  const LiveTick detached = reader_tick(reader);
  EXPECT_EQ(detached.roster->seq, 6u);
  EXPECT_EQ(detached.roster->note, "not attached to deadlock.exe");
  EXPECT_EQ(reader.event_seq, last_event);
}

}  // namespace
}  // namespace qm::reader
