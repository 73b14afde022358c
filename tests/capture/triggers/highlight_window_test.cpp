// Highlight windows driven as the tick drives them: arm at a recording-clock
// time, then close at the tick's time, and look at what comes out.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "capture/triggers/highlight_close.h"
#include "capture/triggers/local_event.h"
#include "capture/triggers/stat_ring.h"
#include "fixtures/log_capture.h"

namespace qm::capture {
namespace {

using log::Level;

// Drives the life of a highlight window through the trigger state. Events arm one pending smart
// window, which later events extend, and also individual clips, which are kept in a list. Closing
// at a given time takes the finished windows out of the state and returns them, the smart one
// first, so calls build on one another and their order matters. The tests cover when a window
// ends, when a smart one replaces the individual clips it covers, and which kinds of event may arm
// what.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The switches for the single kinds of event keep their defaults, under which deaths are not
// captured.
store::HighlightPrefs prefs(bool smart, bool individual) {
  store::HighlightPrefs p;
  p.enabled = true;
  p.smartHighlights = smart;
  p.individualClips = individual;
  return p;
}

// Changes the state it is given: a window that is returned is no longer in it, so a second call at
// the same time returns nothing. The default minimum of 0 lets a smart window without any score
// count as kept.
std::vector<HighlightWindow> close_at(TriggerState& state, double now, double min_impact = 0,
                                      std::span<const MatchEventRecord> timeline = {}) {
  return highlight_windows_close(state, now, std::nullopt, timeline, min_impact);
}

std::vector<std::string> kinds(const std::vector<ClipEventMarker>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.type);
  return out;
}

// Each event moves the end to its own time plus 5, so the last one, at 6, gives 11, while the
// anchor stays at the first event. The clip's start would be 0 - 10 but is held at 0. The end
// itself is inclusive: 10.99 is too early and 11 closes.
TEST(HighlightWindow, EventsCloseTogetherMergeIntoOneSmartHighlight) {
  TriggerState state;
  for (double t : {0.0, 3.0, 6.0}) highlight_arm(state.pending_highlight, "kill", t, 10, 5);
  ASSERT_TRUE(state.pending_highlight);
  EXPECT_EQ(state.pending_highlight->anchor, 0);
  EXPECT_EQ(state.pending_highlight->end, 11);
  EXPECT_EQ(window_clip_start(*state.pending_highlight), 0);

  EXPECT_TRUE(close_at(state, 10.99).empty());
  auto ready = close_at(state, 11);
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_TRUE(ready[0].smart);
  EXPECT_EQ(kinds(ready[0].events), (std::vector<std::string>{"kill", "kill", "kill"}));
  EXPECT_TRUE(ready[0].breakdown);
  EXPECT_FALSE(state.pending_highlight);
}

// The end is the smaller of the last event plus 5 and the anchor plus 180. The event at 176 would
// give 181 and is capped to 180. Arming comes before closing in the loop, so the event at 180
// still joins the window that closes in the same step, and the one at 184 opens a new window.
TEST(HighlightWindow, ASmartHighlightEndsAtMostThreeMinutesAfterItsFirstEvent) {
  TriggerState state;
  std::vector<HighlightWindow> closed;
  for (double t = 0; t <= 300; t += 4) {
    highlight_arm(state.pending_highlight, "assist", t, 10, 5);
    for (auto& w : close_at(state, t)) closed.push_back(std::move(w));
  }
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].anchor, 0);
  EXPECT_EQ(closed[0].end, 180);
  EXPECT_EQ(closed[0].events.size(), 46u);  // 0, 4, ..., 180
  ASSERT_TRUE(state.pending_highlight);
  EXPECT_EQ(state.pending_highlight->anchor, 184);
  EXPECT_EQ(state.pending_highlight->end, 305);  // the last event, at 300, plus 5
}

TEST(HighlightWindow, AnExtensionAtATimeThatIsNotANumberTakesTheCap) {
  std::optional<HighlightWindow> pending;
  highlight_arm(pending, "kill", 20, 10, 5);
  // The new end would be NaN plus 5, which cannot be compared, so the window takes its cap of 20 +
  // 180 = 200 and still has an end at which it can close. The event itself is kept.
  highlight_arm(pending, "kill", kNaN, 10, 5);
  EXPECT_EQ(pending->end, 200);
  EXPECT_EQ(pending->events.size(), 2u);
  // And a clock that is not a number closes nothing.
  TriggerState state{.pending_highlight = pending,
                     .individual_clips = {individual_window("kill", 20, 10, 5)}};
  EXPECT_TRUE(close_at(state, kNaN).empty());
  EXPECT_TRUE(state.pending_highlight);
  EXPECT_EQ(state.individual_clips.size(), 1u);
}

