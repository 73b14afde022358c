/*
 * Checks two readers of a MatchInfo object against memory built in the test: the plausibility
 * check, which accepts or refuses an address, and the summary reader, which turns the player list
 * into JSON. Each case lays out a fresh object at fixed addresses, may overwrite single fields,
 * and then hands the memory and the object's address to the reader.
 */
#include <gtest/gtest.h>

#include "reader/fake_memory.h"
#include "match_info_fixture.h"
#include "reader/memory_scans/match_info.h"

namespace qm::reader {
namespace {

constexpr std::uint64_t kObject = 0x10000000;
constexpr std::uint64_t kBlock = 0x10001000;
constexpr std::uint64_t kPlayers = 0x10002000;
constexpr std::uint64_t kPlayerSize = test::kFixturePlayerSize;

// A MatchInfo object with one player per hero id given.
test::FakeMemory match_info(std::uint32_t duration, std::uint32_t winner, std::vector<std::uint32_t> heroes) {
  test::FakeMemory memory;
  memory.map(kObject, 0x1000);
  memory.map(kBlock, 0x1000);
  // Sixteen player slots of 0x200 bytes leave room for the 13-player case, so that case is refused
  // for its count and not for a failed read.
  memory.map(kPlayers, kPlayerSize * 16);
  test::put_match_info(memory, {kObject, kBlock, kPlayers}, 40000000, duration, winner, heroes);
  return memory;
}

// Valid entries come first and use hero id 7; the invalid ones use 301.
std::vector<std::uint32_t> heroes(std::size_t valid, std::size_t invalid) {
  std::vector<std::uint32_t> out(valid, 7);
  out.insert(out.end(), invalid, 301);
  return out;
}

TEST(MatchInfo, PlausibilityTable) {
  struct Case {
    const char* name;
    std::uint32_t duration, winner;
    std::vector<std::uint32_t> heroes;
    bool plausible;
  };
  // The share of valid heroes decides the first three cases: 7 of 10 (70%) and 9 of 12 (75%) pass,
  // while 6 of 9 (about 67%) fails. The other cases change one property at a time.
  const Case cases[] = {
      {"7 valid of 10", 1800, 1, heroes(7, 3), true},
      {"6 valid of 9", 1800, 1, heroes(6, 3), false},
      {"9 valid of 12", 1800, 1, heroes(9, 3), true},
      {"duration 0", 0, 1, heroes(12, 0), false},
      {"duration 30000", 30000, 1, heroes(12, 0), true},
      {"duration 30001", 30001, 1, heroes(12, 0), false},
      {"winning team 5", 1800, 5, heroes(12, 0), false},
      {"one player", 1800, 1, heroes(1, 0), false},
      {"13 players", 1800, 1, heroes(13, 0), false},
      {"hero id 0 counts as invalid", 1800, 1, {0, 0, 5, 5}, false},
  };
  for (const Case& c : cases) {
    test::FakeMemory memory = match_info(c.duration, c.winner, c.heroes);
    EXPECT_EQ(match_info_plausible(ReflectionOverlay{}, memory, kObject), c.plausible) << c.name;
  }
  // With nothing mapped, the check must answer false and not fail in some other way.
  test::FakeMemory nothing;
  EXPECT_FALSE(match_info_plausible(ReflectionOverlay{}, nothing, kObject));
}

TEST(MatchInfo, SummariesKeepOnePerPlayerAndZeroForUnreadableFields) {
  test::FakeMemory memory = match_info(1800, 1, {12, 15});
  const std::uint64_t first = kPlayers;
  auto at = [](std::string_view field) {
    return *proto_field_offset(ReflectionOverlay{}, "CMsgMatchMetaDataContents.Players", field);
  };
  memory.put_u32(first + at("account_id"), 4242);
  // All bits set must come out as -1, because the team is reported as a signed number.
  memory.put_u32(first + at("team"), 0xFFFFFFFF);
  memory.put_u32(first + at("net_worth"), 31000);
  // The second player's pointer leads nowhere readable.
  memory.put_u64(kBlock + 16, 0x7000000000);
  const nlohmann::ordered_json summaries = players_summary_read(ReflectionOverlay{}, memory, kObject);
  ASSERT_EQ(summaries.size(), 2u);
  EXPECT_EQ(summaries[0].dump(),
            R"({"account_id":4242,"hero_id":12,"team":-1,"kills":0,"deaths":0,"assists":0,"net_worth":31000})");
  EXPECT_EQ(summaries[1].dump(),
            R"({"account_id":0,"hero_id":0,"team":0,"kills":0,"deaths":0,"assists":0,"net_worth":0})");
}

}  // namespace
}  // namespace qm::reader
