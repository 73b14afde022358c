#pragma once
// A modifier as the tick compares it between ticks. The roster read keeps
// the game's own fields (ModifierSummary); the tick speaks of a name, the
// bracket it came from, who cast it and an unsigned stack count:
//   name    = class_name
//   bracket = source_name, absent when empty
//   source  = caster_class, absent when empty
//   stacks  = the game's signed 16-bit count taken as unsigned
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "reader/core/reader_caches.h"

namespace qm::reader {

struct ModifierSample {
  std::string name;
  std::optional<std::string> bracket;
  std::optional<std::string> source;
  std::uint32_t serial = 0;
  std::uint16_t stacks = 0;
  bool operator==(const ModifierSample&) const = default;
};

// Pawn address → that pawn's samples, in the order the roster read met them.
using ModifierSamples = std::unordered_map<std::uint64_t, std::vector<ModifierSample>>;

ModifierSample modifier_sample(const ModifierSummary& summary);
ModifierSamples modifier_samples(const ModifierSummaries& summaries);

}  // namespace qm::reader
