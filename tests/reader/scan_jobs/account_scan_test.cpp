// The account scan over the fake game's resident account, hero-info and
// statistics objects, with the active account from a HOME of the test's own.
#include <gtest/gtest.h>

#include "fake_game/gc_objects.h"
#include "jobs_test_support.h"
#include "log_capture.h"
#include "reader/fake_game_suite.h"
#include "reader/scan_jobs/account_scan.h"
#include "reader/metadata/metadata_test_support.h"
#include "reader/memory_scans/scan_gate.h"

namespace qm::reader::test {
namespace {

using fake_game::AccountClientValues;
using fake_game::HeroStatsValues;

// Lays out accepted and rejected account, hero and statistics objects and checks the one JSON
// document the scan joins from them. The active account decides which objects count, so a test
// sets it before scanning. Each outcome is checked in the returned document and in account.json,
// which also serves as the answer when the gate is taken. The wins differ from object to object,
// so a result shows which object it came from.
constexpr std::uint32_t kAccount = 123'456'789;
constexpr std::uint32_t kMovedAccount = 223'456'789;
// No object in the scene carries this id.
constexpr std::uint32_t kNothingResident = 323'456'789;
// The edge and moved objects get regions of their own, one page each and far apart.
constexpr std::uint64_t kEdgeRegion = 0x3'4000'0000;
constexpr std::uint64_t kMovedRegion = 0x3'8000'0000;

struct AccountScene {
  std::uint64_t client_base = 0;
};

fake_game::Layout build_account_scene(AccountScene& scene) {
  fake_game::Layout layout;
  scene.client_base = layout.place("client.base");
  fake_game::GcObjectWriter gc(layout);
  // Rejected accounts: badges 10 and 117, most played heroes 0 and 151,
  // and one whose badge lies beyond its region; then the one to take.
  gc.account_client({.account_id = kAccount, .most_played_hero_id = 5, .ranked_badge_level = 10, .wins = 1});
  // The wins number the rejected objects from 1 to 5; only the object with 42 may appear in the
  // document.
  gc.account_client({.account_id = kAccount, .most_played_hero_id = 5, .ranked_badge_level = 117, .wins = 2});
  gc.account_client({.account_id = kAccount, .most_played_hero_id = 0, .wins = 3});
  gc.account_client({.account_id = kAccount, .most_played_hero_id = 151, .wins = 4});
  layout.add_region({.name = "account.edge", .address = kEdgeRegion, .size = fake_game::kPage});
  // Only the first 64 bytes are placed, and they end exactly at the page's end, so the fields
  // after them cannot be read.
  gc.account_client({.account_id = kAccount, .most_played_hero_id = 5, .wins = 5},
                    kEdgeRegion + fake_game::kPage - 64, 64);
  // A badge of 0 is accepted, while a most played hero of 0 is not.
  gc.account_client({.account_id = kAccount, .most_played_hero_id = 17, .ranked_badge_level = 0, .wins = 42});

  // Out of order, hero 3 twice, heroes 0 and 151 out of range.
  const std::pair<std::uint32_t, std::uint32_t> heroes[] = {{12, 1}, {3, 2}, {7, 3}, {3, 99}, {0, 4}, {151, 5}};
  for (auto [hero, wins] : heroes) gc.hero_info({.account_id = kAccount, .hero_id = hero, .wins = wins});

  // 65 stat ids, more than the scan takes for one hero; hero 3 ends up without career statistics.
  const std::vector<std::uint32_t> too_many(65, 1);
  // Hero 0 carries the totals over all heroes and has fewer totals than ids. Hero 7 repeats id 6,
  // hero 200 has no hero info, and hero 12 has empty lists.
  const HeroStatsValues stats[] = {
      {.hero_id = 0, .stat_ids = {1, 2, 18}, .totals = {10, 20}},
      {.hero_id = 7, .stat_ids = {6, 7, 6}, .totals = {1, 2, 3}},
      {.hero_id = 3, .stat_ids = too_many, .totals = {1}},
      {.hero_id = 200, .stat_ids = {1}, .totals = {5}},
      {.hero_id = 12, .stat_ids = {}, .totals = {}},
  };
  gc.account_stats(kAccount, stats);
  // A second statistics object, with good numbers for hero 3. They must not appear, because the
  // first object is the one used.
  const HeroStatsValues second[] = {{.hero_id = 3, .stat_ids = {1}, .totals = {77}}};
  gc.account_stats(kAccount, second);

  // An account whose object moves to another region after the first scan.
  gc.hero_info({.account_id = kMovedAccount, .hero_id = 4, .wins = 1});
  layout.name("moved.before",
              gc.account_client({.account_id = kMovedAccount, .most_played_hero_id = 4, .ranked_badge_level = 20, .wins = 7}));
  layout.add_region({.name = "moved", .address = kMovedRegion, .size = fake_game::kPage});
  // Already complete except for its account id, which stays 0 until the test writes it; before
  // that the scan does not match it.
  layout.name("moved.after", gc.account_client({.account_id = 0, .most_played_hero_id = 4, .ranked_badge_level = 20,
                                                .wins = 8},
                                               kMovedRegion));
  return layout;
}

class AccountScanTest : public FakeGameSuite<AccountScene, build_account_scene> {
 protected:
  Json scan() { return account_scan_job(scans_, static_cast<std::uint32_t>(game_->pid()), scene_->client_base); }
  // Returns the ids in document order, so a comparison checks the sorting as well.
  std::vector<std::uint64_t> hero_ids(const Json& document) {
    std::vector<std::uint64_t> ids;
    for (const Json& hero : document["hero_info"]) ids.push_back(hero["hero_id"].get<std::uint64_t>());
    return ids;
  }

