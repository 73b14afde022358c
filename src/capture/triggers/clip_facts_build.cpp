/*
 * Turns a highlight window and the stat ring into the facts its impact score is computed from.
 * clip_facts_build passes over windows that are not smart, has clip_facts_of gather the facts and
 * writes the total and the breakdown back into the window. clip_facts_of fills one ClipFacts step
 * by step; add_counters has to come before the ult facts, which are taken from its results. The
 * ring is expected in time order with the oldest sample at the front.
 */
#include "capture/triggers/clip_facts_build.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "capture/scoring/clip_score.h"

namespace qm::capture {
namespace {

// The newest sample at or before t, else the oldest; none in an empty ring.
const StatSample* sample_at_or_before(const StatRing& ring, double t) {
  // With samples at 10, 11 and 12, t = 11.5 gives the one at 11, and t = 9 falls back to the one
  // at 10.
  for (auto it = ring.rbegin(); it != ring.rend(); ++it)
    if (it->time <= t) return &*it;
  return ring.empty() ? nullptr : &ring.front();
}

// The newest sample strictly before t, with no fallback.
const StatSample* sample_before(const StatRing& ring, double t) {
  // A sample at exactly t is passed over: with samples at 10 and 11, t = 11 gives the one at 10
  // and t = 10 gives none.
  for (auto it = ring.rbegin(); it != ring.rend(); ++it)
    if (it->time < t) return &*it;
  return nullptr;
}

// Counters are differences of values read from game memory: taken in 64
// bits, floored at 0 and kept within the field.
std::int32_t counter_gain(std::int32_t from, std::int32_t to) {
  // Widened before subtracting, since the difference of two 32-bit values can overflow 32 bits.
  // From 5 to 3 gives 0, not -2.
  const std::int64_t gain = static_cast<std::int64_t>(to) - from;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(gain, 0, std::numeric_limits<std::int32_t>::max()));
}

std::int64_t damage_gain(std::int64_t from, std::int64_t to) {
  if (to <= from) return 0;
  // Unsigned, so the difference of any two 64-bit values fits.
  const std::uint64_t gain = static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from);
  // Unsigned subtraction wraps to the true distance: from -5 to 3 gives 8. A distance above the
  // signed maximum is capped there.
  return static_cast<std::int64_t>(std::min<std::uint64_t>(gain, std::numeric_limits<std::int64_t>::max()));
}

// The caller must have checked that max_health is above 0.
float health_fraction(std::int32_t health, std::int32_t max_health) {
  return static_cast<float>(health) / static_cast<float>(max_health);
}

std::int32_t count_of(const HighlightWindow& window, std::string_view kind) {
  return static_cast<std::int32_t>(
      std::ranges::count_if(window.events, [&](const ClipEventMarker& e) { return e.type == kind; }));
}

void add_counters(ClipFacts& facts, const StatRing& ring, double start, double end) {
  // Both lookups fail only on an empty ring, which leaves the counters untouched. If both ends
  // land on the same sample, the gains are all 0.
  const StatSample* s0 = sample_at_or_before(ring, start);
  const StatSample* s1 = sample_at_or_before(ring, end);
  if (!s0 || !s1) return;
  facts.kills = counter_gain(s0->kills, s1->kills);
  facts.assists = counter_gain(s0->assists, s1->assists);
  facts.deaths = counter_gain(s0->deaths, s1->deaths);
  facts.hero_damage = damage_gain(s0->hero_damage, s1->hero_damage);
  facts.objective_damage = damage_gain(s0->object_damage, s1->object_damage);
}

void add_window_samples(ClipFacts& facts, const StatRing& ring, double start, double end) {
  std::optional<std::int32_t> enemies_max;
  std::optional<std::uint32_t> previous_rejuv;
  std::vector<NearbyCount> secures;
  for (const StatSample& sample : ring) {
    // Written as a negated range test, so a sample whose time is NaN is skipped as well.
    if (!(start <= sample.time && sample.time <= end)) continue;
    // Samples at 0 health are left out, so the minimum is the lowest health while alive.
    if (sample.health > 0 && sample.max_health > 0) {
      const float fraction = health_fraction(sample.health, sample.max_health);
      if (!facts.min_health || fraction < *facts.min_health) facts.min_health = fraction;
    }
    enemies_max = std::max(enemies_max.value_or(sample.enemies_near), sample.enemies_near);
    facts.midboss_fight = facts.midboss_fight || sample.at_midboss;
    facts.urn_fight = facts.urn_fight || sample.capturing;
    // A rise from 0 inside the window; a counter already up at its start is
    // not a secure of this clip.
    if (previous_rejuv && *previous_rejuv == 0 && sample.team_rejuv_count > 0 && secures.size() <= 2)
      secures.push_back({sample.enemies_near, sample.allies_near});
    previous_rejuv = sample.team_rejuv_count;
  }
  facts.enemies_near_max = enemies_max.value_or(0);
  // Whether the window touched the midboss is known only after the last sample, so the secures are
  // collected first and dropped here if it did not.
  if (facts.midboss_fight) facts.rejuv_secures = std::move(secures);
}

