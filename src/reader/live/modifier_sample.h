#pragma once
// A modifier as the tick compares it between ticks. The roster read keeps
// the game's own fields (ModifierSummary); the tick speaks of a name, the
// bracket it came from, who cast it and an unsigned stack count:
//   name    = class_name
//   bracket = source_name, absent when empty
//   source  = caster_class, absent when empty
//   stacks  = the game's signed 16-bit count taken as unsigned
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "reader/core/reader_caches.h"
#include "reader/modifiers/modifier_lists.h"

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

// One sample as the comparison reads it, over texts that live elsewhere.
struct ModifierSampleView {
  std::string_view name;
  std::optional<std::string_view> bracket;
  std::optional<std::string_view> source;
  std::uint32_t serial = 0;
  std::uint16_t stacks = 0;
};

// The modifiers of one tick, pawn by pawn: samples made whole, or the lists
// the roster read kept, seen as samples without a copy.
class ModifierSampleSource {
 public:
  ModifierSampleSource(const ModifierSamples& samples) : samples_(&samples) {}
  ModifierSampleSource(const ModifierLists& lists) : lists_(&lists) {}

  bool has_pawn(std::uint64_t pawn) const;
  std::size_t count() const;
  // Every sample with its pawn, each pawn's in the order the read met them,
  // but for the pawns `pass_over` takes (given the pawn and the read that
  // last wrote its list, which samples made whole do not know: 0).
  void each(const std::function<void(std::uint64_t pawn, const ModifierSampleView& sample)>& visit,
            const std::function<bool(const PawnModifierList& list)>& pass_over = {}) const;
  // The lists' read; 0 for samples made whole.
  std::uint64_t read_number() const { return lists_ ? lists_->read_number() : 0; }
  // The pawns, in the order the read met them.
  std::vector<std::uint64_t> pawns() const;

 private:
  const ModifierSamples* samples_ = nullptr;
  const ModifierLists* lists_ = nullptr;
};

}  // namespace qm::reader
