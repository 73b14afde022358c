#pragma once
// What a walk holds, counted: the game-rules proxy, the player controllers,
// the teams and the number of entities of each class.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "reader/entity/entity_list.h"

namespace qm::reader {

struct EntityCensus {
  std::optional<std::uint64_t> game_rules_proxy;  // the first C_CitadelGameRulesProxy
  std::vector<std::uint64_t> player_controllers;  // every CCitadelPlayerController, in list order
  std::vector<std::uint64_t> teams;               // every C_CitadelTeam, in list order
  std::unordered_map<std::string, std::uint64_t> class_counts;
  // The larger of the entry count and named_total: filtered entities count.
  std::uint64_t total = 0;
};

EntityCensus entity_census(const EntityList& list);

// The 25 most numerous classes, by count descending, then by name.
std::vector<std::pair<std::string, std::uint64_t>> entity_census_classes(
    const std::unordered_map<std::string, std::uint64_t>& class_counts);

}  // namespace qm::reader
