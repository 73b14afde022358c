// The game-assets jobs against a loopback service in a temporary data
// folder: the cache file per game build, the fallbacks when the service
// fails, the figures of the weapon table and concurrent calls.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_http_server.h"
#include "reader/metadata/metadata_test_support.h"
#include "reader/commands/game_assets.h"
#include "reader/roster/hero_names.h"
#include "support/scoped_env.h"
#include "util/outside_origins.h"

namespace qm::reader {
namespace {

// Ids -4 and 5 must drop out, one for being negative and one for its empty name. The usable ids
// stand as 2, 10, 3, which is neither number nor text order, so a sorted reply cannot come from
// keeping the list's order.
constexpr char kHeroes[] = R"([
  {"id": 2, "name": "Seven", "items": {"weapon_primary": "citadel_weapon_seven"},
   "standard_level_up_upgrades": {"MODIFIER_VALUE_BASE_BULLET_DAMAGE_FROM_LEVEL": 0.5}},
  {"id": 10, "name": "Paradox", "items": {"weapon_primary": "citadel_weapon_paradox"}},
  {"id": 3, "name": "Vindicta", "items": {"weapon_primary": "citadel_weapon_no_damage"}},
  {"id": -4, "name": "Negative"},
  {"id": 5, "name": ""}
])";

// Paradox has text for the damage and 3.0 for the bullets, which both come out as null, and a
// whole cycle time, which comes out as 1.0. The third item holds nothing but bullets, and hero 3
// gets no row.
constexpr char kItems[] = R"([
  {"class_name": "citadel_weapon_seven",
   "weapon_info": {"bullet_damage": 7.5, "crit_bonus_start": 1.65, "bullets": 1, "cycle_time": 0.18}},
  {"class_name": "citadel_weapon_paradox",
   "weapon_info": {"bullet_damage": "n/a", "bullets": 3.0, "cycle_time": 1}},
  {"class_name": "citadel_weapon_no_damage", "weapon_info": {"bullets": 2}},
  {"class_name": 17, "weapon_info": {"bullet_damage": 1}}
])";

class GameAssetsTest : public ::testing::Test {
 protected:
  void serve(const std::string& heroes, const std::string& items) {
    server.reply("/v2/heroes", 200, heroes);
    server.reply("/v2/items", 200, items);
  }
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) out.push_back(r.target);
    return out;
  }

  test::CacheFolder cache;
  qm::testing::FakeHttpServer server;
  // Declared after the server because it needs the server's origin, and members are built in
  // declaration order. It points the jobs at the loopback server for the length of one test.
  qm::test::ScopedEnv base{kGameAssetsBaseVariable.data(), server.origin()};
};

TEST_F(GameAssetsTest, HeroNamesDownloadedOncePerVersionInTextOrder) {
  serve(kHeroes, kItems);
  const Json names = hero_name_map_job("6100");
  EXPECT_EQ(json_dump(names), R"({"10":"Paradox","2":"Seven","3":"Vindicta"})");
  EXPECT_EQ(targets(), std::vector<std::string>{"/v2/heroes?language=english&client_version=6100"});
  EXPECT_EQ(cache.file("heroes_6100.json"), json_dump(names));

  // The warm cache answers alone; a new build fetches again.
  server.clear();
  // The names differ from those just downloaded, so the reply shows that the file was read and not
  // a copy kept in memory.
  cache.put("heroes_6100.json", R"({"1":"Cached"})");
  EXPECT_EQ(json_dump(hero_name_map_job("6100")), R"({"1":"Cached"})");
  EXPECT_TRUE(server.requests().empty());

  // clear() dropped the replies along with the recorded requests, so they are set again before the
  // new build asks.
  serve(kHeroes, kItems);
  EXPECT_EQ(hero_name_map_job("6101"), names);
  EXPECT_EQ(targets(), std::vector<std::string>{"/v2/heroes?language=english&client_version=6101"});
}

TEST_F(GameAssetsTest, WithoutAUsableVersionTheFilesHaveNoSuffix) {
  serve(kHeroes, kItems);
  // No version, a path, empty text, 33 characters where 32 still pass, and a space: each must give
  // plain file names and a request without client_version.
  for (std::optional<std::string> version :
       {std::optional<std::string>(), std::optional<std::string>("../x"), std::optional<std::string>(""),
        std::optional<std::string>(std::string(33, '1')), std::optional<std::string>("61 00")}) {
    server.clear();
    serve(kHeroes, kItems);
    // All rounds share the unsuffixed names, so files left by the previous round would answer and
    // no request would reach the server.
    std::filesystem::remove_all(cache.dir());
    EXPECT_FALSE(hero_name_map_job(version).empty());
    EXPECT_FALSE(weapon_stats_job(version).empty());
    // The heroes are asked for twice because the weapon job downloads its own list; heroes.json
    // maps ids to names and lacks the weapon fields.
    EXPECT_EQ(targets(), (std::vector<std::string>{"/v2/heroes?language=english", "/v2/heroes?language=english",
                                                   "/v2/items?language=english"}))
        << version.value_or("(none)");
    EXPECT_TRUE(cache.file("heroes.json"));
    EXPECT_TRUE(cache.file("weaponstats.json"));
    EXPECT_EQ(cache.file_count(), 2u);
  }
  EXPECT_EQ(usable_client_version("1.2_3-rc"), "1.2_3-rc");
  EXPECT_EQ(usable_client_version(std::string(32, 'a')), std::string(32, 'a'));
}

