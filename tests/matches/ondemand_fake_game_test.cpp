// The on-demand commands with their real jobs over a reader attached to the
// fake game: the game-assets maps named after the game's build id against a
// loopback game-assets service, and the account scan without a Steam
// account.
#include <gtest/gtest.h>

#include "fake_http_server.h"
#include "ondemand_fixture.h"
#include "reader/core/reader_attach.h"
#include "reader/core/reader_status.h"
#include "reader/live/live_test_support.h"
#include "reader/commands/game_assets.h"
#include "util/outside_origins.h"

namespace qm::matches::testing {
namespace {

// A hero is tied to its weapon by weapon_primary here and class_name in the items below, so the
// two texts must agree.
constexpr char kHeroes[] = R"([
  {"id": 2, "name": "Seven", "items": {"weapon_primary": "citadel_weapon_seven"}},
  {"id": 10, "name": "Paradox", "items": {"weapon_primary": "citadel_weapon_paradox"}}
])";
// The second weapon leaves out cycle_time on purpose, to show how a missing value is answered.
constexpr char kItems[] = R"([
  {"class_name": "citadel_weapon_seven", "weapon_info": {"bullet_damage": 7.5, "bullets": 1, "cycle_time": 0.18}},
  {"class_name": "citadel_weapon_paradox", "weapon_info": {"bullet_damage": 3, "bullets": 3}}
])";

class OndemandOverFakeGame : public OndemandTest {
 protected:
  // The fake game is started once and shared by the suite. If that fails game_ stays null, which
  // is why each test checks it before attaching.
  static void SetUpTestSuite() {
    auto started = fake_game::FakeGame::start();
    ASSERT_TRUE(started) << started.error();
    game_ = new fake_game::FakeGame(std::move(*started));
  }
  static void TearDownTestSuite() {
    delete game_;
    game_ = nullptr;
  }
  OndemandOverFakeGame() {
    use(ondemand_jobs_real());
    server_.reply("/v2/heroes", 200, kHeroes);
    server_.reply("/v2/items", 200, kItems);
  }
  // Skips the first requests, so a later step can be checked by itself: targets_since(3) ignores
  // the three made before it.
  std::vector<std::string> targets_since(std::size_t from) const {
    std::vector<std::string> out;
    const auto requests = server_.requests();
    for (std::size_t i = from; i < requests.size(); ++i) out.push_back(requests[i].target);
    return out;
  }
  bool cached(const std::string& name) const {
    return std::filesystem::exists(dir_.path() / "quillmarsh-companion" / "metadata_cache" / name);
  }

  static inline fake_game::FakeGame* game_ = nullptr;
  // Must be declared before assets_, which takes its origin from it. Members are destroyed in
  // reverse, so the variable is restored before the server goes away.
  qm::testing::FakeHttpServer server_;
  qm::test::ScopedEnv assets_{qm::kGameAssetsBaseVariable.data(), server_.origin()};
  qm::test::ScopedEnv home_{"HOME", dir_.path().string()};  // no Steam registry here
};

TEST_F(OndemandOverFakeGame, TheMapsAreCachedPerBuildOfTheAttachedGame) {
  ASSERT_NE(game_, nullptr);
  QM_ATTACH_READER(*reader_, *game_);
  // This build id appears again in the client_version of the requests and in the names of the
  // cached files.
  ASSERT_EQ(reader_->status().build_id, "5942");
  const Answer heroes = call("hero_name_map");
  // The names are ordered by id as text, "10" before "2", while the weapon map below keeps the
  // order in which the service listed the heroes.
  EXPECT_EQ(json_dump(heroes.value), R"({"10":"Paradox","2":"Seven"})");
  const Answer weapons = call("weapon_stats_map");
  // A missing headshot_mult or cycle_time is null, but a missing per_level is 0.0. The whole
  // number 3 is answered as 3.0 for the bullet damage.
  EXPECT_EQ(json_dump(weapons.value),
            R"({"2":{"base_bullet_damage":7.5,"headshot_mult":null,"bullets":1,"cycle_time":0.18,"per_level":0.0,)"
            R"("weapon_class":"citadel_weapon_seven"},"10":{"base_bullet_damage":3.0,"headshot_mult":null,)"
            R"("bullets":3,"cycle_time":null,"per_level":0.0,"weapon_class":"citadel_weapon_paradox"}})");
  // The heroes are requested twice because the weapon map fetches them for itself, to find each
  // hero's weapon, before it asks for the items.
  EXPECT_EQ(targets_since(0),
            (std::vector<std::string>{"/v2/heroes?language=english&client_version=5942",
                                      "/v2/heroes?language=english&client_version=5942",
                                      "/v2/items?language=english&client_version=5942"}));
  EXPECT_TRUE(cached("heroes_5942.json"));
  EXPECT_TRUE(cached("weaponstats_5942.json"));

  // The same build again: answered from the files.
  EXPECT_EQ(call("hero_name_map"), heroes);
  EXPECT_EQ(call("weapon_stats_map"), weapons);
  EXPECT_EQ(targets_since(0).size(), 3u);

  // Detached, the build-independent file.
  reader_->with_reader(reader::reader_reset);
  // With no build id the file of build 5942 is not used: the heroes are fetched once more, without
  // client_version, and kept under a name without a build.
  EXPECT_EQ(call("hero_name_map"), heroes);
  EXPECT_EQ(targets_since(3), std::vector<std::string>{"/v2/heroes?language=english"});
  EXPECT_TRUE(cached("heroes.json"));
}

TEST_F(OndemandOverFakeGame, TheAccountScanOfTheAttachedGameNeedsASteamAccount) {
  ASSERT_NE(game_, nullptr);
  // Attaching succeeds, so the error below comes from the account lookup: HOME points at the
  // test's own folder, where no Steam registry exists. It arrives as an "error" member in a
  // successful answer.
  QM_ATTACH_READER(*reader_, *game_);
  EXPECT_EQ(call("cache_scan_account"),
            (Answer{true, Json{{"error", "could not read local account_id from registry"}}}));
}

}  // namespace
}  // namespace qm::matches::testing
