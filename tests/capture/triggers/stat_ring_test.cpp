// The stat ring fed sample by sample: what its guards, trim and triggers do,
// and what a sample reads of the players around the local one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "capture/triggers/local_event.h"
#include "capture/triggers/stat_ring.h"
#include "fixtures/log_capture.h"

namespace qm::capture {
namespace {

using log::Level;

// Only `enabled` is set; everything else keeps its default. The burst and rejuv tests below need
// smartHighlights and captureDamageBursts to be on by default, since they expect markers with
// these prefs and none once a switch is turned off.
const store::HighlightPrefs kPrefs = [] {
  store::HighlightPrefs p;
  p.enabled = true;
  return p;
}();

// No window counts as zero, the same as a window without that kind. A test that must know no
// window was opened has to check the optional itself.
std::size_t count_kind(const std::optional<HighlightWindow>& window, std::string_view kind) {
  if (!window) return 0;
  return std::ranges::count_if(window->events, [&](const ClipEventMarker& e) { return e.type == kind; });
}

// Against an assumed zero, 40 kills would be an impossible jump. With an empty ring there is
// nothing to compare with, so joining a match late must not warn.
TEST(StatRing, TheFirstSampleIsStoredWithoutAGuard) {
  testing::LogCapture logs;
  TriggerState state;
  stat_ring_push(state, {.time = 3, .hero_damage = 90000, .kills = 40, .assists = 30}, std::nullopt, kPrefs);
  EXPECT_EQ(state.stat_ring.size(), 1u);
  EXPECT_TRUE(logs.matching(Level::Warn, "anomaly").empty());
}

TEST(StatRing, CountersThatStopBelongingToThePawnResetTheRing) {
  const StatSample before{.time = 1, .hero_damage = 500, .object_damage = 200, .kills = 5, .deaths = 2,
                          .assists = 3, .team_rejuv_count = 0};
  // Each row is a copy of `before` one second later with only the named counters changed, so a
  // reset can be put down to that change alone.
  auto with = [&](auto change) {
    StatSample s = before;
    s.time = 2;
    change(s);
    return s;
  };
  // The jump limit lies between +6 and +7: assists 3 -> 9 pass, 3 -> 10 reset, and so do kills 5
  // -> 12. A decrease is named ahead of a jump when one sample has both. Damage has no upper
  // limit, so a rise from 500 to 1,000,000 is kept.
  const struct {
    const char* name;
    StatSample next;
    const char* reason;  // nullptr: no anomaly
  } rows[] = {
      {"kills 5 -> 4", with([](StatSample& s) { s.kills = 4; }), "cumulative counter decreased"},
      {"deaths down", with([](StatSample& s) { s.deaths = 1; }), "cumulative counter decreased"},
      {"hero damage down", with([](StatSample& s) { s.hero_damage = 499; }), "cumulative counter decreased"},
      {"objective damage down", with([](StatSample& s) { s.object_damage = 0; }), "cumulative counter decreased"},
      {"assists +7", with([](StatSample& s) { s.assists = 10; }), "impossible K/D/A jump"},
      {"assists +6", with([](StatSample& s) { s.assists = 9; }), nullptr},
      {"kills +7", with([](StatSample& s) { s.kills = 12; }), "impossible K/D/A jump"},
      {"kills -1 and assists +7", with([](StatSample& s) { s.kills = 4; s.assists = 10; }),
       "cumulative counter decreased"},
      {"damage far up", with([](StatSample& s) { s.hero_damage = 1'000'000; }), nullptr},
      {"kills read as the largest 32-bit value",
       with([](StatSample& s) { s.kills = std::numeric_limits<std::int32_t>::max(); }), "impossible K/D/A jump"},
  };
  for (const auto& row : rows) {
    testing::LogCapture logs;
    // The latch starts set and the rejuv baseline starts at 0, so that a reset has something to
    // clear. With default state the checks on both fields after the reset would prove less.
    TriggerState state{.last_team_rejuv_count = 0u, .burst_latched = true};
    // An older sample sits under `before` so that a full reset differs from replacing the last
    // entry: an accepted sample gives three entries, a reset leaves one.
    state.stat_ring.push_back({.time = 0});
    state.stat_ring.push_back(before);
    StatSample next = row.next;
    next.team_rejuv_count = 1;  // a rise that a reset must not read as a secure
    stat_ring_push(state, next, std::nullopt, kPrefs);
    const auto warned = logs.matching(Level::Warn, "auto-capture: local-player counter anomaly (");
    if (!row.reason) {
      EXPECT_TRUE(warned.empty()) << row.name;
      EXPECT_EQ(state.stat_ring.size(), 3u) << row.name;
      continue;
    }
    ASSERT_EQ(warned.size(), 1u) << row.name;
    EXPECT_EQ(warned[0], fmt::format("auto-capture: local-player counter anomaly ({}) — pawn swapped under the "
                                     "recording; resetting stat ring",
                                     row.reason))
        << row.name;
    // The sample that caused the reset is kept as the ring's only entry. The next push is then
    // compared with the new counters and not with those of the old pawn.
    EXPECT_EQ(state.stat_ring, (StatRing{next})) << row.name;
    EXPECT_FALSE(state.burst_latched) << row.name;
    // Ending at 1 with no log line shows that the old baseline of 0 was dropped first and the new
    // sample's count was then taken as the baseline. Had the 0 survived, 0 -> 1 would read as a
    // secure.
    EXPECT_EQ(state.last_team_rejuv_count, 1u) << row.name;
    EXPECT_TRUE(logs.matching(Level::Info, "team rejuv counter").empty()) << row.name;
  }
}

// The limit is inclusive: with the newest sample at 260.0 the one at 0 stays, and at 260.5 it is
// trimmed. The newest sample itself stays in both cases.
TEST(StatRing, KeepsTheLast260Seconds) {
  for (const auto& [newest, kept] : {std::pair{260.0, 2u}, std::pair{260.5, 1u}}) {
    TriggerState state;
    stat_ring_push(state, {.time = 0}, std::nullopt, kPrefs);
    stat_ring_push(state, {.time = newest}, std::nullopt, kPrefs);
    EXPECT_EQ(state.stat_ring.size(), kept) << newest;
    EXPECT_EQ(state.stat_ring.back().time, newest);
  }
}

// A clock that is missing, zero, negative or NaN falls back to the lowest threshold, 2000.
// Infinity gives the same 5000 as 2700 s, so the threshold is capped and does not grow with the
// clock for ever.
TEST(StatRing, TheBurstThresholdFollowsTheGameClock) {
  const struct {
    std::optional<float> clock;
    double threshold;
  } rows[] = {{900.0f, 3500},
              {2700.0f, 5000},
              {std::nullopt, 2000},
              {0.0f, 2000},
              {-60.0f, 2000},
              {std::numeric_limits<float>::quiet_NaN(), 2000},
              {std::numeric_limits<float>::infinity(), 5000}};
  for (const auto& row : rows) EXPECT_EQ(burst_threshold(row.clock), row.threshold) << row.clock.value_or(-1);
}

// The rises are 2000, 1500, 1100 and 2000. The first reaches the 2000 used without a clock and
// arms one burst; 1500 is below it but keeps the latch, so nothing is added; 1100 releases the
// latch; the last 2000 arms the second burst. Latch and release levels therefore differ, which
// keeps one long fight from arming again and again.
TEST(StatRing, TheBurstLatchArmsOncePerFight) {
  // 29 s apart, so each sample's 30 s of damage is its rise over the one before.
  const struct {
    std::int64_t hero_damage;
    bool latched;
    std::size_t bursts;
  } steps[] = {{0, false, 0}, {2000, true, 1}, {3500, true, 1}, {4600, false, 1}, {6600, true, 2}};
  TriggerState state;
  double t = 0;
  for (const auto& step : steps) {
    stat_ring_push(state, {.time = t, .hero_damage = step.hero_damage}, std::nullopt, kPrefs);
    // The sample just pushed is the last entry, so size - 2 is the step before it. The steps end
    // at 116 s, well inside the 260 s the ring keeps, so no entry is trimmed on the way.
    EXPECT_EQ(stat_ring_recent_damage(state.stat_ring),
              state.stat_ring.size() < 2 ? 0 : step.hero_damage - state.stat_ring[state.stat_ring.size() - 2].hero_damage);
    EXPECT_EQ(state.burst_latched, step.latched) << t;
    EXPECT_EQ(count_kind(state.pending_highlight, "burst"), step.bursts) << t;
    t += 29;
  }
  // Bursts need both switches.
  for (auto flag : {&store::HighlightPrefs::captureDamageBursts, &store::HighlightPrefs::smartHighlights}) {
    // A fresh copy on each turn leaves just one switch off at a time, so each switch is shown to
    // be enough to stop bursts by itself.
    store::HighlightPrefs off = kPrefs;
    off.*flag = false;
    TriggerState quiet;
    stat_ring_push(quiet, {.time = 0}, std::nullopt, off);
    // A rise of 9000 in one second is far over any threshold, so only the switch can explain that
    // neither the latch nor a window appears.
    stat_ring_push(quiet, {.time = 1, .hero_damage = 9000}, std::nullopt, off);
    EXPECT_FALSE(quiet.burst_latched);
    EXPECT_FALSE(quiet.pending_highlight);
  }
}

TEST(StatRing, RecentDamageLooksBackThirtySeconds) {
  EXPECT_EQ(stat_ring_recent_damage({}), 0);
  EXPECT_EQ(stat_ring_recent_damage({{.time = 0, .hero_damage = 100}, {.time = 30, .hero_damage = 900},
                                     {.time = 31, .hero_damage = 1000}}),
            100);  // from the sample at 30: the one at 0 is 31 s old
  // A sample exactly 30 s old still counts as the base: 900 - 100 = 800.
  EXPECT_EQ(stat_ring_recent_damage({{.time = 0, .hero_damage = 100}, {.time = 30, .hero_damage = 900}}), 800);
  // A falling counter gives 0 and not -800, so callers can compare the result with a threshold
  // without handling negative damage.
  EXPECT_EQ(stat_ring_recent_damage({{.time = 0, .hero_damage = 900}, {.time = 1, .hero_damage = 100}}), 0);
}

TEST(StatRing, ARejuvSecureAtTheCrystalArmsOnce) {
  testing::LogCapture logs;
  TriggerState state;
  stat_ring_push(state, {.time = 0, .team_rejuv_count = 0, .at_midboss = true}, std::nullopt, kPrefs);
  // The player has left the crystal by the time the count rises, but was there 10 s earlier. That
  // is recent enough for the secure to arm the highlight.
  stat_ring_push(state, {.time = 10, .team_rejuv_count = 1}, std::nullopt, kPrefs);
  // Being at the crystal again does not arm a second time: 1 -> 2 means more teammates hold the
  // same rejuv, and only the rise from 0 counted as the secure.
  stat_ring_push(state, {.time = 20, .team_rejuv_count = 2, .at_midboss = true}, std::nullopt, kPrefs);
  // The "at crystal" part of the line tells of the current sample only. It reads false for the
  // secure that did arm, because the look back over earlier samples is not part of it.
  EXPECT_EQ(logs.matching(Level::Info, "auto-capture: team rejuv counter"),
            (std::vector<std::string>{"auto-capture: team rejuv counter 0 -> 1 (SECURE; at crystal: false)",
                                      "auto-capture: team rejuv counter 1 -> 2 (more holders, same secure; at "
                                      "crystal: true)"}));
  EXPECT_EQ(count_kind(state.pending_highlight, "rejuv"), 1u);
  EXPECT_EQ(state.last_team_rejuv_count, 2u);
}

// In the first row the rise comes 31.5 s after the crystal, so it is logged but arms nothing. The
// other rows log nothing at all: a first sample has no earlier count, 2 -> 0 is no rise, and 0 ->
// 0xFFFFFFFF is refused as a misread even though the player is at the crystal.
TEST(StatRing, ARejuvSecureAwayFromTheCrystalOnlyLogs) {
  const struct {
    const char* name;
    std::vector<StatSample> samples;
    std::size_t secures_logged;
  } rows[] = {
      {"crystal more than 30 s ago",
       {{.time = 0, .at_midboss = true}, {.time = 31}, {.time = 31.5, .team_rejuv_count = 1}},
       1},
      {"the first sample after a reset only records the baseline", {{.time = 5, .team_rejuv_count = 1}}, 0},
      {"a counter going down", {{.time = 0, .team_rejuv_count = 2, .at_midboss = true}, {.time = 1}}, 0},
      {"a counter read as a huge value",
       {{.time = 0, .at_midboss = true}, {.time = 1, .team_rejuv_count = 0xFFFFFFFFu, .at_midboss = true}},
       0},
  };
  for (const auto& row : rows) {
    testing::LogCapture logs;
    TriggerState state;
    for (const StatSample& s : row.samples) stat_ring_push(state, s, std::nullopt, kPrefs);
    EXPECT_EQ(logs.matching(Level::Info, "team rejuv counter").size(), row.secures_logged) << row.name;
    EXPECT_EQ(count_kind(state.pending_highlight, "rejuv"), 0u) << row.name;
    // The baseline follows the newest sample even when its count was refused or fell, so the next
    // sample is compared with what was last read.
    EXPECT_EQ(state.last_team_rejuv_count, row.samples.back().team_rejuv_count) << row.name;
  }
  // Without smart highlights there is no rejuv tracking at all.
  store::HighlightPrefs off = kPrefs;
  off.smartHighlights = false;
  TriggerState state;
  stat_ring_push(state, {.time = 0, .team_rejuv_count = 3}, std::nullopt, off);
  EXPECT_FALSE(state.last_team_rejuv_count);
}

// Ten kills exactly 2 s apart form one run, as a gap of 2 s still counts as within. The first
// eight arm, the ninth logs the warning and the tenth is dropped without a second one.
TEST(KindRun, ARunOfNineQuickEventsStopsArmingUntilItBreaks) {
  testing::LogCapture logs;
  TriggerState state;
  store::HighlightPrefs smart_only = kPrefs;
  smart_only.individualClips = false;
  for (int i = 0; i < 10; ++i) local_event_arm(state, "kill", i * 2.0, smart_only);
  EXPECT_EQ(count_kind(state.pending_highlight, "kill"), 8u);
  EXPECT_EQ(logs.matching(Level::Warn, ""),
            (std::vector<std::string>{"auto-capture: 9 'kill' events in a row within 2s of each other — stat-counter "
                                      "anomaly (post-game scoreboard?); suppressing clip arming until the run "
                                      "breaks"}));
  local_event_arm(state, "assist", 18.5, smart_only);  // runs of other kinds are their own
  EXPECT_EQ(count_kind(state.pending_highlight, "assist"), 1u);
  // The last kill was at 18, so 20.5 is a gap of 2.5 s and starts a new run at count 1. Suppressed
  // events still move last_time: had it stayed at 14, the kill at 18 would already have broken the
  // run.
  local_event_arm(state, "kill", 20.5, smart_only);
  EXPECT_EQ(count_kind(state.pending_highlight, "kill"), 9u);
  EXPECT_EQ(state.kind_runs.at("kill"), (KindRun{.last_time = 20.5, .count = 1}));
  EXPECT_EQ(logs.matching(Level::Warn, "").size(), 1u);
}

TEST(KindRun, ATimeThatIsNotANumberBreaksTheRun) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  KindRuns runs;
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(kind_run_allows(runs, "kill", i * 1.0));
  // This would be the ninth event in a row and refused if it carried the run on. A NaN time
  // compares as neither near nor far, so it has to be treated as a break.
  EXPECT_TRUE(kind_run_allows(runs, "kill", nan));
  EXPECT_EQ(runs.at("kill").count, 1u);
  // The event at 10 also starts afresh, since its gap from NaN is not a number. It counts as 1,
  // the one at 17 as 8, and 18 is the ninth and refused. Had 10 continued from the NaN event, 17
  // would have been refused already.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(kind_run_allows(runs, "kill", 10 + i * 1.0)) << i;
  EXPECT_FALSE(kind_run_allows(runs, "kill", 18));
}

TEST(StatSampleTake, ReadsTheLocalPlayerAndWhoIsNear) {
  // The second modifier differs from the crystal's by a trailing 2, so names must match whole: the
  // sample reads capturing but not at_midboss.
  const SamplePlayer local{.slot = 1, .team = 3, .alive = true, .pos = {100, 0, 0}, .kills = 4, .deaths = 1,
                           .assists = 2, .hero_damage = 12000, .object_damage = 800, .health = 300,
                           .max_health = 900,
                           .modifiers = {"CCitadel_Modifier_CP_Capturer", "CCitadel_Modifier_CanDamageMidBoss2"}};
  // The radius is 700, inclusive and measured on all three axes. Slot 6 is only 100 away, but a
  // position of all zeros means it is not known. The last entry is skipped by its slot although
  // its team differs, so the local player is never counted as their own enemy.
  const std::vector<SamplePlayer> players = {
      local,
      {.slot = 2, .team = 3, .alive = true, .pos = {800, 0, 0}},      // 700 away: near
      {.slot = 3, .team = 2, .alive = true, .pos = {100, 699, 0}},    // near
      {.slot = 4, .team = 2, .alive = true, .pos = {100, 0, 700.1f}},  // too far
      {.slot = 5, .team = 2, .alive = false, .pos = {100, 1, 0}},     // dead
      {.slot = 6, .team = 2, .alive = true, .pos = {0, 0, 0}},        // no place
      {.slot = 7, .team = 2, .alive = true, .pos = {100, std::nanf(""), 0}},
      {.slot = 8, .team = 3, .alive = true, .pos = {std::numeric_limits<float>::infinity(), 0, 0}},
      {.slot = 1, .team = 2, .alive = true, .pos = {101, 0, 0}},  // the local slot again
  };
  const StatSample sample = stat_sample_take(7.5, local, players, {.amber = 4, .sapphire = 9});
  EXPECT_EQ(sample, (StatSample{.time = 7.5, .hero_damage = 12000, .object_damage = 800, .kills = 4, .deaths = 1,
                                .assists = 2, .health = 300, .max_health = 900, .team_rejuv_count = 9,
                                .enemies_near = 1, .allies_near = 1, .at_midboss = false, .capturing = true}));

  // The same players seen from team 2: the amber count is read instead of the sapphire one, and
  // slots 2 and 3 swap sides.
  SamplePlayer amber = local;
  amber.team = 2;
  amber.modifiers = {"CCitadel_Modifier_CanDamageMidBoss"};
  const StatSample other_team = stat_sample_take(0, amber, players, {.amber = 4, .sapphire = 9});
  EXPECT_EQ(other_team.team_rejuv_count, 4u);
  EXPECT_TRUE(other_team.at_midboss);
  EXPECT_EQ(other_team.enemies_near, 1);  // slot 2 is now the enemy
  EXPECT_EQ(other_team.allies_near, 1);
  // A team that is neither 2 nor 3 has no counter of its own and reads 0, not one of the two
  // teams' values.
  amber.team = 0;
  EXPECT_EQ(stat_sample_take(0, amber, players, {.amber = 4, .sapphire = 9}).team_rejuv_count, 0u);
}

TEST(StatSampleTake, APlayerWithNoPositionHasNoOneNear) {
  // Both players stand one unit from the origin, so measuring from {0, 0, 0} would count them. The
  // zeros below can only come from the check on the local position.
  std::vector<SamplePlayer> players = {{.slot = 2, .team = 3, .alive = true, .pos = {1, 0, 0}},
                                       {.slot = 3, .team = 2, .alive = true, .pos = {0, 1, 0}}};
  for (const std::array<float, 3>& pos :
       {std::array<float, 3>{0, 0, 0}, {std::nanf(""), 0, 0}, {0, 0, -std::numeric_limits<float>::infinity()}}) {
    const SamplePlayer local{.slot = 1, .team = 3, .alive = true, .pos = pos};
    EXPECT_EQ(players_near(local, players), (NearbyCount{0, 0}));
  }
  EXPECT_FALSE(position_known({0, 0, 0}));
  // One coordinate other than zero is enough for a position to be known.
  EXPECT_TRUE(position_known({0, 0, -0.5f}));
}

}  // namespace
}  // namespace qm::capture