TEST_F(GameAssetsTest, BuiltInNamesWhileTheServiceFailsThenTheFileOnceItIsBack) {
  Json builtin;
  {
    // Started only to obtain a port, then destroyed so that connecting fails. The inner variable
    // hides the fixture's address until the block ends, and later calls reach the fixture's server
    // again.
    std::optional<qm::testing::FakeHttpServer> gone(std::in_place);
    qm::test::ScopedEnv unreachable{kGameAssetsBaseVariable.data(), gone->origin()};
    gone.reset();  // nothing listens on its port any more
    builtin = hero_name_map_job("6100");
  }
  ASSERT_FALSE(builtin.empty());
  // The built-in names must not be stored: a file would answer for this build from then on and
  // hide the real list.
  EXPECT_EQ(cache.file_count(), 0u);
  std::vector<std::string> keys;
  for (const auto& [key, name] : builtin.items()) {
    keys.push_back(key);
    EXPECT_EQ(name, hero_display_name(std::stoi(key)));
    EXPECT_FALSE(name.get<std::string>().starts_with("Hero "));
  }
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));

  // Answers that hold no usable hero give the built-in names as well.
  for (std::string body : {std::string(R"([{"id":-1,"name":"A"},{"id":4,"name":""},{"id":"5","name":"B"}])"),
                           std::string("{}"), std::string("not json")}) {
    server.reply("/v2/heroes", 200, body);
    EXPECT_EQ(hero_name_map_job("6100"), builtin) << body;
  }
  // The body is a good list this time, so only the status can turn it down.
  server.reply("/v2/heroes", 503, kHeroes);
  EXPECT_EQ(hero_name_map_job("6100"), builtin);
  EXPECT_EQ(cache.file_count(), 0u);

  serve(kHeroes, kItems);
  EXPECT_EQ(json_dump(hero_name_map_job("6100")), R"({"10":"Paradox","2":"Seven","3":"Vindicta"})");
  EXPECT_TRUE(cache.file("heroes_6100.json"));
}

TEST_F(GameAssetsTest, WeaponFiguresAsTheServicePublishesThem) {
  serve(kHeroes, kItems);
  const Json stats = weapon_stats_job("6100");
  // Rows keep the order of the hero list, 2 before 10, unlike the name map. A hero without a
  // per-level figure gets 0.0, while missing weapon figures become null.
  EXPECT_EQ(json_dump(stats),
            R"({"2":{"base_bullet_damage":7.5,"headshot_mult":1.65,"bullets":1,"cycle_time":0.18,"per_level":0.5,)"
            R"("weapon_class":"citadel_weapon_seven"},)"
            R"("10":{"base_bullet_damage":null,"headshot_mult":null,"bullets":null,"cycle_time":1.0,"per_level":0.0,)"
            R"("weapon_class":"citadel_weapon_paradox"}})");
  EXPECT_EQ(targets(), (std::vector<std::string>{"/v2/heroes?language=english&client_version=6100",
                                                 "/v2/items?language=english&client_version=6100"}));
  EXPECT_EQ(cache.file("weaponstats_6100.json"), json_dump(stats));
  server.clear();
  EXPECT_EQ(weapon_stats_job("6100"), stats);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(GameAssetsTest, WeaponStatsEmptyWhenEitherListFails) {
  server.reply("/v2/heroes", 200, kHeroes);
  server.reply("/v2/items", 500, kItems);
  EXPECT_EQ(weapon_stats_job("6100"), Json::object());
  EXPECT_EQ(server.requests().size(), 2u);

  server.clear();
  server.reply("/v2/items", 200, kItems);  // heroes answer 404
  EXPECT_EQ(weapon_stats_job("6100"), Json::object());
  EXPECT_EQ(server.requests().size(), 2u) << "the items are asked for even after the heroes failed";

  server.clear();
  // Both lists arrive, but no item has the class "unknown", so there are no rows, and the empty
  // table is not cached.
  serve(R"([{"id":1,"items":{"weapon_primary":"unknown"}}])", kItems);
  EXPECT_EQ(weapon_stats_job("6100"), Json::object());
  EXPECT_EQ(cache.file_count(), 0u);
}

TEST_F(GameAssetsTest, ConcurrentCallsLeaveOneWholeFile) {
  std::string heroes = "[";
  for (int id = 1; id <= 2000; ++id)
    heroes += fmt::format("{}{{\"id\":{},\"name\":\"Hero name number {}\"}}", id > 1 ? "," : "", id, id);
  heroes += "]";
  server.reply("/v2/heroes", 200, heroes);
  std::vector<Json> replies(4);
  std::vector<std::thread> threads;
  // Each thread writes its own element of a vector that already has its final size, so the
  // references stay valid without a lock. The replies are read only after the joins.
  for (auto& reply : replies) threads.emplace_back([&reply] { reply = hero_name_map_job("6100"); });
  for (auto& thread : threads) thread.join();
  for (const auto& reply : replies) EXPECT_EQ(reply, replies.front());
  EXPECT_EQ(replies.front().size(), 2000u);
  EXPECT_EQ(cache.file("heroes_6100.json"), json_dump(replies.front()));
  EXPECT_EQ(cache.file_count(), 1u) << "no temporary file is left behind";
}

}  // namespace
}  // namespace qm::reader