// A ring in which the player gets one kill just after t = 20.
StatRing one_kill_ring() { return {{.time = 10, .kills = 0}, {.time = 21, .kills = 1}}; }

// One kill arms both a smart window and an individual clip over 10 to 25, and the ring's single
// kill scores 100. Minimums of 100 and 101 lie on either side of the limit: at 100 the smart
// window is kept and the individual clip dropped, and at 101 both come back.
TEST(HighlightWindow, ASavedSmartHighlightDedupesTheIndividualClipsItCovers) {
  for (double min_impact : {0.0, 100.0, 101.0}) {
    testing::LogCapture logs;
    TriggerState state{.stat_ring = one_kill_ring()};
    local_event_arm(state, "kill", 20, prefs(true, true));
    ASSERT_EQ(state.individual_clips.size(), 1u);
    EXPECT_EQ(window_clip_start(state.individual_clips[0]), 10);
    EXPECT_EQ(state.individual_clips[0].end, 25);

    auto ready = close_at(state, 25, min_impact);
    const auto deduped =
        logs.matching(Level::Info, "auto-capture: deduped 1 individual clip(s) fully covered by the saved highlight");
    ASSERT_FALSE(ready.empty());
    // The smart window is returned even when its score is below the minimum, so a caller cannot
    // take its presence to mean that a clip will be saved.
    EXPECT_TRUE(ready[0].smart);
    EXPECT_EQ(ready[0].score, 100);
    if (min_impact <= 100) {
      EXPECT_EQ(ready.size(), 1u) << min_impact;
      EXPECT_EQ(deduped.size(), 1u) << min_impact;
    } else {
      // Too little impact to be kept: the individual clip is saved on its own.
      ASSERT_EQ(ready.size(), 2u);
      EXPECT_FALSE(ready[1].smart);
      EXPECT_FALSE(ready[1].breakdown);
      EXPECT_TRUE(deduped.empty());
    }
    EXPECT_TRUE(state.individual_clips.empty());
  }
}

TEST(HighlightWindow, AnIndividualClipInsideAnOpenSmartHighlightWaitsForIt) {
  for (double min_impact : {0.0, 1000.0}) {
    TriggerState state{.stat_ring = one_kill_ring()};
    local_event_arm(state, "kill", 20, prefs(true, true));
    highlight_arm(state.pending_highlight, "burst", 24, 10, 5);  // the smart one now ends at 29
    // The individual clip ended at 25 but is held back, because only the closing of the smart
    // window decides whether it is a duplicate.
    EXPECT_TRUE(close_at(state, 25, min_impact).empty());
    EXPECT_EQ(state.individual_clips.size(), 1u);

    auto ready = close_at(state, 29, min_impact);
    ASSERT_EQ(ready.size(), min_impact == 0 ? 1u : 2u);
    EXPECT_TRUE(ready[0].smart);
  }
  // One that starts before the open smart highlight is not covered by it.
  TriggerState state;
  local_event_arm(state, "kill", 0, prefs(false, true));
  // This smart window runs from 3 - 1 = 2 to 8, while the individual clip runs from 0 to 5. The
  // clip's first two seconds would be lost if it were dropped, so it closes at its own end without
  // waiting.
  highlight_arm(state.pending_highlight, "burst", 3, 1, 5);
  auto ready = close_at(state, 5);
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_FALSE(ready[0].smart);
  EXPECT_TRUE(state.pending_highlight);
}

TEST(HighlightWindow, IndividualClipsCloseInOrderAndTheOthersStayInOrder) {
  TriggerState state;
  // Each clip is told apart by its kind; it ends 5 s after its time.
  const std::pair<const char*, double> clips[] = {{"kill", 0}, {"death", 15}, {"assist", 3}, {"ult", 25}, {"parry", 4}};
  for (const auto& [kind, t] : clips) individual_clip_push(state.individual_clips, individual_window(kind, t, 2, 5));
  auto closed_kinds = [](const std::vector<HighlightWindow>& windows) {
    std::vector<std::string> out;
    for (const HighlightWindow& w : windows) out.push_back(w.events.at(0).type);
    return out;
  };
  EXPECT_EQ(closed_kinds(close_at(state, 10)), (std::vector<std::string>{"kill", "assist", "parry"}));
  EXPECT_EQ(closed_kinds(state.individual_clips), (std::vector<std::string>{"death", "ult"}));
  EXPECT_TRUE(close_at(state, 10).empty());
  EXPECT_EQ(closed_kinds(close_at(state, 30)), (std::vector<std::string>{"death", "ult"}));
  EXPECT_TRUE(state.individual_clips.empty());
}

