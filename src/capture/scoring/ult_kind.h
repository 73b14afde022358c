#pragma once
// What a hero's ultimate is worth: each hero has one kind, and the kind says
// which facts of the clip its ultimate points come from.
#include <cstdint>
#include <string_view>

namespace qm::capture {

enum class UltKind : std::uint8_t {
  Damage,
  EnemiesCaught,
  PlayersCaught,
  ClutchCast,
  Snipe,
  MultiHit,
  Cast,
  NoPoints,
};

// Heroes 1 to 81 have a kind of their own; any other id, 0 (no hero)
// included, is Cast.
UltKind ult_kind_for_hero(std::uint32_t hero_id);

// The detail text of the "ult" factor ("Damage", "Enemies caught", ...).
std::string_view ult_kind_detail(UltKind kind);

}  // namespace qm::capture
