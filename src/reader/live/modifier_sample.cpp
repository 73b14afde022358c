/*
 * Recasts the modifiers kept by the roster read into the form the tick compares, as owned copies
 * or as views over the kept text. A ModifierSampleSource holds one of two pointers, chosen by its
 * constructor, and its methods test samples_ before falling back to lists_. It owns neither, so
 * what it was built from must outlive it. Both routes must map fields alike, or the same modifier
 * would compare as changed.
 */
#include "reader/live/modifier_sample.h"

namespace qm::reader {

namespace {
std::optional<std::string> unless_empty(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}
}  // namespace

// The cast keeps the 16 bits and drops the sign: a stack count of -1 becomes 65535.
ModifierSample modifier_sample(const ModifierSummary& summary) {
  return {summary.class_name, unless_empty(summary.source_name), unless_empty(summary.caster_class), summary.serial,
          static_cast<std::uint16_t>(summary.stack_count)};
}

namespace {
// The view points into the caller's string, so that string must stay alive and unchanged while the
// view is used.
std::optional<std::string_view> view_unless_empty(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}
std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return *text;
}
}  // namespace

bool ModifierSampleSource::has_pawn(std::uint64_t pawn) const {
  return samples_ ? samples_->contains(pawn) : lists_->read_pawn(pawn);
}

std::size_t ModifierSampleSource::count() const {
  std::size_t total = 0;
  if (samples_)
    for (const auto& [pawn, list] : *samples_) total += list.size();
  else
    for (const PawnModifierList& list : lists_->read()) total += list.entries.size();
  return total;
}

std::vector<std::uint64_t> ModifierSampleSource::pawns() const {
  std::vector<std::uint64_t> out;
  if (samples_)
    for (const auto& [pawn, list] : *samples_) out.push_back(pawn);
  else
    for (const PawnModifierList& list : lists_->read()) out.push_back(list.pawn);
  return out;
}

// The views are built for each call of visit and borrow their text, so a visitor that keeps a name
// past the life of the source must copy it.
void ModifierSampleSource::each(const std::function<void(std::uint64_t pawn, const ModifierSampleView& sample)>& visit,
                                const std::function<bool(const PawnModifierList& list)>& pass_over) const {
  if (samples_) {
    for (const auto& [pawn, list] : *samples_)
      for (const ModifierSample& sample : list)
        visit(pawn, {sample.name, view_of(sample.bracket), view_of(sample.source), sample.serial, sample.stacks});
    return;
  }
  // As modifier_sample makes them of the roster read's own fields.
  for (const PawnModifierList& list : lists_->read()) {
    // Asked once per list, before its entries, so a pawn is skipped whole; an empty function skips
    // none.
    if (pass_over && pass_over(list)) continue;
    for (const ModifierEntry& entry : list.entries)
      visit(list.pawn, {entry.class_name, view_unless_empty(entry.source_name), view_unless_empty(entry.caster_class),
                        entry.serial, static_cast<std::uint16_t>(entry.stack_count)});
  }
}

ModifierSamples modifier_samples(const ModifierSummaries& summaries) {
  ModifierSamples samples;
  samples.reserve(summaries.size());
  for (const auto& [pawn, list] : summaries) {
    // Indexing creates the entry even when the pawn's list is empty, so has_pawn still answers
    // true for a pawn without modifiers.
    auto& out = samples[pawn];
    out.reserve(list.size());
    for (const auto& summary : list) out.push_back(modifier_sample(summary));
  }
  return samples;
}

}  // namespace qm::reader
