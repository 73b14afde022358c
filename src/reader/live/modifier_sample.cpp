#include "reader/live/modifier_sample.h"

namespace qm::reader {

namespace {
std::optional<std::string> unless_empty(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}
}  // namespace

ModifierSample modifier_sample(const ModifierSummary& summary) {
  return {summary.class_name, unless_empty(summary.source_name), unless_empty(summary.caster_class), summary.serial,
          static_cast<std::uint16_t>(summary.stack_count)};
}

ModifierSamples modifier_samples(const ModifierSummaries& summaries) {
  ModifierSamples samples;
  samples.reserve(summaries.size());
  for (const auto& [pawn, list] : summaries) {
    auto& out = samples[pawn];
    out.reserve(list.size());
    for (const auto& summary : list) out.push_back(modifier_sample(summary));
  }
  return samples;
}

}  // namespace qm::reader
