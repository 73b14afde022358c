/*
 * Works out the parts of the score that depend on hero, head counts or timing. The functions keep
 * no state and return doubles, which the caller both lists and sums. One result feeds another: the
 * multikill bonus goes into odds_points, which returns only the change the odds make, not the
 * bonus itself.
 */
#include "capture/scoring/score_points.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <vector>

#include <fmt/format.h>

#include "capture/scoring/ult_kind.h"

namespace qm::capture {

// The value is for the whole clip, not added step by step: three kills bring 250, not 75 + 250.
double multikill_bonus(std::int32_t kills) {
  if (kills < 2) return 0;
  if (kills == 2) return 75;
  if (kills == 3) return 250;
  if (kills == 4) return 600;
  return 1200;
}

double ult_points(const ClipFacts& facts) {
  if (facts.ult_casts < 1) return 0;
  const double casts = 15.0 * facts.ult_casts;
  switch (ult_kind_for_hero(facts.hero_id)) {
    case UltKind::Damage:
      // The limit of 200 covers the damage share only: 30000 damage with one cast gives 200 + 15 =
      // 215.
      return std::min(static_cast<double>(std::max<std::int64_t>(facts.ult_damage, 0)) / 1000.0 * 8.0, 200.0) +
             casts;
    case UltKind::EnemiesCaught: return 60.0 * std::max(facts.ult_enemies_caught, 0) + casts;
    case UltKind::PlayersCaught: return 40.0 * std::max(facts.ult_players_caught, 0) + casts;
    case UltKind::ClutchCast: {
      // A health fraction that is not a number says nothing about the cast.
      double clutch = 0;
      // The test for NaN is needed because std::clamp would pass it through. Health of 0.25 with
      // one cast gives 112.5 + 15 = 127.5.
      if (facts.ult_cast_health && !std::isnan(*facts.ult_cast_health))
        clutch = 150.0 * (1.0 - std::clamp(static_cast<double>(*facts.ult_cast_health), 0.0, 1.0));
      return clutch + casts;
    }
    case UltKind::Snipe: return (facts.ult_snipe ? 80.0 : 0.0) + casts;
    case UltKind::MultiHit: return 25.0 * std::max(facts.ult_multi_hits, 0) + casts;
    case UltKind::Cast: return casts;
    case UltKind::NoPoints: return 0;
  }
  return 0;
}

ScoredPart rejuv_points(std::span<const NearbyCount> secures) {
  if (secures.empty()) return {};
  double sum = 0;
  for (const NearbyCount& secure : secures) {
    // Widened before subtracting, so extreme counts cannot overflow.
    const auto lead = static_cast<std::int64_t>(secure.enemies) - secure.allies;
    // An even contest is worth 1.0; two enemies more make 1.4. The value reaches its limits at
    // four fewer (0.2) and six more (2.2).
    sum += std::clamp(static_cast<double>(lead) * 0.2 + 1.0, 0.2, 2.2);
  }
  const auto count = secures.size();
  const double mean = sum / static_cast<double>(count);
  ScoredPart part{.points = sum * 400.0};
  if (std::abs(mean - 1.0) < 0.05)
    part.detail = fmt::format("{}×", count);
  else
    part.detail = fmt::format("{}× · contest ×{:.1f}", count, mean);
  return part;
}

ScoredPart odds_points(std::int32_t kills, std::span<const NearbyCount> kill_odds, double bonus) {
  const std::int32_t k = std::max(kills, 0);
  if (k < 1) return {};
  double sum = 0;
  const NearbyCount* first = nullptr;
  std::int64_t first_allies = 0;
  const auto considered = std::min<std::size_t>(static_cast<std::size_t>(k), kill_odds.size());
  for (std::size_t j = 0; j < considered; ++j) {
    const NearbyCount& entry = kill_odds[j];
    if (entry.enemies <= 0) continue;
    const std::int64_t allies = std::max(entry.allies, 0);
    const std::int64_t enemies = entry.enemies;
    // Both terms count the player: alone against three gives 0.1 + 0.3 + 1.0 = 1.4, while two
    // allies against three gives exactly 1.0.
    const double x = std::clamp(static_cast<double>(allies - 2) * -0.05 +
                                    (static_cast<double>(enemies - (allies + 1)) * 0.15 + 1.0),
                                0.5, 1.8);
    sum += x - 1.0;
    if (!first) {
      first = &entry;
      first_allies = allies;
    }
  }
  if (!first) return {};
  // Divides by all kills, so one skipped or without an entry weighs as neutral. Two kills with one
  // at 1.4 give a mean of 1.2 and, with a bonus of 75, 40 + 15 = 55 points.
  const double mean = sum / k + 1.0;
  return {.points = sum * 100.0 + (mean - 1.0) * bonus,
          .detail = fmt::format("{}v{} · ×{:.2f}", first_allies + 1, first->enemies, mean)};
}

double combo_points(std::span<const double> event_times) {
  if (event_times.size() < 2) return 0;
  std::vector<double> sorted(event_times.begin(), event_times.end());
  // A total order, so a time that is not a number cannot break the sort.
  std::ranges::sort(sorted, [](double a, double b) { return std::strong_order(a, b) < 0; });
  double points = 0;
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    // A gap that is not a number stays so through std::max, fails the next test and adds nothing.
    // Times 10, 12 and 20 give 60 points for the gap of 2 and none for the gap of 8.
    const double gap = std::max(sorted[i] - sorted[i - 1], 0.0);
    if (gap < 6) points += (1.0 - gap / 6.0) * 90.0;
  }
  return points;
}

}  // namespace qm::capture
