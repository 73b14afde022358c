// The walk report: a census built from a walked list as the reader builds
// it, written as its document.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>

#include "reader/livedoc/entity_census_json.h"
#include "reader/entity/entity_census.h"
#include "reader/entity/game_state.h"
#include "reader/live/reader_tick.h"

namespace qm::livedoc {
namespace {

using namespace reader;

EntityList list_of(const std::vector<std::pair<std::string, int>>& classes) {
  EntityList list;
  std::uint64_t address = 0x10000;
  for (const auto& [name, count] : classes) {
    auto shared = std::make_shared<const std::string>(name);
    for (int i = 0; i < count; ++i) list.entries.push_back({shared, address += 0x100});
  }
  list.named_total = list.entries.size();
  return list;
}

// The census as the reader makes it, with the game state a proxy gave.
LiveCensus census_of(const EntityList& list, std::optional<std::int32_t> game_state) {
  const GameState state{game_state.value_or(0), game_phase_name(game_state.value_or(0))};
  return live_census_of(entity_census(list), game_state ? &state : nullptr);
}

std::string document(const LiveCensus& census) {
  std::string out;
  out.reserve(128);
  EXPECT_TRUE(entity_census_json(census, out).has_value());
  return out;
}

TEST(EntityCensusJson, EmptyListWritesZerosAndNulls) {
  EXPECT_EQ(document(census_of(list_of({}), std::nullopt)),
            R"({"total_entities":0,"class_breakdown":[],"has_game_rules_proxy":false,)"
            R"("player_controller_count":0,"team_count":0,"game_state_raw":null,"game_state_name":null})");
}

TEST(EntityCensusJson, ProxiesControllersAndTeams) {
  const EntityList list = list_of({{"CCitadelPlayerController", 2},
                                   {"C_CitadelGameRulesProxy", 2},
                                   {"C_CitadelTeam", 3},
                                   {"C_CitadelPlayerPawn", 2}});
  EXPECT_EQ(entity_census(list).game_rules_proxy, list.entries[2].address);  // the first proxy listed
  EXPECT_EQ(document(census_of(list, 7)),
            R"({"total_entities":9,"class_breakdown":[{"class":"C_CitadelTeam","count":3},)"
            R"({"class":"CCitadelPlayerController","count":2},{"class":"C_CitadelGameRulesProxy","count":2},)"
            R"({"class":"C_CitadelPlayerPawn","count":2}],"has_game_rules_proxy":true,)"
            R"("player_controller_count":2,"team_count":3,"game_state_raw":7,"game_state_name":"GameInProgress"})");
  for (std::int32_t state : {12, -1})
    EXPECT_TRUE(document(census_of(list, state))
                    .ends_with(fmt::format(R"("game_state_raw":{},"game_state_name":"Unknown"}})", state)));
  // A proxy whose game state could not be read: still a report, with nulls.
  EXPECT_TRUE(document(census_of(list, std::nullopt)).ends_with(R"("game_state_raw":null,"game_state_name":null})"));
}

TEST(EntityCensusJson, ThirtyClassesAreCutToTheTwentyFiveLargest) {
  std::vector<std::pair<std::string, int>> classes;
  for (int i = 0; i < 28; ++i) classes.push_back({fmt::format("C_Thing{:02}", i), 30 - i});
  classes.push_back({"C_Th", 3});     // ties with C_Thing27, and is its prefix
  classes.push_back({"C_Thing", 4});  // ties with C_Thing26
  EntityList list = list_of(classes);
  list.named_total = list.entries.size() + 5;  // the filter left five out
  const LiveCensus census = census_of(list, std::nullopt);
  ASSERT_EQ(census.class_breakdown.size(), 25u);
  EXPECT_EQ(census.total_entities, list.entries.size() + 5);

  std::string expected = fmt::format(R"({{"total_entities":{},"class_breakdown":[)", list.entries.size() + 5);
  for (int i = 0; i < 25; ++i)
    expected += fmt::format(R"({}{{"class":"C_Thing{:02}","count":{}}})", i ? "," : "", i, 30 - i);
  expected += R"(],"has_game_rules_proxy":false,"player_controller_count":0,"team_count":0,)"
              R"("game_state_raw":null,"game_state_name":null})";
  EXPECT_EQ(document(census), expected);

  // Below the cut, equal counts go by byte order, a prefix first.
  std::unordered_map<std::string, std::uint64_t> ties = {{"C_Thing27", 3}, {"C_Th", 3}, {"C_Thing", 4}, {"C_Thing26", 4}};
  const auto ordered = entity_census_classes(ties);
  const std::vector<std::string> names = {ordered[0].first, ordered[1].first, ordered[2].first, ordered[3].first};
  EXPECT_EQ(names, (std::vector<std::string>{"C_Thing", "C_Thing26", "C_Th", "C_Thing27"}));
}

}  // namespace
}  // namespace qm::livedoc
