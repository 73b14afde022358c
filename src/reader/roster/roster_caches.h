#pragma once
// What the roster reads keep between ticks beside the modifier caches: the
// modifiers each pawn had in the last read, for the tick's comparison, and
// the labels of power-up modifiers taken from the game's HUD messages.
// Each carries its own lock, held for a look-up, a store or a swap only.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qm::reader {

// The part of a modifier that the tick compares between ticks.
struct ModifierSummary {
  std::string class_name;
  std::string source_name;
  std::string caster_class;
  std::uint32_t serial = 0;
  std::int16_t stack_count = 0;
  bool operator==(const ModifierSummary&) const = default;
};

using ModifierSummaryMap = std::unordered_map<std::uint64_t, std::vector<ModifierSummary>>;  // by pawn

struct ModifierSummaries {
  std::mutex lock;
  ModifierSummaryMap by_pawn;

  // Empties the map under its lock, keeping its capacity.
  void clear();
  // The whole map, leaving it empty.
  ModifierSummaryMap take();
};

struct PowerupLabels {
  std::mutex lock;
  std::unordered_map<std::uint32_t, std::string> by_id;  // modifier id → label
  void clear();
};

// Power-ups that were new once and got no label; they never get one later.
struct PowerupSeen {
  std::mutex lock;
  std::unordered_set<std::uint32_t> ids;
  void clear();
};

}  // namespace qm::reader
