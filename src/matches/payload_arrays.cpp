/*
 * Measures the parallel arrays of a match's metadata and reports where their lengths disagree.
 * Measuring reduces the tree to a few counts, the problem check works on those counts alone, and
 * the detail form writes counts and problems together as JSON. A missing part is counted and not
 * treated as an error, so any shape of payload can be measured.
 */
#include "matches/payload_arrays.h"

#include <initializer_list>
#include <string_view>

#include <fmt/format.h>

namespace qm::matches {
namespace {

constexpr std::int64_t kStreetBrawl = 4;

const Json* walk(const Json& from, std::initializer_list<std::string_view> keys) {
  const Json* at = &from;
  for (std::string_view key : keys) {
    at = json_member(*at, key);
    if (!at) return nullptr;
  }
  return at;
}

// Gives 0 alike for a missing path, a value that is not an array and an empty array.
std::size_t array_length(const Json& from, std::initializer_list<std::string_view> keys) {
  const Json* array = walk(from, keys);
  return array && array->is_array() ? array->size() : 0;
}

// The first element of a non-empty array member.
const Json* first_of(const Json* object, std::string_view key) {
  if (!object) return nullptr;
  const Json* array = json_member(*object, key);
  return array && array->is_array() && !array->empty() ? &array->front() : nullptr;
}

// Follows the first dealer, its first source and that source's first target, so one series is
// sampled and the others are not looked at. Nothing means there was no target to sample; 0 means a
// target whose damage is missing, empty or not an array.
std::optional<std::size_t> damage_series_length(const Json& match_info) {
  const Json* target = first_of(first_of(first_of(json_member(match_info, "damage_matrix"), "damage_dealers"),
                                         "damage_sources"),
                                "damage_to_players");
  if (!target) return std::nullopt;
  const Json* damage = json_member(*target, "damage");
  return damage && damage->is_array() ? damage->size() : 0;
}

}  // namespace

PayloadArrays payload_arrays_measure(const Json& match_info) {
  PayloadArrays arrays;
  arrays.dealers = array_length(match_info, {"damage_matrix", "damage_dealers"});
  arrays.sample_times = array_length(match_info, {"damage_matrix", "sample_time_s"});
  arrays.stat_types = array_length(match_info, {"damage_matrix", "source_details", "stat_type"});
  arrays.source_names = array_length(match_info, {"damage_matrix", "source_details", "source_name"});
  arrays.damage_series = damage_series_length(match_info);
  arrays.team_scores = array_length(match_info, {"team_score"});
  const Json* mode = json_member(match_info, "game_mode");
  // The integer test comes first, so a mode held as text leaves the flag false.
  arrays.street_brawl = mode && mode->is_number_integer() && *mode == kStreetBrawl;
  return arrays;
}

std::vector<std::string> payload_array_problems(const PayloadArrays& arrays) {
  std::vector<std::string> problems;
  if (arrays.dealers > 0 && arrays.sample_times == 0)
    problems.push_back(fmt::format("{} damage dealers but no sample_time_s", arrays.dealers));
  if (arrays.stat_types != arrays.source_names)
    problems.push_back(fmt::format("stat_type {} != source_name {}", arrays.stat_types, arrays.source_names));
  // Skipped when no series was sampled. A sampled length of 0 against 12 sample times is reported
  // as "damage series 0 != sample_time_s 12".
  if (arrays.damage_series && *arrays.damage_series != arrays.sample_times)
    problems.push_back(fmt::format("damage series {} != sample_time_s {}", *arrays.damage_series, arrays.sample_times));
  if (arrays.street_brawl && arrays.team_scores != 2)
    problems.push_back(fmt::format("brawl with {} team_score entries", arrays.team_scores));
  return problems;
}

Json payload_arrays_detail(const PayloadArrays& arrays, const std::vector<std::string>& problems) {
  Json detail = Json::object();
  detail["dealers"] = arrays.dealers;
  detail["sampleTimes"] = arrays.sample_times;
  detail["statTypes"] = arrays.stat_types;
  detail["sourceNames"] = arrays.source_names;
  // Null keeps "no series to sample" apart from a series of length 0.
  detail["damageSeries"] = arrays.damage_series ? Json(*arrays.damage_series) : Json(nullptr);
  detail["teamScores"] = arrays.team_scores;
  detail["problems"] = problems;
  return detail;
}

}  // namespace qm::matches
