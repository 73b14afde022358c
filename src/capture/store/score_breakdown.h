#pragma once
// The impact breakdown of a clip: how its score came about, factor by factor.
// Stored as JSON text in the clip's `impact_breakdown` column and carried
// inside the clip record.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/record_codec.h"

namespace qm::capture {

struct ScoreFactor {
  std::string key;  // a fixed identifier such as "kill"
  std::string label;
  std::optional<std::string> detail;
  std::int64_t points = 0;
  bool operator==(const ScoreFactor&) const = default;
};

struct ScoreModifier {
  std::string key;
  std::string label;
  std::optional<std::string> detail;
  double factor = 1.0;
  bool operator==(const ScoreModifier&) const = default;
};

struct ScoreBreakdown {
  std::vector<ScoreFactor> factors;
  std::int64_t base = 0;    // factor points without rejuv points, rounded
  double multiplier = 1.0;  // capped context multiplier times the deaths penalty
  std::optional<std::string> multiplier_label;
  std::vector<ScoreModifier> modifiers;
  std::int64_t total = 0;  // the clip's impact score
  bool operator==(const ScoreBreakdown&) const = default;
};

const record::Codec& codec_for(record::Tag<ScoreFactor>);
const record::Codec& codec_for(record::Tag<ScoreModifier>);
const record::Codec& codec_for(record::Tag<ScoreBreakdown>);

// Appends the breakdown as one compact object; absent optionals are left out.
void score_breakdown_to_json(const ScoreBreakdown& breakdown, std::string& out);

// A stored breakdown that does not read (not JSON, a wrong type, a missing or
// repeated member, trailing text) is no breakdown: the clip is shown without
// one, and nothing is logged.
std::optional<ScoreBreakdown> score_breakdown_parse(std::string_view text);

}  // namespace qm::capture
