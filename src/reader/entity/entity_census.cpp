/*
 * Tallies a walked entity list in one pass, then ranks the class counts for a short breakdown.
 */
#include "reader/entity/entity_census.h"

#include <algorithm>

namespace qm::reader {
namespace {
constexpr std::size_t kBreakdownMax = 25;
}  // namespace

EntityCensus entity_census(const EntityList& list) {
  EntityCensus census;
  for (const EntityEntry& entry : list.entries) {
    // The walk adds only entries that have a name, which this dereference relies on.
    const std::string& name = *entry.class_name;
    ++census.class_counts[name];
    if (name == "C_CitadelGameRulesProxy" && !census.game_rules_proxy) census.game_rules_proxy = entry.address;
    else if (name == "CCitadelPlayerController") census.player_controllers.push_back(entry.address);
    else if (name == "C_CitadelTeam") census.teams.push_back(entry.address);
  }
  // With 900 entries kept out of 1,500 named, the total is 1,500.
  census.total = std::max<std::uint64_t>(list.entries.size(), list.named_total);
  return census;
}

std::vector<std::pair<std::string, std::uint64_t>> entity_census_classes(
    const std::unordered_map<std::string, std::uint64_t>& class_counts) {
  std::vector<std::pair<std::string, std::uint64_t>> classes(class_counts.begin(), class_counts.end());
  std::sort(classes.begin(), classes.end(), [](const auto& a, const auto& b) {
    // The map's iteration order is unspecified; the name tie-break makes the result, and the cut
    // after it, repeatable.
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  if (classes.size() > kBreakdownMax) classes.resize(kBreakdownMax);
  return classes;
}

}  // namespace qm::reader
