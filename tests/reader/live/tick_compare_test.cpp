// The live tick's comparison between ticks, as sequences of ticks made in
// the test: which events, notes and match ends each tick gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "reader/live/tick_compare.h"

namespace qm::reader {
namespace {

// The counters default to 0, so a test names only those it wants to move. The player is not local,
// see local() for that.
LivePlayer player(std::int32_t slot, std::int32_t kills = 0, std::int32_t deaths = 0, std::int32_t assists = 0) {
  LivePlayer p;
  p.slot = slot;
  p.kills = kills;
  p.deaths = deaths;
  p.assists = assists;
  return p;
}

// The local flag matters because the ultimate check looks at the local player alone, and a parry
// event takes its slot from that player.
LivePlayer local(std::int32_t slot, float ult = 0) {
  LivePlayer p = player(slot);
  p.is_local = true;
  p.ult_cast_completed = ult;
  return p;
}

// The defaults describe a running, unpaused match. The id here is text and ends up in the events,
// while the number that goes into a match end is passed separately to Ticker::tick.
LiveSnapshot roster(std::vector<LivePlayer> players, std::string phase = "GameInProgress", std::string match_id = "77",
                    bool paused = false) {
  LiveSnapshot snapshot;
  snapshot.in_match = true;
  snapshot.match_state.match_id = std::move(match_id);
  snapshot.match_state.game_phase = std::move(phase);
  snapshot.match_state.clock = 61.5f;
  snapshot.match_state.paused = paused;
  snapshot.players = std::move(players);
  return snapshot;
}

// Runs ticks one after another, carrying the state as the reader does.
struct Ticker {
  TickState state;
  TickComparison tick(const LiveSnapshot& snapshot, const ModifierSamples& modifiers = {},
                      std::uint64_t match_id = 77) {
    std::optional<std::string> name;
    // An empty phase stands for a tick whose game state was not read, which tick_compare receives
    // as no name at all.
    if (!snapshot.match_state.game_phase.empty()) name = snapshot.match_state.game_phase;
    // The state is moved in, so it must be filled again from the result before the next tick. The
    // 4242 is the game process that a match end carries.
    TickComparison out = tick_compare(std::move(state), {snapshot, name, modifiers, match_id, 4242});
    // Copied rather than moved, so the returned comparison keeps its own state for tests that look
    // at it.
    state = out.state;
    return out;
  }
};

std::vector<std::string> kinds(const TickComparison& tick) {
  std::vector<std::string> out;
  for (const auto& event : tick.events) out.push_back(event.kind);
  return out;
}

using Kinds = std::vector<std::string>;

TEST(TickCompare, CountersRaiseEventsOnlyAgainstAKnownSlot) {
  Ticker ticker;
  // Slot 1 already has 3 kills and 1 death here, but with no earlier value there is no rise to
  // report.
  EXPECT_EQ(kinds(ticker.tick(roster({player(1, 3, 1, 0)}))), Kinds{}) << "the first tick only remembers";

  // Slot 1 goes from 3/1/0 to 5/2/1, so each counter rises. The kill count rises by two yet gives
  // one event, with "+2" as its detail.
  const TickComparison rose = ticker.tick(roster({player(1, 5, 2, 1), player(2, 4, 4, 4)}));
  EXPECT_EQ(kinds(rose), (Kinds{"kill", "death", "assist"})) << "slot 2 is new: nothing for it";
  ASSERT_EQ(rose.events.size(), 3u);
  EXPECT_EQ(rose.events[0].slot, 1);
  EXPECT_EQ(rose.events[0].detail, "+2");
  EXPECT_EQ(rose.events[0].match_id, "77");
  EXPECT_EQ(rose.events[0].clock, 61.5f);
  // The death rose by just one, and its event carries no detail.
  EXPECT_EQ(rose.events[1].detail, std::nullopt);

  // Kills of slot 1 fall from 5 to 4 and its other counters stand still. Slot 2 goes from 4 to 5
  // deaths, which now counts since the last tick stored it.
  EXPECT_EQ(kinds(ticker.tick(roster({player(1, 4, 2, 1), player(2, 4, 5, 4)}))), Kinds{"death"})
      << "a fall gives nothing, slot 2 is known now";
}

TEST(TickCompare, TheLocalUltimateMustClearTheMargin) {
  struct Case {
    float next;
    // All four start from 100. A rise of about 0.04 is too small and one of about 0.06 is enough,
    // while a fall to 99 and a negative value give nothing.
    Kinds expected;
  } cases[] = {{100.04f, {}}, {100.06f, {"ult"}}, {99.0f, {}}, {-1.0f, {}}};
  for (const auto& c : cases) {
    // A new Ticker for each case keeps the value stored by one from becoming the base of the next.
    Ticker ticker;
    EXPECT_EQ(kinds(ticker.tick(roster({local(0, 100.0f)}))), Kinds{});
    const TickComparison out = ticker.tick(roster({local(0, c.next)}));
    EXPECT_EQ(kinds(out), c.expected) << c.next;
    if (!out.events.empty()) {
      EXPECT_EQ(out.events[0].slot, 0);
    }
  }
  // A negative value is never stored: the next rise is measured from 100.
  Ticker ticker;
  ticker.tick(roster({local(0, 100.0f)}));
  ticker.tick(roster({local(0, -1.0f)}));
  // Had -1 been stored, this would look like a rise of about 101 and raise an event. Against the
  // kept 100 it is only 0.04.
  EXPECT_EQ(kinds(ticker.tick(roster({local(0, 100.04f)}))), Kinds{});
  // Another player's ultimate is none of our business.
  Ticker other;
  // Slot 3 is known after this tick, so the jump to 500 below stays silent only because the player
  // is not local.
  other.tick(roster({player(3)}));
  LivePlayer late = player(3);
  late.ult_cast_completed = 500;
  EXPECT_EQ(kinds(other.tick(roster({late}))), Kinds{});
}

TEST(TickCompare, ParriesRaiseAtOnceAndThenOnlyOnARise) {
  // Each tick holds the local player in slot 2 and an enemy in slot 7 that carries the parry
  // value.
  auto parried = [](float value) {
    LivePlayer enemy = player(7);
    enemy.parried_by_local = value;
    return roster({local(2), enemy});
  };
  Ticker ticker;
  // Unlike the counters, a parry needs no earlier tick: a value already there on the first one
  // raises the event.
  const TickComparison first = ticker.tick(parried(12.5f));
  ASSERT_EQ(kinds(first), Kinds{"parry"});
  EXPECT_EQ(first.events[0].slot, 2);
  // The event's own slot is the local player, who parried, and the other slot is the player who
  // was parried.
  EXPECT_EQ(first.events[0].other_slot, 7);
  EXPECT_EQ(kinds(ticker.tick(parried(12.5f))), Kinds{});
  // A rise of about 0.02 is too small to count as a new parry.
  EXPECT_EQ(kinds(ticker.tick(parried(12.52f))), Kinds{});
  EXPECT_EQ(kinds(ticker.tick(parried(std::numeric_limits<float>::infinity()))), Kinds{});
  EXPECT_EQ(kinds(ticker.tick(parried(std::numeric_limits<float>::quiet_NaN()))), Kinds{});
  // This also proves that neither infinity nor NaN was stored, because 30 would not compare as
  // greater than either of them.
  EXPECT_EQ(kinds(ticker.tick(parried(30.0f))), Kinds{"parry"});

  LivePlayer enemy = player(7);
  enemy.parried_by_local = 1;
  Ticker nobody_local;
  const TickComparison out = nobody_local.tick(roster({enemy}));
  ASSERT_EQ(kinds(out), Kinds{"parry"});
  // With no local player in the roster the parry is still reported, but without the slot of who
  // did it.
  EXPECT_EQ(out.events[0].slot, std::nullopt);
}

TEST(TickCompare, PauseAndUnpause) {
  Ticker ticker;
  // The state starts as not paused, so a game already paused on the first tick gives its event at
  // once. The second tick shows that the event marks the change, not the condition.
  EXPECT_EQ(kinds(ticker.tick(roster({}, "GameInProgress", "77", true))), Kinds{"pause"});
  EXPECT_EQ(kinds(ticker.tick(roster({}, "GameInProgress", "77", true))), Kinds{});
  EXPECT_EQ(kinds(ticker.tick(roster({}, "GameInProgress", "77", false))), Kinds{"unpause"});
}

TEST(TickCompare, GameStateNotesMatchEndAndMatchStart) {
  // What one tick is given and what it must produce. The match_end flag is the separate result of
  // that name, not the "match_end" event, and the two can differ.
  struct Step {
    const char* phase;
    const char* match_id;
    std::vector<std::string> notes;
    Kinds events;
    bool match_end;
  };
  // A single ticker runs through all rows, so each expectation depends on the rows before it.
  // GameOver after PostGame repeats the event but not the match end, since the match was already
  // over, and RoundEnded gives a match end with no event.
  const std::vector<Step> steps = {
      {"GameInProgress", "77", {}, {}, false},
      {"GameInProgress", "77", {}, {}, false},
      {"PostGame", "77", {"game state -> PostGame"}, {"match_end"}, true},
      {"PostGame", "77", {}, {}, false},
      {"GameOver", "77", {"game state -> GameOver"}, {"match_end"}, false},
      {"GameInProgress", "77", {"game state -> GameInProgress"}, {"match_start"}, false},
      {"End", "77", {"game state -> End"}, {"match_end"}, true},
      {"GameInProgress", "0", {"game state -> GameInProgress"}, {}, false},
      // The id read before the game wrote it: the start comes with the id.
      {"GameInProgress", "77", {}, {"match_start"}, false},
      {"GameInProgress", "77", {}, {}, false},
      {"RoundEnded", "77", {"game state -> RoundEnded"}, {}, true},
      {"GameInProgress", "77", {"game state -> GameInProgress"}, {"match_start"}, false},
      {"Abandoned", "77", {"game state -> Abandoned"}, {"match_end"}, true},
      {"End", "77", {"game state -> End"}, {"match_end"}, false},
      {"GameInProgress", "77", {"game state -> GameInProgress"}, {"match_start"}, false},
      {"PostGame_PlayOfTheGame", "77", {"game state -> PostGame_PlayOfTheGame"}, {"match_end"}, true},
  };
  Ticker ticker;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    const TickComparison out = ticker.tick(roster({}, step.phase, step.match_id));
    EXPECT_EQ(out.state_notes, step.notes) << "tick " << i;
    EXPECT_EQ(kinds(out), step.events) << "tick " << i;
    EXPECT_EQ(out.match_end.has_value(), step.match_end) << "tick " << i;
    if (out.match_end) {
      // The id is the number 77 that Ticker passes by default, not the text from the row.
      EXPECT_EQ(*out.match_end, (MatchEnd{4242, 77}));
    }
  }
}

TEST(TickCompare, MatchEndCarriesTheLastKnownMatchId) {
  Ticker ticker;
  ticker.tick(roster({}), {}, 901);
  // The number is 0 on the very tick that ends the match, so the 901 of the tick before has to be
  // used.
  const TickComparison out = ticker.tick(roster({}, "PostGame"), {}, 0);
  ASSERT_TRUE(out.match_end);
  EXPECT_EQ(out.match_end->match_id, 901u);

  TickState fresh;
  const LiveSnapshot finished = roster({}, "PostGame");
  const ModifierSamples none;
  // Each of these two calls starts from an empty state and leaves out one input, which alone must
  // be enough to prevent a match end.
  EXPECT_FALSE(tick_compare({}, {finished, "PostGame", none, 5, std::nullopt}).match_end) << "no game process";
  EXPECT_FALSE(tick_compare({}, {finished, std::nullopt, none, 5, 4242}).match_end) << "no state read";
}

// Both sides of a comparison go through this, so the tests check which lines appear but not their
// order.
std::vector<std::string> sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(TickCompare, ModifierLines) {
  // The pawn's address appears in the lines as lower-case hex, so 0xA00 becomes pawn@0xa00.
  constexpr std::uint64_t kPawn = 0xA00, kGone = 0xB00;
  Ticker ticker;
  // A sample holds name, ability, caster, serial and stacks. The pawn's address and the serial
  // together identify a modifier from one tick to the next.
  EXPECT_EQ(ticker.tick(roster({}), {{kPawn, {{"slow", {}, {}, 1, 1}}}, {kGone, {{"burn", {}, {}, 5, 1}}}})
                .modifier_notes,
            std::vector<std::string>{})
      << "nothing to compare with yet";

  // Slow keeps serial 1 and goes from 1 to 2 stacks, while serials 2 and 3 are new. Haste has no
  // ability and no caster, so its line leaves out both parts.
  const TickComparison second = ticker.tick(
      roster({}), {{kPawn, {{"slow", {}, {}, 1, 2}, {"shield", "ability_ward", "hero_ward", 2, 1}, {"haste", {}, {}, 3, 1}}}});
  EXPECT_EQ(sorted(second.modifier_notes),
            sorted({"~ slow stacks 1 -> 2 on pawn@0xa00", "+ shield [ability_ward] on pawn@0xa00 by hero_ward",
                    "+ haste on pawn@0xa00"}))
      << "the vanished pawn's burn gives no line";

  // Slow is gone while its pawn is still sampled, so this time there is a line for it. Haste comes
  // twice under serial 3, and its last entry makes the change 1 -> 4.
  const TickComparison third = ticker.tick(
      roster({}), {{kPawn, {{"shield", "ability_ward", "hero_ward", 2, 1}, {"haste", {}, {}, 3, 1}, {"haste", {}, {}, 3, 4}}}});
  EXPECT_EQ(sorted(third.modifier_notes), sorted({"- slow off pawn@0xa00", "~ haste stacks 1 -> 4 on pawn@0xa00"}));
  EXPECT_EQ(ticker.state.modifier_prev.at(ModifierKey{kPawn, 3}), (ModifierSeen{"haste", 4}))
      << "a repeated serial keeps the last";

  // Haste is listed once with 4 stacks, equal to what was kept, so nothing is written. Had the
  // first duplicate been kept, this would be a change from 1 to 4.
  EXPECT_EQ(ticker.tick(roster({}), {{kPawn, {{"shield", "ability_ward", "hero_ward", 2, 1}, {"haste", {}, {}, 3, 4}}}})
                .modifier_notes,
            std::vector<std::string>{});
}

TEST(TickCompare, EventsAreNumberedAcrossTicks) {
  Ticker ticker;
  ticker.state.event_seq = 40;  // as left by an earlier attach
  ticker.tick(roster({player(1)}, "GameInProgress", "77", true));
  // The pause on the first tick took number 41. This one adds a kill, a death and the unpause,
  // numbered 42 to 44.
  const TickComparison out = ticker.tick(roster({player(1, 1, 1)}, "GameInProgress", "77", false));
  ASSERT_EQ(out.events.size(), 3u);
  EXPECT_EQ(out.events[0].seq, 42u);
  EXPECT_EQ(out.events[2].seq, 44u);
  EXPECT_EQ(out.state.event_seq, 44u);
}

}  // namespace
}  // namespace qm::reader
