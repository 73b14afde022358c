#pragma once
// What the live reads keep inside the game reader from one tick to the
// next. Each cache sits behind a lock of its own, taken only for a lookup,
// an insertion or a swap and never across a game read; the reader's own
// lock is held around all of it.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "reader/modifiers/modifier_caches.h"
#include "reader/modifiers/modifier_lists.h"
#include "reader/schema/schema_index.h"
#include "util/locked.h"
#include "util/text_map.h"

namespace qm::reader {

using qm::Locked;

// One modifier of a pawn as the tick compares it with the previous tick.
struct ModifierSummary {
  std::string class_name;
  std::string source_name;
  std::string caster_class;
  std::uint32_t serial = 0;
  std::int16_t stack_count = 0;
  bool operator==(const ModifierSummary&) const = default;
};

// Pawn address → that pawn's modifiers as the last roster read saw them.
using ModifierSummaries = std::unordered_map<std::uint64_t, std::vector<ModifierSummary>>;
// A power-up modifier's id → the label taken from the game's HUD messages.
using PowerupLabels = std::unordered_map<std::uint32_t, std::string>;
// Ids of power-ups that were new once and got no label.
using PowerupSeen = std::unordered_set<std::uint32_t>;
struct PowerupNotes {
  PowerupLabels labels;
  PowerupSeen seen;
};

// Modifiers seen by the previous tick, by pawn and modifier serial.
struct ModifierKey {
  std::uint64_t pawn = 0;
  std::uint32_t serial = 0;
  bool operator==(const ModifierKey&) const = default;
};
struct ModifierKeyHash {
  std::size_t operator()(const ModifierKey& key) const {
    return std::hash<std::uint64_t>{}(key.pawn * 0x9E3779B97F4A7C15ull ^ key.serial);
  }
};
struct ModifierSeen {
  std::string name;
  std::uint16_t stacks = 0;
  // Kept in place from tick to tick: the tick that last saw the modifier
  // and, for a serial seen twice in that tick, what the tick before saw.
  std::uint64_t pass = 0;
  std::uint16_t stacks_before = 0;
  bool new_in_pass = false;
  bool operator==(const ModifierSeen& other) const { return name == other.name && stacks == other.stacks; }
};
using ModifierPrev = std::unordered_map<ModifierKey, ModifierSeen, ModifierKeyHash>;

// The schema as the console's search scans it: every class of the index
// with the fields its binding declares, each name also in ASCII lower case
// so a search compares without copying.
struct SchemaSearchField {
  std::string name;
  std::string type_name;
  std::string name_lower;
  std::string type_lower;
  std::uint32_t offset = 0;
};
struct SchemaSearchClass {
  std::string name;
  std::string name_lower;
  std::vector<SchemaSearchField> fields;  // in the binding's order
};
using SchemaSearchCache = std::vector<SchemaSearchClass>;

// A player's counters as the previous tick saw them.
struct KdaCounts {
  std::int32_t kills = 0;
  std::int32_t deaths = 0;
  std::int32_t assists = 0;
  bool operator==(const KdaCounts&) const = default;
};

// What the previous tick of one game saw, for the live events of the next.
// An attach starts from the default value.
struct TickMemory {
  std::optional<std::string> last_state_name;            // the game state's name
  ModifierPrev modifier_prev;
  std::uint64_t modifier_pass = 0;                       // the comparisons of modifiers made
  // The modifier lists' read the last comparison saw, and its pawns.
  std::uint64_t modifier_read = 0;
  std::vector<std::uint64_t> modifier_pawns;
  std::unordered_map<std::int32_t, KdaCounts> kda_prev;  // by player slot
  std::unordered_map<std::int32_t, float> ult_prev;      // the local player's last ult_cast_completed
  std::unordered_map<std::int32_t, float> parry_prev;    // parried_by_local at each player's last parry
  std::uint64_t last_match_id = 0;                       // the last non-zero match id a tick read
  bool paused_prev = false;
  bool match_end_seen = false;
  // The phase and the match id come from two reads: a start seen before
  // its id is raised on the first later tick that has the id.
  bool match_start_owed = false;
};

}  // namespace qm::reader
