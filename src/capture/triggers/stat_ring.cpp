/*
 * Keeps a short history of counter samples and derives highlight triggers from it. stat_ring_push
 * runs the steps in a fixed order: the guard compares the new sample with the last one before it
 * is appended, and both detectors then read it as the newest entry. The counters are running
 * totals, so a trigger comes from differences between samples, and the latch and the rejuv
 * baseline carry over from tick to tick.
 */
#include "capture/triggers/stat_ring.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "capture/triggers/triggers_log.h"

namespace qm::capture {
namespace {

constexpr double kRecentSpan = 30;   // seconds looked back for bursts and the mid-boss
constexpr std::int64_t kMaxJump = 6;  // kills, deaths or assists in one sample

// Why the new sample cannot follow the newest one, if it cannot.
std::optional<std::string_view> counter_anomaly(const StatSample& newest, const StatSample& next) {
  if (next.kills < newest.kills || next.deaths < newest.deaths || next.assists < newest.assists ||
      next.hero_damage < newest.hero_damage || next.object_damage < newest.object_damage)
    return "cumulative counter decreased";
  // Widened to 64 bits so the subtraction cannot overflow. Going from 2 to 8 kills passes, from 2
  // to 9 does not.
  auto jump = [](std::int32_t from, std::int32_t to) { return static_cast<std::int64_t>(to) - from > kMaxJump; };
  if (jump(newest.kills, next.kills) || jump(newest.deaths, next.deaths) || jump(newest.assists, next.assists))
    return "impossible K/D/A jump";
  return std::nullopt;
}

void guard_counters(TriggerState& state, const StatSample& sample) {
  if (state.stat_ring.empty()) return;
  const auto reason = counter_anomaly(state.stat_ring.back(), sample);
  if (!reason) return;
  log::warn(kTriggersTarget,
            "auto-capture: local-player counter anomaly ({}) — pawn swapped under the recording; resetting stat ring",
            *reason);
  // The latch and baseline go with the samples, since they were derived from the old counters. The
  // odd sample is then appended as the first of a new history, so it yields no damage and no rejuv
  // rise.
  state.stat_ring.clear();
  state.burst_latched = false;
  state.last_team_rejuv_count.reset();
}

void trim(StatRing& ring, double t) {
  while (!ring.empty() && t - ring.front().time > kStatRingSpan) ring.pop_front();
}

void detect_burst(TriggerState& state, double t, std::optional<float> game_clock,
                  const store::HighlightPrefs& prefs) {
  if (!prefs.captureDamageBursts || !prefs.smartHighlights) return;
  const double threshold = burst_threshold(game_clock);
  const auto damage = static_cast<double>(stat_ring_recent_damage(state.stat_ring));
  if (damage >= threshold && !state.burst_latched) {
    state.burst_latched = true;
    // The latch is set with the arm, so later ticks above the threshold do not arm again. At a
    // threshold of 3500 it is released once recent damage falls below 2100.
    highlight_arm(state.pending_highlight, "burst", t, prefs.preDuration, prefs.postDuration);
  } else if (damage < 0.6 * threshold && state.burst_latched) {
    // Between 60 % and the threshold the latch holds, so one long fight arms once.
    state.burst_latched = false;
  }
}

void detect_rejuv(TriggerState& state, double t, const store::HighlightPrefs& prefs) {
  if (!prefs.smartHighlights) return;
  const StatSample& newest = state.stat_ring.back();
  const std::uint32_t count = newest.team_rejuv_count;
  // The game keeps the counter as a signed value, and so is it compared.
  auto rose = [](std::uint32_t from, std::uint32_t to) {
    return static_cast<std::int32_t>(to) > static_cast<std::int32_t>(from);
  };
  // The first sample after a reset has no baseline and can only set one.
  if (state.last_team_rejuv_count && rose(*state.last_team_rejuv_count, count)) {
    const std::uint32_t previous = *state.last_team_rejuv_count;
    log::info(kTriggersTarget, "auto-capture: team rejuv counter {} -> {} ({}; at crystal: {})", previous, count,
              previous == 0 ? "SECURE" : "more holders, same secure", newest.at_midboss);
    // A rise from 0 arms only if the player was recently at the mid-boss; a rise from 1 to 2 is
    // only logged.
    if (previous == 0 && stat_ring_recent_midboss(state.stat_ring, t))
      highlight_arm(state.pending_highlight, "rejuv", t, prefs.preDuration, prefs.postDuration);
  }
  // Stored on a fall too, so 1, 0, 1 counts as a new rise from 0.
  state.last_team_rejuv_count = count;
}

}  // namespace

std::int64_t stat_ring_recent_damage(const StatRing& ring) {
  if (ring.empty()) return 0;
  const StatSample& newest = ring.back();
  // The total at the oldest sample in the span is the base: with 9500 there and 12000 now, 2500
  // was dealt. A lone sample is its own base and gives 0.
  const auto first = std::ranges::find_if(ring, [&](const StatSample& s) { return s.time >= newest.time - kRecentSpan; });
  if (first == ring.end()) return 0;
  const std::int64_t dealt = newest.hero_damage - first->hero_damage;
  return dealt < 1 ? 0 : dealt;
}

bool stat_ring_recent_midboss(const StatRing& ring, double t) {
  // Walks back from the newest sample and stops at the first one too old, which relies on the ring
  // being in time order.
  for (auto it = ring.rbegin(); it != ring.rend() && t - it->time <= kRecentSpan; ++it)
    if (it->at_midboss) return true;
  return false;
}

double burst_threshold(std::optional<float> game_clock) {
  double c = 0;
  // NaN must be kept out, because it would pass through the clamp and make each threshold
  // comparison false. A clock of 900 s gives 0.5 and so 3500.
  if (game_clock && !std::isnan(*game_clock)) c = std::clamp(static_cast<double>(*game_clock) / 1800.0, 0.0, 1.0);
  return 2000.0 + 3000.0 * c;
}

void stat_ring_push(TriggerState& state, const StatSample& sample, std::optional<float> game_clock,
                    const store::HighlightPrefs& prefs) {
  guard_counters(state, sample);
  state.stat_ring.push_back(sample);
  trim(state.stat_ring, sample.time);
  detect_burst(state, sample.time, game_clock, prefs);
  detect_rejuv(state, sample.time, prefs);
}

}  // namespace qm::capture