  ScanMemory scans_;
  CacheFolder folder_;
  SteamHome home_;
  qm::testing::LogCapture logs_;
};

TEST_F(AccountScanTest, JoinsTheAcceptedAccountHeroesAndCareerStatistics) {
  home_.set_active_user(kAccount);
  Json document = scan();
  ASSERT_TRUE(document.is_object()) << document.dump();
  EXPECT_EQ(document.begin().key(), "local_account_id");
  EXPECT_EQ(document["local_account_id"], kAccount);
  EXPECT_EQ(document["account"]["wins"], 42);
  EXPECT_EQ(document["account"]["ranked_badge_level"], 0);
  EXPECT_EQ(document["account"].begin().key(), "account_id");

  // Sorted by id, with 0 and 151 dropped and hero 3 listed once.
  EXPECT_EQ(hero_ids(document), (std::vector<std::uint64_t>{3, 7, 12}));
  const Json& heroes = document["hero_info"];
  // The first object for hero 3 had 2 wins, the later one 99: the first is kept.
  EXPECT_EQ(heroes[0]["wins"], 2);
  EXPECT_FALSE(heroes[0].contains("career_stats"));
  // Ids 6, 7, 6 with totals 1, 2, 3: the second 6 overwrites the 1 with 3, and the key keeps its
  // first place.
  EXPECT_EQ(json_dump(heroes[1]["career_stats"]), R"({"wins":3,"matches":2})");
  EXPECT_FALSE(heroes[2].contains("career_stats"));
  // Id 18 has no total and counts as 0. Having no name of its own, it appears as stat_18.
  EXPECT_EQ(json_dump(document["career_all"]), R"({"kills":10,"assists":20,"stat_18":0})");

  EXPECT_EQ(Json::parse(*folder_.file("account.json")), document);
}

TEST_F(AccountScanTest, NothingResidentKeepsAStoredAccountOrWritesTheEmptyDocument) {
  home_.set_active_user(kNothingResident);
  // The empty document still has all four keys, with null and an empty list for what was not
  // found.
  EXPECT_EQ(json_dump(scan()), R"({"local_account_id":323456789,"account":null,"hero_info":[],"career_all":null})");
  EXPECT_EQ(*folder_.file("account.json"), json_dump(scan()));

  // The stored document belongs to account 1 and not to the active one, yet it is kept because it
  // holds an account.
  const std::string stored = R"({"local_account_id":1,"account":{"wins":3},"hero_info":[]})";
  folder_.put("account.json", stored);
  EXPECT_EQ(json_dump(scan()), stored);
  EXPECT_EQ(*folder_.file("account.json"), stored);
  // Three scans found nothing, but the line is logged only once.
  EXPECT_EQ(logs_.matching(log::Level::Info, "account scan found nothing resident").size(), 1u);
}

TEST_F(AccountScanTest, WithoutAnActiveAccountOrTheGateTheStoredAnswerStands) {
  const std::string kError = R"({"error":"could not read local account_id from registry"})";
  EXPECT_EQ(json_dump(scan()), kError);
  // An active account of 0 is treated like none at all.
  home_.set_active_user(0);
  EXPECT_EQ(json_dump(scan()), kError);
  // The error is returned but not written, so it cannot replace a stored document.
  EXPECT_FALSE(folder_.file("account.json"));

  home_.set_active_user(kAccount);
  {
    auto other = scan_gate_try_enter("history");
    // With the gate taken and nothing stored the answer is null; once a document is stored, that
    // is returned unchanged.
    EXPECT_TRUE(scan().is_null());
    folder_.put("account.json", R"({"stored":true})");
    EXPECT_EQ(json_dump(scan()), R"({"stored":true})");
  }
  {
    // A waiting metadata capture counts as a taken gate.
    auto capture = scan_gate().enter_priority();
    ASSERT_TRUE(capture);
    EXPECT_EQ(json_dump(scan()), R"({"stored":true})");
  }
}

TEST_F(AccountScanTest, AnAccountObjectThatMovedIsFoundByTheNextScan) {
  home_.set_active_user(kMovedAccount);
  // The first scan finds the object at its old place and leaves the anchor the next scan starts
  // from.
  EXPECT_EQ(scan()["account"]["wins"], 7);
  // The hero info stays where the anchor points; the account moves away.
  ASSERT_TRUE(game_->write_value<std::uint32_t>("moved.before", 0, 32));
  // Offset 32 is the account id. Clearing it in one object and setting it in the other moves the
  // account without touching the rest.
  ASSERT_TRUE(game_->write_value<std::uint32_t>("moved.after", kMovedAccount, 32));
  Json again = scan();
  // The 8 comes from the new region: hits inside the old anchor for the hero info alone must not
  // end the search.
  EXPECT_EQ(again["account"]["wins"], 8);
  EXPECT_EQ(hero_ids(again), std::vector<std::uint64_t>{4});
}

}  // namespace
}  // namespace qm::reader::test
