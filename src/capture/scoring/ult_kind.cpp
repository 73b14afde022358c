/*
 * Maps a hero id to the kind of its ultimate through a table built at compile time. The short
 * lists in build_table are spread into an array indexed by id - 1, so a lookup is one range test
 * and one read.
 */
#include "capture/scoring/ult_kind.h"

#include <array>
#include <cstddef>
#include <initializer_list>

namespace qm::capture {
namespace {

inline constexpr std::size_t kHeroCount = 81;

struct KindHeroes {
  UltKind kind;
  std::initializer_list<std::uint32_t> heroes;
};

// Heroes not listed here cast for the flat points only.
constexpr std::array<UltKind, kHeroCount> build_table() {
  // Ids must lie in 1 to kHeroCount; one outside indexes past the table and stops the build, as
  // this runs in a constant expression. An id listed twice takes the later kind.
  const KindHeroes kinds[] = {
      {UltKind::Damage, {2, 8, 13, 15, 16, 17, 25, 63, 65, 76, 77, 81}},
      {UltKind::EnemiesCaught, {1, 6, 10, 11, 31, 50, 58, 66, 72, 79}},
      {UltKind::PlayersCaught, {12, 67}},
      {UltKind::ClutchCast, {4}},
      {UltKind::Snipe, {3, 19}},
      {UltKind::MultiHit, {35}},
      {UltKind::NoPoints, {64}},
  };
  std::array<UltKind, kHeroCount> table{};
  table.fill(UltKind::Cast);
  for (const auto& entry : kinds)
    for (std::uint32_t hero : entry.heroes) table[hero - 1] = entry.kind;
  return table;
}

constexpr std::array<UltKind, kHeroCount> kUltKindByHero = build_table();

static_assert(kUltKindByHero[2 - 1] == UltKind::Damage);
static_assert(kUltKindByHero[64 - 1] == UltKind::NoPoints);
static_assert(kUltKindByHero[81 - 1] == UltKind::Damage);

}  // namespace

UltKind ult_kind_for_hero(std::uint32_t hero_id) {
  // Tested before the subtraction, which would wrap for id 0.
  if (hero_id < 1 || hero_id > kHeroCount) return UltKind::Cast;
  return kUltKindByHero[hero_id - 1];
}

std::string_view ult_kind_detail(UltKind kind) {
  switch (kind) {
    case UltKind::Damage: return "Damage";
    case UltKind::EnemiesCaught: return "Enemies caught";
    case UltKind::PlayersCaught: return "Players caught";
    case UltKind::ClutchCast: return "Clutch cast";
    case UltKind::Snipe: return "Snipe";
    case UltKind::MultiHit: return "Multi-hit";
    case UltKind::Cast:
    // Shares the text of Cast; ult_points gives this kind 0, so its factor is not listed.
    case UltKind::NoPoints: return "Cast";
  }
  return "Cast";
}

}  // namespace qm::capture
