#pragma once
// One field of a modifier as the dump shows it, and the map through which
// the dump shows a player's pawn as that player's lobby slot.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "util/json.h"

namespace qm::reader {

struct ModifierField {
  std::string name;  // the schema's field name
  std::string ty;    // the schema's type name, as the schema gives it
  Json value;        // null, bool, number, string or object
  bool operator==(const ModifierField&) const = default;
};

// Pawn address → the lobby slot of its controller.
using SlotByPawn = std::unordered_map<std::uint64_t, std::int32_t>;

}  // namespace qm::reader