TEST(HighlightWindow, AManualEventAlwaysDedupes) {
  testing::LogCapture logs;
  TriggerState state;
  individual_clip_push(state.individual_clips, individual_window("kill", 20, 10, 5));
  // Armed directly, because local_event_arm ignores the manual kind.
  highlight_arm(state.pending_highlight, "manual", 20, 10, 5);
  auto ready = close_at(state, 25, 1000);
  ASSERT_EQ(ready.size(), 1u);
  // The score of 0 is far below the minimum of 1000, so it is the manual event alone that makes
  // the window produce a clip and cover the individual one.
  EXPECT_EQ(ready[0].score, 0);
  EXPECT_TRUE(highlight_produces_clip(ready[0], 1000));
  EXPECT_EQ(logs.matching(Level::Info, "deduped 1 individual clip(s)").size(), 1u);
}

TEST(HighlightWindow, ContextEventsLeaveOutRepeatsOfTheWindowsOwnEvents) {
  HighlightWindow window = individual_window("death", 20, 10, 5);
  // The clip spans 10 to 25 s with both ends included, and offsets in milliseconds become seconds.
  // A record counts as a repeat only if its kind matches and its time is close: the death 30 ms
  // after the window's own is dropped, the one 60 ms after is kept, and so is the kill only 10 ms
  // away.
  const std::vector<MatchEventRecord> timeline = {
      {.kind = "death", .offset_ms = 9999},   // before the clip
      {.kind = "assist", .offset_ms = 10000},  // the clip's first instant
      {.kind = "death", .offset_ms = 20000},  // the window's own event
      {.kind = "kill", .offset_ms = 20010},   // another kind, close by
      {.kind = "death", .offset_ms = 20030},
      {.kind = "death", .offset_ms = 20060},
      {.kind = "ult", .offset_ms = 25000},   // the clip's last instant
      {.kind = "ult", .offset_ms = 25001},   // after it
  };
  // Planted to show that attaching replaces the earlier context events instead of adding to them.
  window.context_events = {{"stale", 1}};
  window_context_events_attach(window, timeline);
  EXPECT_EQ(window.context_events, (std::vector<ClipEventMarker>{
                                       {"assist", 10.0}, {"kill", 20.01}, {"death", 20.06}, {"ult", 25.0}}));
}

TEST(HighlightWindow, BurstsAndRejuvSecuresNeverMakeIndividualClips) {
  TriggerState state;
  const auto both = prefs(true, true);
  // Samples are pushed in time order because each trigger comes from the change since earlier
  // ones: the damage rises by 2500 at time 1 and the rejuv count goes from 0 to 1 at time 2. The
  // damage then stays the same, and no second burst is expected.
  stat_ring_push(state, {.time = 0, .at_midboss = true}, std::nullopt, both);
  stat_ring_push(state, {.time = 1, .hero_damage = 2500, .team_rejuv_count = 0}, std::nullopt, both);
  stat_ring_push(state, {.time = 2, .hero_damage = 2500, .team_rejuv_count = 1}, std::nullopt, both);
  ASSERT_TRUE(state.pending_highlight);
  EXPECT_EQ(kinds(state.pending_highlight->events), (std::vector<std::string>{"burst", "rejuv"}));
  EXPECT_TRUE(state.individual_clips.empty());

  for (const char* kind : {"burst", "rejuv", "manual", "match_end"}) {
    TriggerState direct;
    // Given directly, these kinds arm nothing, not even the smart window. The burst and the rejuv
    // above got in through stat_ring_push.
    local_event_arm(direct, kind, 5, both);
    EXPECT_FALSE(direct.pending_highlight) << kind;
    EXPECT_TRUE(direct.individual_clips.empty()) << kind;
  }
}

TEST(HighlightWindow, EachKindArmsOnlyWhenItIsCaptured) {
  store::HighlightPrefs p = prefs(true, false);  // deaths are off by default
  for (const char* kind : {"kill", "assist", "ult", "parry"}) EXPECT_TRUE(event_kind_captured(kind, p)) << kind;
  EXPECT_FALSE(event_kind_captured("death", p));
  TriggerState state;
  local_event_arm(state, "death", 3, p);
  EXPECT_FALSE(state.pending_highlight);
  p.captureDeaths = true;
  p.captureKills = false;
  // With kills now switched off, this event must leave no trace, so the window that the death
  // opens next holds the death alone.
  local_event_arm(state, "kill", 4, p);
  local_event_arm(state, "death", 5, p);
  ASSERT_TRUE(state.pending_highlight);
  EXPECT_EQ(kinds(state.pending_highlight->events), (std::vector<std::string>{"death"}));
  EXPECT_TRUE(state.individual_clips.empty());
}

}  // namespace
}  // namespace qm::capture
