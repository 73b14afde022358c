/*
 * Scores one clip and explains the score. clip_score_compute first works out every kind of points
 * unrounded, then lists them as factors, then derives the context multiplier and the death penalty
 * and lists those as modifiers. Base and total are computed from the unrounded values, never from
 * the lists, so leaving a line out of the explanation does not change the score. The context
 * factors are worked out once and passed both to the multiplier and to the modifier list, which
 * keeps the two in step.
 */
#include "capture/scoring/clip_score.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "capture/scoring/score_points.h"
#include "capture/scoring/score_round.h"
#include "capture/scoring/ult_kind.h"

namespace qm::capture {
namespace {

// 1.3 − 1 as the double it is (0.30000000000000004), not 0.3: stored
// breakdowns carry factors made with this value, and a rescore must agree.
constexpr double kLowHealthSpan = 1.3 - 1.0;

// Rounds before testing for zero, so 0.4 points leave no line in the list. Negative points stay:
// -12.5 is listed as -13.
void add_factor(ScoreBreakdown& out, std::string key, std::string label, double points,
                std::optional<std::string> detail = std::nullopt) {
  const std::int64_t rounded = score_round(points);
  if (rounded == 0) return;
  out.factors.push_back({std::move(key), std::move(label), std::move(detail), rounded});
}

void add_modifier(ScoreBreakdown& out, std::string key, std::string label, double factor,
                  std::optional<std::string> detail = std::nullopt) {
  // The test is negated on purpose: a factor that is not a number fails the comparison and is
  // dropped with those that are practically 1.
  if (!(std::abs(factor - 1.0) > 0.0001)) return;
  out.modifiers.push_back({std::move(key), std::move(label), std::move(detail), factor});
}

std::optional<std::string> count_detail(std::int32_t count, int each) {
  if (count < 1) return std::nullopt;
  return fmt::format("{} × {}", count, each);
}

std::optional<std::string> times_detail(std::int32_t count) {
  if (count < 1) return std::nullopt;
  return fmt::format("{}×", count);
}

// 12345 gives "12.3k dmg" and 999 gives "999 dmg"; a negative amount shows as 0.
std::string damage_detail(std::int64_t damage) {
  if (damage >= 1000) return fmt::format("{:.1f}k dmg", static_cast<double>(damage) / 1000.0);
  return fmt::format("{} dmg", std::max<std::int64_t>(damage, 0));
}

// Linear, with no steps at the thousands: 2500 damage at weight 20 gives 50 points. Negative
// damage counts as 0.
double per_thousand(std::int64_t damage, double weight) {
  return static_cast<double>(std::max<std::int64_t>(damage, 0)) / 1000.0 * weight;
}

// Expects at least 2 kills; a smaller number would fall through to the last label, so the caller
// checks first.
std::string multikill_label(std::int32_t kills) {
  if (kills == 2) return "Double kill";
  if (kills == 3) return "Triple kill";
  if (kills == 4) return "Quad kill";
  return "Penta+ kill";
}

// A factor of 1 means no effect. The values are whole here; the weakening of combined factors
// happens in context_multiplier.
struct ContextFactors {
  double fight = 1;
  double base = 1;
  double crowd = 1;
  double low_health = 1;
  std::optional<double> health;  // h, when it makes a low-health factor
};

ContextFactors context_factors(const ClipFacts& facts) {
  ContextFactors out;
  // The two fights do not stack: with both flags set the mid-boss decides. add_modifiers tests the
  // flags in the same order, and must, or the label would name the wrong fight.
  out.fight = facts.midboss_fight ? 1.4 : facts.urn_fight ? 1.35 : 1.0;
  out.base = facts.enemy_base ? 1.2 : facts.own_base ? 1.1 : 1.0;
  // Starts at three enemies with 1.1 and grows by 0.1 for each further one, so six or more give
  // the limit of 1.4.
  if (facts.enemies_near_max >= 3)
    out.crowd = std::min(static_cast<double>(facts.enemies_near_max - 2) * 0.1 + 1.0, 1.4);
  if (facts.min_health) {
    double h = *facts.min_health;
    if (h <= 0) h = 0;
    if (h > 1) h = 1;
    // A fraction that is not a number fails the test and gives no factor.
    if (h < 0.4) {
      // Rises in a straight line from 1.0 at 40% health to 1.3 at zero: h = 0.1 gives 0.3 / 0.4 ×
      // 0.3 + 1 = 1.225.
      out.low_health = ((0.4 - h) / 0.4) * kLowHealthSpan + 1.0;
      out.health = h;
    }
  }
  return out;
}

// The largest excess counts whole, the next half, then a quarter, and so on.
double context_multiplier(const ContextFactors& context) {
  std::array<double, 4> candidates = {context.fight - 1, context.base - 1, context.crowd - 1,
                                      context.low_health - 1};
  std::vector<double> excesses;
  for (double excess : candidates)
    if (excess > 0.000000001) excesses.push_back(excess);
  // Must run largest first, because the weight halves at each step. Factors of 1.4, 1.2 and 1.1
  // give 1 + 0.4 + 0.1 + 0.025 = 1.525.
  std::ranges::sort(excesses, std::greater<>());
  double m = 1;
  double weight = 1;
  for (double excess : excesses) {
    m += excess * weight;
    weight *= 0.5;
  }
  return std::min(m, 2.5);
}

// Lists each factor at its full value, not at the reduced share it has in the multiplier, so the
// listed modifiers need not multiply up to the effective one. Crowd, low health and deaths need no
// condition here, since add_modifier drops a factor of 1.
void add_modifiers(ScoreBreakdown& out, const ClipFacts& facts, const ContextFactors& context,
                   double death_penalty) {
  if (facts.midboss_fight)
    add_modifier(out, "midboss", "Mid-boss fight", context.fight);
  else if (facts.urn_fight)
    add_modifier(out, "urn", "Urn fight", context.fight);
  if (facts.enemy_base)
    add_modifier(out, "enemybase", "Enemy base", context.base);
  else if (facts.own_base)
    add_modifier(out, "ownbase", "Base defense", context.base);
  std::optional<std::string> crowd_detail;
  if (context.crowd > 1) crowd_detail = fmt::format("{} enemies", facts.enemies_near_max);
  add_modifier(out, "crowd", "Outnumbered", context.crowd, std::move(crowd_detail));
  std::optional<std::string> health_detail;
  if (context.health) health_detail = fmt::format("{}% HP", score_round(*context.health * 100.0));
  add_modifier(out, "lowhp", "Low-HP clutch", context.low_health, std::move(health_detail));
  add_modifier(out, "death", "Deaths", death_penalty, times_detail(facts.deaths));
}

}  // namespace

ScoreBreakdown clip_score_compute(const ClipFacts& facts) {
  // Negative counts are taken as 0 throughout, so odd facts cannot subtract points.
  const std::int32_t kills = std::max(facts.kills, 0);
  const double bonus = multikill_bonus(kills);
  const double ult = ult_points(facts);
  const ScoredPart rejuv = rejuv_points(facts.rejuv_secures);
  // Needs the multikill bonus worked out above, as the odds raise or lower that too.
  const ScoredPart odds = odds_points(kills, facts.kill_odds, bonus);
  const double combo = combo_points(facts.event_times);

  const double kill_points = 100.0 * kills;
  const double assist_points = 30.0 * std::max(facts.assists, 0);
  const double parry_points = 60.0 * std::max(facts.parries, 0);
  const double crystal_points = 200.0 * std::max(facts.crystal_parries, 0);
  const double burst_points = 75.0 * std::max(facts.damage_bursts, 0);
  const double solo_points = 80.0 * std::max(facts.solo_kills, 0);
  const double damage_points = per_thousand(facts.hero_damage, 20);
  const double objective_points = per_thousand(facts.objective_damage, 12);

  ScoreBreakdown out;
  add_factor(out, "kill", "Kills", kill_points, count_detail(facts.kills, 100));
  if (kills >= 2) add_factor(out, "multikill", multikill_label(kills), bonus);
  // The odds can be negative, and the label follows their sign; at exactly 0 the label does not
  // matter, because add_factor drops the line.
  add_factor(out, "odds", odds.points > 0 ? "Against the odds" : "Numbers advantage", odds.points, odds.detail);
  add_factor(out, "ult", "Ultimate", ult, std::string(ult_kind_detail(ult_kind_for_hero(facts.hero_id))));
  add_factor(out, "assist", "Assists", assist_points, count_detail(facts.assists, 30));
  add_factor(out, "parry", "Parries", parry_points, times_detail(facts.parries));
  add_factor(out, "crystalparry", "Crystal parries", crystal_points, times_detail(facts.crystal_parries));
  add_factor(out, "rejuv", "Rejuv secures", rejuv.points, rejuv.detail);
  add_factor(out, "burst", "Damage burst", burst_points);
  add_factor(out, "solo", "Solo kills", solo_points);
  add_factor(out, "damage", "Hero damage", damage_points, damage_detail(facts.hero_damage));
  add_factor(out, "objective", "Objective damage", objective_points, damage_detail(facts.objective_damage));
  add_factor(out, "proximity", "Tight combo", combo);

  const ContextFactors context = context_factors(facts);
  const double multiplier = context_multiplier(context);
  // Each death keeps 60% of the score: one gives 0.6, two give 0.36, none gives 1.
  const double death_penalty = std::pow(0.6, std::max(facts.deaths, 0));
  add_modifiers(out, facts, context, death_penalty);

  // Rejuv secures stand outside the base: the context does not scale them,
  // though deaths still do.
  double base = 0;
  // Sums unrounded points, so the base can differ from the sum of the listed factors: two parts of
  // 10.4 are listed as 10 each but make a base of 21. Floating-point addition depends on order, so
  // reordering this list can change the last bits.
  for (double points : {kill_points, assist_points, ult, burst_points, parry_points, crystal_points, solo_points,
                        damage_points, objective_points, bonus, odds.points, combo})
    base += points;
  out.base = score_round(base);
  out.multiplier = multiplier * death_penalty;
  // Rounded once, after the penalty. A base of 300 at 1.2 with 400 rejuv points and one death
  // gives (400 + 360) × 0.6 = 456.
  out.total = std::max<std::int64_t>(score_round((rejuv.points + base * multiplier) * death_penalty), 0);
  return out;
}

}  // namespace qm::capture
