// The score's building blocks: its rounding and the hero table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "capture/scoring/score_round.h"
#include "capture/scoring/ult_kind.h"

namespace qm::capture {
namespace {

// Checks score_round on hand-picked doubles, then ult_kind_for_hero from two sides: counts over
// ids 1 to 81 catch a hero that slips into another kind, and single ids catch swaps that leave the
// counts equal. The tests share no state.
TEST(ScoreRound, HalvesGoAwayFromZeroAndTheEndsSaturate) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  constexpr double inf = std::numeric_limits<double>::infinity();
  // 0.49999999999999994 + 0.5 is exactly 1.0 in a double, so adding a half and flooring would give
  // 1, not 0. 9223372036854775807.0 is stored as 2^63, one past max, so it must saturate.
  const struct {
    double value;
    std::int64_t rounded;
  } rows[] = {
      {0.5, 1},       {-0.5, -1},   {2.5, 3},     {-137.5, -138}, {0.49999999999999994, 0},
      {1.4999, 1},    {-0.2, 0},    {1e300, max}, {-1e300, min},  {inf, max},
      {-inf, min},    {9223372036854775807.0, max},               {-9223372036854775808.0, min},
      {std::nan(""), 0},
  };
  for (const auto& row : rows) EXPECT_EQ(score_round(row.value), row.rounded) << row.value;
}

TEST(UltKind, EveryHeroHasItsKind) {
  std::map<UltKind, int> per_kind;
  for (std::uint32_t hero = 1; hero <= 81; ++hero) ++per_kind[ult_kind_for_hero(hero)];
  EXPECT_EQ(per_kind[UltKind::Damage], 12);
  EXPECT_EQ(per_kind[UltKind::EnemiesCaught], 10);
  EXPECT_EQ(per_kind[UltKind::PlayersCaught], 2);
  EXPECT_EQ(per_kind[UltKind::ClutchCast], 1);
  EXPECT_EQ(per_kind[UltKind::Snipe], 2);
  EXPECT_EQ(per_kind[UltKind::MultiHit], 1);
  EXPECT_EQ(per_kind[UltKind::NoPoints], 1);
  // The seven counts above add up to 29, so this one accounts for the other 52 ids and leaves no
  // room for a further kind.
  EXPECT_EQ(per_kind[UltKind::Cast], 81 - 29);

  // Ids outside 1 to 81 (0, 82 and the largest 32-bit value) must fall back to Cast.
  const struct {
    std::uint32_t hero;
    UltKind kind;
  } rows[] = {{1, UltKind::EnemiesCaught}, {2, UltKind::Damage},    {3, UltKind::Snipe},
              {4, UltKind::ClutchCast},    {5, UltKind::Cast},      {12, UltKind::PlayersCaught},
              {35, UltKind::MultiHit},     {64, UltKind::NoPoints}, {79, UltKind::EnemiesCaught},
              {81, UltKind::Damage},       {0, UltKind::Cast},      {82, UltKind::Cast},
              {4294967295u, UltKind::Cast}};
  for (const auto& row : rows) EXPECT_EQ(ult_kind_for_hero(row.hero), row.kind) << row.hero;
  EXPECT_EQ(ult_kind_detail(UltKind::NoPoints), "Cast");
  EXPECT_EQ(ult_kind_detail(UltKind::MultiHit), "Multi-hit");
}

}  // namespace
}  // namespace qm::capture
