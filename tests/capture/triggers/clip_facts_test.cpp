// The facts of a closed smart window, read from the stat ring and the
// window's own events.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "capture/scoring/clip_score.h"
#include "capture/triggers/clip_facts_build.h"

namespace qm::capture {
namespace {

// Checks how the facts of a smart window are derived and how they become its score. Most tests
// build a hand-written stat ring and a window whose clip runs from anchor minus pre to end, pass
// both to clip_facts_of and compare single fields. Counters come from ring samples, while ult
// casts, parries and event times come from the window's markers, so a test can leave one source
// empty to isolate the other. The tests that call clip_facts_build cover the step after that,
// where the facts are scored and the result is written into the window.
HighlightWindow smart_window(double anchor, double pre, double end, std::vector<ClipEventMarker> events) {
  return {.events = std::move(events), .anchor = anchor, .end = end, .pre = pre, .smart = true};
}

// The window is compared whole with a copy taken before the call, so a change to any compared
// field fails the test. The preset score of 7 must survive even though the ring shows three kills
// that a smart window would count.
TEST(ClipFacts, AnIndividualClipIsNotScored) {
  HighlightWindow window = individual_window("kill", 20, 10, 5);
  window.score = 7;
  const HighlightWindow before = window;
  clip_facts_build(window, 2u, {{.time = 10}, {.time = 21, .kills = 3}});
  EXPECT_EQ(window, before);
}

// No counter moves without samples, so kills and assists stay 0 although both have markers. The
// one kill still gets an odds entry, {0, 0}, which keeps one entry per kill marker. Only the kill,
// the parry and the assist give event times: 5, 8 and 9. The ult, the burst and the death give
// none.
TEST(ClipFacts, AnEmptyRingLeavesOnlyWhatTheEventsSay) {
  const HighlightWindow window =
      smart_window(5, 10, 20, {{"kill", 5}, {"ult", 6}, {"burst", 7}, {"parry", 8}, {"assist", 9}, {"death", 9.5}});
  EXPECT_EQ(clip_facts_of(window, std::nullopt, {}), (ClipFacts{.ult_casts = 1,
                                                                .parries = 1,
                                                                .damage_bursts = 1,
                                                                .kill_odds = {{0, 0}},
                                                                .event_times = {5, 8, 9}}));
}

// Each counter is its value at the clip's end minus its value at the clip's start, held between 0
// and the field's maximum. In the second row the start sample is the one at 10 and the end sample
// the one at 59, so kills are 4 - 2 = 2 and the 9 at time 61 is ignored. In the last row the true
// difference is 4294967295, which is cut to 2147483647.
TEST(ClipFacts, CountersAreTheGainBetweenTheWindowsEnds) {
  const struct {
    const char* name;
    StatRing ring;
    ClipFacts counters;  // kills, assists, deaths and the two damages only
  } rows[] = {
      {"a window starting before the oldest sample counts from that sample",
       {{.time = 50, .hero_damage = 1000, .kills = 3}, {.time = 60, .hero_damage = 4000, .kills = 5, .assists = 1}},
       {.kills = 2, .assists = 1, .hero_damage = 3000}},
      {"samples at or before each end",
       {{.time = 0, .kills = 1},
        {.time = 10, .object_damage = 50, .kills = 2, .deaths = 1},
        {.time = 59, .object_damage = 950, .kills = 4, .deaths = 2},
        {.time = 61, .kills = 9}},
       {.kills = 2, .deaths = 1, .objective_damage = 900}},
      {"a counter that went down is 0", {{.time = 10, .hero_damage = 900, .kills = 4}, {.time = 60, .kills = 2}}, {}},
      {"differences beyond 32 bits stay within the field",
       {{.time = 10, .kills = std::numeric_limits<std::int32_t>::min()},
        {.time = 60, .kills = std::numeric_limits<std::int32_t>::max()}},
       {.kills = std::numeric_limits<std::int32_t>::max()}},
  };
  // The clip runs from 30 - 20 = 10 to 60, and the sample times in the rows are chosen around
  // those two ends.
  const HighlightWindow window = smart_window(30, 20, 60, {});
  for (const auto& row : rows) {
    const ClipFacts facts = clip_facts_of(window, std::nullopt, row.ring);
    EXPECT_EQ(facts.kills, row.counters.kills) << row.name;
    EXPECT_EQ(facts.assists, row.counters.assists) << row.name;
    EXPECT_EQ(facts.deaths, row.counters.deaths) << row.name;
    EXPECT_EQ(facts.hero_damage, row.counters.hero_damage) << row.name;
    // The window has no ult marker, yet the ult damage is expected to equal the whole hero damage
    // gain, and the snipe flag to follow the kill gain.
    EXPECT_EQ(facts.ult_damage, row.counters.hero_damage) << row.name;
    EXPECT_EQ(facts.objective_damage, row.counters.objective_damage) << row.name;
    EXPECT_EQ(facts.ult_snipe, row.counters.kills > 0) << row.name;
  }
}

TEST(ClipFacts, KillOddsCountTheKillsJustBefore) {
  // One enemy and two allies near before each of three kills 2 s apart.
  const StatRing ring = {{.time = 9, .enemies_near = 1, .allies_near = 2},
                         {.time = 11, .enemies_near = 1, .allies_near = 2},
                         {.time = 13, .enemies_near = 1, .allies_near = 2},
                         {.time = 14, .enemies_near = 0, .allies_near = 4},
                         {.time = 29, .enemies_near = 1, .allies_near = 0}};
  // Each entry is {enemies, allies} from the last sample strictly before the kill, with the kills
  // of the preceding 10 s added to the enemies. The kill at 14 reads the sample at 13, and 1 enemy
  // plus the kills at 10 and 12 gives 3. The kill at 15 reads 0 enemies at 14, and a 0 stays 0
  // whatever kills came before.
  const HighlightWindow window =
      smart_window(10, 1, 40, {{"kill", 10}, {"kill", 12}, {"kill", 14}, {"kill", 15}, {"kill", 30}});
  // The fourth kill had no enemy near; the fifth came more than 10 s after
  // the others.
  EXPECT_EQ(clip_facts_of(window, std::nullopt, ring).kill_odds,
            (std::vector<NearbyCount>{{1, 2}, {2, 2}, {3, 2}, {0, 4}, {1, 0}}));
  // A kill before every sample has no odds, and the sample at its very
  // moment does not count.
  EXPECT_EQ(clip_facts_of(smart_window(5, 5, 20, {{"kill", 5}, {"kill", 9}}), std::nullopt, ring).kill_odds,
            (std::vector<NearbyCount>{{0, 0}, {0, 0}}));
}

TEST(ClipFacts, RejuvSecuresAreRisesFromZeroInsideAMidBossWindow) {
  // One sample a second from t = 10, the player at the crystal in the second.
  auto ring_of = [](std::vector<std::uint32_t> counts, bool midboss) {
    // The sample's time doubles as its enemy count, so an expected pair such as {13, 1} shows
    // which sample the secure was read from.
    StatRing ring;
    for (std::size_t i = 0; i < counts.size(); ++i) {
      const auto t = static_cast<std::int32_t>(10 + i);
      // The cast to double is required, because braces reject a narrowing conversion from a 32-bit
      // integer variable.
      ring.push_back({.time = static_cast<double>(t), .team_rejuv_count = counts[i], .enemies_near = t,
                      .allies_near = 1, .at_midboss = midboss && i == 1});
    }
    return ring;
  };
  const struct {
    const char* name;
    StatRing ring;
    std::vector<NearbyCount> secures;
  } rows[] = {
      {"0 1 0 1", ring_of({0, 1, 0, 1}, true), {{11, 1}, {13, 1}}},
      {"already up at the first sample", ring_of({1, 0, 2}, true), {{12, 1}}},
      {"a fourth secure is not kept", ring_of({0, 1, 0, 1, 0, 1, 0, 1}, true), {{11, 1}, {13, 1}, {15, 1}}},
      {"no mid-boss, no secures", ring_of({0, 1, 0, 1}, false), {}},
  };
  // The clip covers 10 to 100, so no row loses a sample to the window's ends. In the second row
  // the count is already 1 at time 10, which is no rise, and the step from 0 to 2 at time 12 is
  // one secure, not two.
  const HighlightWindow window = smart_window(10, 0, 100, {});
  for (const auto& row : rows) {
    const ClipFacts facts = clip_facts_of(window, std::nullopt, row.ring);
    EXPECT_EQ(facts.rejuv_secures, row.secures) << row.name;
  }
}

TEST(ClipFacts, AParryAtTheCrystalIsACrystalParry) {
  const StatRing ring = {{.time = 10}, {.time = 20, .at_midboss = true}, {.time = 30}};
  // Each parry is judged by the latest sample at or before it. Those at 20.5 and 22 read the
  // sample at 20, which is at the mid-boss, and the one at 31 reads the sample at 30, which is
  // not. A crystal parry is left out of the plain parry count, so the three markers split into 2
  // and 1.
  const HighlightWindow window = smart_window(25, 20, 40, {{"parry", 20.5}, {"parry", 31}, {"parry", 22}});
  const ClipFacts facts = clip_facts_of(window, std::nullopt, ring);
  EXPECT_EQ(facts.crystal_parries, 2);
  EXPECT_EQ(facts.parries, 1);
  EXPECT_TRUE(facts.midboss_fight);
}

TEST(ClipFacts, HealthFractionsComeFromSamplesWithHealth) {
  const StatRing ring = {{.time = 0, .health = 10, .max_health = 100},  // before the window
                         {.time = 10, .health = 0, .max_health = 800},  // dead
                         {.time = 12, .health = 300, .max_health = 0},  // no maximum
                         {.time = 14, .health = 350, .max_health = 700, .enemies_near = 4, .capturing = true},
                         {.time = 16, .health = 600, .max_health = 700, .enemies_near = 2}};
  const struct {
    const char* name;
    double ult_at;
    std::optional<float> ult_cast_health;
  } rows[] = {{"at a sample with a maximum", 14.5, 0.5f},
              {"with a maximum of 0", 12.5, std::nullopt},
              {"dead at the cast", 11, 0.0f},
              {"before the ring: its oldest sample", -5, 0.1f}};
  for (const auto& row : rows) {
    // The clip runs from 10 to 20, so the 10/100 sample at time 0 cannot lower the minimum, though
    // a cast before the ring may still read it. Dead samples and those without a maximum are
    // passed over, which leaves 350/700 = 0.5 as the lowest, below 600/700.
    const ClipFacts facts = clip_facts_of(smart_window(12, 2, 20, {{"ult", row.ult_at}}), 13u, ring);
    EXPECT_EQ(facts.ult_cast_health, row.ult_cast_health) << row.name;
    EXPECT_EQ(facts.min_health, 0.5f) << row.name;
    EXPECT_EQ(facts.enemies_near_max, 4) << row.name;
    EXPECT_TRUE(facts.urn_fight) << row.name;
    EXPECT_FALSE(facts.midboss_fight) << row.name;
    EXPECT_EQ(facts.hero_id, 13u) << row.name;
  }
  // Negative health counts as dead: the cast reads 0 rather than a negative fraction, and the
  // minimum has no value because no living sample is left.
  const StatRing dead = {{.time = 14, .health = -3, .max_health = 700}};
  const ClipFacts facts = clip_facts_of(smart_window(12, 2, 20, {{"ult", 15}}), std::nullopt, dead);
  EXPECT_EQ(facts.ult_cast_health, 0.0f);
  EXPECT_FALSE(facts.min_health);
}

TEST(ClipFacts, BuildStoresTheScoreOfTheFacts) {
  const StatRing ring = {{.time = 10}, {.time = 21, .kills = 1, .assists = 1}};
  HighlightWindow window = smart_window(20, 10, 25, {{"kill", 20}, {"assist", 20.5}});
  // A leftover breakdown is planted so that the test fails if the build keeps an old one instead
  // of replacing it.
  window.breakdown = ScoreBreakdown{.total = 999};
  clip_facts_build(window, 5u, ring);
  const ScoreBreakdown expected = clip_score_compute(clip_facts_of(window, 5u, ring));
  EXPECT_EQ(window.breakdown, expected);
  EXPECT_EQ(window.score, expected.total);
  // The sum is 212.5, so this also pins the rounding of a half upwards.
  EXPECT_EQ(window.score, 213);  // a kill, an assist and a combo 0.5 s apart: 100 + 30 + 82.5
}

TEST(ClipFacts, TimesThatAreNotNumbersMatchNoSample) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const StatRing ring = {{.time = 10, .enemies_near = 2, .at_midboss = true}, {.time = nan, .kills = 4}};
  // Comparisons with a NaN are false, so neither the window's ends nor the markers can match a
  // sample. The kill finds nothing before it and gets {0, 0}, while the parry falls back to the
  // oldest sample, which is at the mid-boss.
  const HighlightWindow window = smart_window(nan, 10, nan, {{"kill", nan}, {"ult", nan}, {"parry", nan}});
  const ClipFacts facts = clip_facts_of(window, std::nullopt, ring);
  EXPECT_EQ(facts.kill_odds, (std::vector<NearbyCount>{{0, 0}}));
  EXPECT_EQ(facts.enemies_near_max, 0);
  EXPECT_FALSE(facts.midboss_fight);
  EXPECT_EQ(facts.crystal_parries, 1);  // no sample at or before: the oldest
  HighlightWindow scored = window;
  clip_facts_build(scored, std::nullopt, ring);
  // Only the sign is checked: times that are not numbers must still give a score that is not
  // negative.
  EXPECT_GE(scored.score, 0);
}

}  // namespace
}  // namespace qm::capture