void add_parries(ClipFacts& facts, const HighlightWindow& window, const StatRing& ring) {
  std::int32_t parries = 0;
  for (const ClipEventMarker& event : window.events) {
    if (event.type != "parry") continue;
    ++parries;
    const StatSample* sample = sample_at_or_before(ring, event.timestamp);
    if (sample && sample->at_midboss) ++facts.crystal_parries;
  }
  // Parries at the midboss are counted apart and not twice: three parries, one of them there, give
  // one crystal parry and two ordinary ones.
  facts.parries = std::max(parries - facts.crystal_parries, 0);
}

// Who stood near just before each kill; a kill with enemies near is raised
// by the kills of the 10 s before it.
void add_kill_odds(ClipFacts& facts, const HighlightWindow& window, const StatRing& ring) {
  std::vector<double> kill_times;
  for (const ClipEventMarker& event : window.events)
    if (event.type == "kill") kill_times.push_back(event.timestamp);
  for (double t : kill_times) {
    const StatSample* sample = sample_before(ring, t);
    if (!sample) {
      // An empty entry keeps kill_odds at one entry for each kill, in the order of the events.
      facts.kill_odds.push_back({});
      continue;
    }
    NearbyCount entry{sample->enemies_near, sample->allies_near};
    if (entry.enemies > 0) {
      // The strict comparison leaves out the kill itself and others at the same time. With two
      // enemies near at each of the kills at 100, 104 and 112, the entries become 2, 3 and 3,
      // because 100 is more than 10 s before 112.
      const auto earlier = std::ranges::count_if(kill_times, [&](double k) { return k < t && t - k <= 10; });
      entry.enemies = static_cast<std::int32_t>(
          std::min<std::int64_t>(entry.enemies + earlier, std::numeric_limits<std::int32_t>::max()));
    }
    facts.kill_odds.push_back(entry);
  }
}

void add_ult_cast_health(ClipFacts& facts, const HighlightWindow& window, const StatRing& ring) {
  // Takes the first ult in the order of the event list; later casts do not change the fact.
  const auto ult = std::ranges::find_if(window.events, [](const ClipEventMarker& e) { return e.type == "ult"; });
  if (ult == window.events.end()) return;
  const StatSample* sample = sample_at_or_before(ring, ult->timestamp);
  // Unlike the window's minimum, a sample at 0 health counts here and gives 0.
  if (sample && sample->max_health > 0)
    facts.ult_cast_health = health_fraction(std::max(sample->health, 0), sample->max_health);
}

}  // namespace

ClipFacts clip_facts_of(const HighlightWindow& window, std::optional<std::uint32_t> hero_id, const StatRing& ring) {
  ClipFacts facts;
  const double start = window_clip_start(window);
  const double end = window.end;
  add_counters(facts, ring, start, end);
  add_window_samples(facts, ring, start, end);
  facts.ult_casts = count_of(window, "ult");
  facts.damage_bursts = count_of(window, "burst");
  add_parries(facts, window, ring);
  add_kill_odds(facts, window, ring);
  for (const ClipEventMarker& event : window.events)
    if (event.type == "kill" || event.type == "assist" || event.type == "parry")
      facts.event_times.push_back(event.timestamp);
  add_ult_cast_health(facts, window, ring);
  facts.hero_id = hero_id.value_or(0);
  // Both facts cover the whole window, whether or not it holds an ult, and read what add_counters
  // stored.
  facts.ult_damage = facts.hero_damage;
  facts.ult_snipe = facts.kills > 0;
  return facts;
}

void clip_facts_build(HighlightWindow& window, std::optional<std::uint32_t> hero_id, const StatRing& ring) {
  if (!window.smart) return;
  ScoreBreakdown breakdown = clip_score_compute(clip_facts_of(window, hero_id, ring));
  window.score = breakdown.total;
  window.breakdown = std::move(breakdown);
}

}  // namespace qm::capture
