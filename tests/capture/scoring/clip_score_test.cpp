// The impact score as the clip store keeps it: each row is a set of facts and
// the breakdown text it must give, byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "capture/scoring/clip_score.h"
#include "capture/store/score_breakdown.h"

namespace qm::capture {
namespace {

std::string breakdown_text(const ClipFacts& facts) {
  std::string out;
  score_breakdown_to_json(clip_score_compute(facts), out);
  return out;
}

// One table row. The name is printed when the comparison fails; the breakdown is the complete
// expected JSON, so a changed label, digit or separator fails the row.
struct ScoreRow {
  const char* name;
  ClipFacts facts;
  std::string breakdown;
};

std::vector<ScoreRow> score_rows() {
  return {
      {"all zero, no hero", {}, R"({"factors":[],"base":0,"multiplier":1.0,"modifiers":[],"total":0})"},
      {"one cast of a Cast hero",
       {.ult_casts = 1, .hero_id = 5},
       R"({"factors":[{"key":"ult","label":"Ultimate","detail":"Cast","points":15}],"base":15,"multiplier":1.0,)"
       R"("modifiers":[],"total":15})"},
      {"a No points hero lists no ultimate",
       {.ult_casts = 1, .hero_id = 64},
       R"({"factors":[],"base":0,"multiplier":1.0,"modifiers":[],"total":0})"},
      {"a Damage ultimate is capped at 200 plus the cast",
       {.hero_damage = 30000, .ult_casts = 1, .hero_id = 2, .ult_damage = 30000},
       R"({"factors":[{"key":"ult","label":"Ultimate","detail":"Damage","points":215},)"
       R"({"key":"damage","label":"Hero damage","detail":"30.0k dmg","points":600}],"base":815,"multiplier":1.0,)"
       R"("modifiers":[],"total":815})"},
      {"a kill against the odds at the mid-boss, low on health, with a death",
       {.kills = 1,
        .assists = 1,
        .deaths = 1,
        .kill_odds = {{2, 0}},
        .min_health = 0.25f,
        .midboss_fight = true},
       R"({"factors":[{"key":"kill","label":"Kills","detail":"1 × 100","points":100},)"
       R"({"key":"odds","label":"Against the odds","detail":"1v2 · ×1.25","points":25},)"
       R"({"key":"assist","label":"Assists","detail":"1 × 30","points":30}],"base":155,)"
       R"("multiplier":0.8737499999999999,"modifiers":[{"key":"midboss","label":"Mid-boss fight","factor":1.4},)"
       R"({"key":"lowhp","label":"Low-HP clutch","detail":"25% HP","factor":1.1125},)"
       R"({"key":"death","label":"Deaths","detail":"1×","factor":0.6}],"total":135})"},
      {"a double kill with the numbers on our side",
       {.kills = 2, .kill_odds = {{1, 3}, {1, 3}}},
       R"({"factors":[{"key":"kill","label":"Kills","detail":"2 × 100","points":200},)"
       R"({"key":"multikill","label":"Double kill","points":75},)"
       R"({"key":"odds","label":"Numbers advantage","detail":"4v1 · ×0.50","points":-138}],"base":138,)"
       R"("multiplier":1.0,"modifiers":[],"total":138})"},
      {"three kills with one odds entry: the mean divides by three",
       {.kills = 3, .kill_odds = {{2, 0}}},
       R"({"factors":[{"key":"kill","label":"Kills","detail":"3 × 100","points":300},)"
       R"({"key":"multikill","label":"Triple kill","points":250},)"
       R"({"key":"odds","label":"Against the odds","detail":"1v2 · ×1.08","points":46}],"base":596,)"
       R"("multiplier":1.0,"modifiers":[],"total":596})"},
      {"kills with no enemy near score no odds",
       {.kills = 5, .kill_odds = {{0, 2}, {-1, 0}}},
       R"({"factors":[{"key":"kill","label":"Kills","detail":"5 × 100","points":500},)"
       R"({"key":"multikill","label":"Penta+ kill","points":1200}],"base":1700,"multiplier":1.0,)"
       R"("modifiers":[],"total":1700})"},
      {"nine enemies near count as six",
       {.kills = 1, .enemies_near_max = 9},
       R"({"factors":[{"key":"kill","label":"Kills","detail":"1 × 100","points":100}],"base":100,)"
       R"("multiplier":1.4,"modifiers":[{"key":"crowd","label":"Outnumbered","detail":"9 enemies","factor":1.4}],)"
       R"("total":140})"},
      {"two enemies near are no crowd",
       {.enemies_near_max = 2},
       R"({"factors":[],"base":0,"multiplier":1.0,"modifiers":[],"total":0})"},
      {"health at 0.4 is no clutch",
       {.min_health = 0.4f},
       R"({"factors":[],"base":0,"multiplier":1.0,"modifiers":[],"total":0})"},
      {"health at 0 gives the whole clutch factor",
       {.min_health = 0.0f},
       R"({"factors":[],"base":0,"multiplier":1.3,)"
       R"("modifiers":[{"key":"lowhp","label":"Low-HP clutch","detail":"0% HP","factor":1.3}],"total":0})"},
      {"the mid-boss outranks the urn, the enemy base our own",
       {.midboss_fight = true, .urn_fight = true, .enemy_base = true, .own_base = true},
       R"({"factors":[],"base":0,"multiplier":1.5,"modifiers":[{"key":"midboss","label":"Mid-boss fight",)"
       R"("factor":1.4},{"key":"enemybase","label":"Enemy base","factor":1.2}],"total":0})"},
      {"the urn and our own base",
       {.urn_fight = true, .own_base = true},
       R"({"factors":[],"base":0,"multiplier":1.4000000000000001,"modifiers":[{"key":"urn","label":"Urn fight",)"
       R"("factor":1.35},{"key":"ownbase","label":"Base defense","factor":1.1}],"total":0})"},
      {"rejuv secures stand outside the base but not outside the deaths",
       {.deaths = 2, .rejuv_secures = {{0, 0}, {0, 0}}, .midboss_fight = true},
       R"({"factors":[{"key":"rejuv","label":"Rejuv secures","detail":"2×","points":800}],"base":0,)"
       R"("multiplier":0.504,"modifiers":[{"key":"midboss","label":"Mid-boss fight","factor":1.4},)"
       R"({"key":"death","label":"Deaths","detail":"2×","factor":0.36}],"total":288})"},
      {"a contested rejuv secure",
       {.rejuv_secures = {{3, 0}}},
       R"({"factors":[{"key":"rejuv","label":"Rejuv secures","detail":"1× · contest ×1.6","points":640}],)"
       R"("base":0,"multiplier":1.0,"modifiers":[],"total":640})"},
      {"a tight combo",
       {.event_times = {10.0, 10.0, 13.0}},
       R"({"factors":[{"key":"proximity","label":"Tight combo","points":135}],"base":135,"multiplier":1.0,)"
       R"("modifiers":[],"total":135})"},
      {"the combo sorts its times",
       {.event_times = {13.0, 10.0, 10.0, 30.0}},
       R"({"factors":[{"key":"proximity","label":"Tight combo","points":135}],"base":135,"multiplier":1.0,)"
       R"("modifiers":[],"total":135})"},
      {"damage decimals round to even from the exact double",
       {.hero_damage = 2250, .objective_damage = 2350},
       R"({"factors":[{"key":"damage","label":"Hero damage","detail":"2.2k dmg","points":45},)"
       R"({"key":"objective","label":"Objective damage","detail":"2.4k dmg","points":28}],"base":73,)"
       R"("multiplier":1.0,"modifiers":[],"total":73})"},
      {"damage below a thousand",
       {.hero_damage = 999},
       R"({"factors":[{"key":"damage","label":"Hero damage","detail":"999 dmg","points":20}],"base":20,)"
       R"("multiplier":1.0,"modifiers":[],"total":20})"},
      {"parries, bursts and solo kills",
       {.parries = 2, .crystal_parries = 1, .damage_bursts = 1, .solo_kills = 1},
       R"({"factors":[{"key":"parry","label":"Parries","detail":"2×","points":120},)"
       R"({"key":"crystalparry","label":"Crystal parries","detail":"1×","points":200},)"
       R"({"key":"burst","label":"Damage burst","points":75},{"key":"solo","label":"Solo kills","points":80}],)"
       R"("base":475,"multiplier":1.0,"modifiers":[],"total":475})"},
      {"a negative odds sum under many deaths leaves a total of 0",
       {.kills = 2, .deaths = 30, .kill_odds = {{1, 3}, {1, 3}}},
       R"({"factors":[{"key":"kill","label":"Kills","detail":"2 × 100","points":200},)"
       R"({"key":"multikill","label":"Double kill","points":75},)"
       R"({"key":"odds","label":"Numbers advantage","detail":"4v1 · ×0.50","points":-138}],"base":138,)"
       R"("multiplier":2.2107391972073312e-7,"modifiers":[{"key":"death","label":"Deaths","detail":"30×",)"
       R"("factor":2.2107391972073312e-7}],"total":0})"},
  };
}

TEST(ClipScore, GivesThePinnedBreakdowns) {
  // The detail text has its own rounding: 2250 is exactly 2.25 thousand, a tie that goes to the
  // even digit and prints 2.2k, while 2.35 as a double lies slightly above the tie and prints
  // 2.4k.
  for (const ScoreRow& row : score_rows()) EXPECT_EQ(breakdown_text(row.facts), row.breakdown) << row.name;
}

TEST(ClipScore, TheContextMultiplierIsTheWeightedExcessSum) {
  // The mid-boss counts whole and the clutch half: 1 + 0.4 + 0.5 × 0.1125.
  const ScoreBreakdown breakdown = clip_score_compute(
      {.kills = 1, .assists = 1, .deaths = 1, .kill_odds = {{2, 0}}, .min_health = 0.25f, .midboss_fight = true});
  // Dividing by 0.6 takes out the factor of the one death and leaves the context sum; the small
  // tolerance covers the rounding of those double operations.
  EXPECT_NEAR(breakdown.multiplier / 0.6, 1.45625, 1e-12);
  // The base is 100 + 25 + 30 = 155, and 155 × 0.87375 = 135.43 rounds to 135.
  EXPECT_EQ(breakdown.total, 135);
}

TEST(ClipScore, ListedPointsAreRoundedOneByOne) {
  // 0.5 dmg points and 0.3 objective points: one is listed, the base holds both.
  const ScoreBreakdown breakdown = clip_score_compute({.hero_damage = 25, .objective_damage = 25});
  // Hero damage is worth 0.02 points per unit and objective damage 0.012, so 25 of each gives 0.5
  // and 0.3. A factor that rounds to 0 is left out of the list yet still counts toward the base.
  ASSERT_EQ(breakdown.factors.size(), 1u);
  EXPECT_EQ(breakdown.factors[0].key, "damage");
  // A half rounds up here, unlike the tie in the damage text, which goes to the even digit.
  EXPECT_EQ(breakdown.factors[0].points, 1);
  EXPECT_EQ(breakdown.base, 1);  // 0.5 + 0.3 rounds to 1
  EXPECT_EQ(breakdown.total, 1);
}

// Facts as a stored clip or a bad memory read may hold them: extreme
// integers, and floats that are not numbers.
ClipFacts random_facts(std::mt19937_64& rng) {
  // About one draw in four returns a listed extreme; the rest are spread evenly over lo to hi,
  // both ends included, which keeps plausible values frequent among the boundary cases.
  auto pick = [&](std::initializer_list<std::int64_t> extremes, std::int64_t lo, std::int64_t hi) {
    if (rng() % 4 == 0) return *(extremes.begin() + rng() % extremes.size());
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
  };
  constexpr auto i32min = std::numeric_limits<std::int32_t>::min();
  constexpr auto i32max = std::numeric_limits<std::int32_t>::max();
  constexpr auto i64min = std::numeric_limits<std::int64_t>::min();
  constexpr auto i64max = std::numeric_limits<std::int64_t>::max();
  auto small = [&] { return static_cast<std::int32_t>(pick({i32min, i32max, -1, 0}, -3, 12)); };
  auto big = [&] { return pick({i64min, i64max, -1, 0}, -5000, 60000); };
  // Of six equal cases one is absent, one NaN, one an infinity of either sign, and three are
  // finite between -0.5 and 1.5, so health below 0 and above 1 occurs as well.
  auto fraction = [&]() -> std::optional<float> {
    switch (rng() % 6) {
      case 0: return std::nullopt;
      case 1: return std::numeric_limits<float>::quiet_NaN();
      case 2: return (rng() % 2 ? 1 : -1) * std::numeric_limits<float>::infinity();
      default: return std::uniform_real_distribution<float>(-0.5f, 1.5f)(rng);
    }
  };
  // Up to six entries, drawn without regard to the number of kills, so the odds list may be
  // shorter or longer than the kill count.
  auto counts = [&] {
    std::vector<NearbyCount> out(rng() % 7);
    for (auto& c : out) c = {small(), small()};
    return out;
  };
  // Members of a braced list are evaluated in order, so each field takes its draws at a fixed
  // place in the sequence. Adding or moving a field shifts the draws after it, and the same
  // iteration then stands for different facts.
  ClipFacts facts{.kills = small(),
                  .assists = small(),
                  .deaths = small(),
                  .hero_damage = big(),
                  .objective_damage = big(),
                  .ult_casts = small(),
                  .hero_id = static_cast<std::uint32_t>(rng() % 90),
                  .ult_damage = big(),
                  .ult_enemies_caught = small(),
                  .ult_players_caught = small(),
                  .ult_multi_hits = small(),
                  .ult_snipe = rng() % 2 == 0,
                  .ult_cast_health = fraction(),
                  .parries = small(),
                  .crystal_parries = small(),
                  .damage_bursts = small(),
                  .solo_kills = small(),
                  .kill_odds = counts(),
                  .rejuv_secures = counts(),
                  .min_health = fraction(),
                  .enemies_near_max = small(),
                  .midboss_fight = rng() % 2 == 0,
                  .urn_fight = rng() % 2 == 0,
                  .enemy_base = rng() % 2 == 0,
                  .own_base = rng() % 2 == 0};
  // Zero to seven times, roughly a fifth of them NaN and a fifth infinite. NaN matters because the
  // combo scoring sorts its times, and a plain less-than is no valid ordering when NaN takes part.
  for (std::size_t n = rng() % 8; n > 0; --n) {
    const auto roll = rng() % 5;
    facts.event_times.push_back(roll == 0   ? std::numeric_limits<double>::quiet_NaN()
                                : roll == 1 ? std::numeric_limits<double>::infinity()
                                            : std::uniform_real_distribution<double>(0, 40)(rng));
  }
  return facts;
}

TEST(ClipScore, AnyFactsGiveAUsableBreakdown) {
  // The seed is fixed, so a failure repeats with the same standard library and the printed
  // iteration number identifies it. The standard does not fix the distributions' exact results, so
  // another library may draw other facts.
  std::mt19937_64 rng(58);
  for (int i = 0; i < 5000; ++i) {
    const ClipFacts facts = random_facts(rng);
    const ScoreBreakdown breakdown = clip_score_compute(facts);
    ASSERT_GE(breakdown.total, 0) << i;
    // Finiteness matters for storage: JSON has no form for NaN or infinity, so such a multiplier
    // could not survive being written and read back.
    ASSERT_TRUE(std::isfinite(breakdown.multiplier)) << i;
    ASSERT_GE(breakdown.multiplier, 0) << i;
    for (const ScoreModifier& modifier : breakdown.modifiers) ASSERT_TRUE(std::isfinite(modifier.factor)) << i;
    std::string text;
    score_breakdown_to_json(breakdown, text);
    // Reading the text back must give an equal breakdown, which needs doubles written with enough
    // digits to restore them, as in the 0.8737499999999999 of the table above.
    ASSERT_EQ(score_breakdown_parse(text), breakdown) << text;
  }
}

}  // namespace
}  // namespace qm::capture
