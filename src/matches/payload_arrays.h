#pragma once
// Hollow numeric arrays in match metadata: a damage matrix without its
// sample times, stat and source lists of different lengths, a Street Brawl
// without both team scores. The backend's scoring goes wrong on them, so the
// ingest reports them before it uploads.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"

namespace qm::matches {

struct PayloadArrays {
  std::size_t dealers = 0;
  std::size_t sample_times = 0;
  std::size_t stat_types = 0;
  std::size_t source_names = 0;
  // Only when the first dealer's first source has a first target.
  std::optional<std::size_t> damage_series;
  std::size_t team_scores = 0;
  bool street_brawl = false;
};

PayloadArrays payload_arrays_measure(const Json& match_info);

// The problem texts, in their fixed order; empty when the arrays agree.
std::vector<std::string> payload_array_problems(const PayloadArrays& arrays);

// The ledger detail of the counts and their problems.
Json payload_arrays_detail(const PayloadArrays& arrays, const std::vector<std::string>& problems);

}  // namespace qm::matches
