// The poller with the program's own slots: presence with the build lab's
// hero, the party finder's notice and the friends panel's game target, read
// from the real managed objects the slots fill.
#include <gtest/gtest.h>

#include <fstream>

#include "app/poller_host.h"
#include "buildlab/catalog/catalog_cache.h"
#include "discord/manager.h"
#include "friends/manager.h"
#include "lfg/manager.h"
#include "poller/poller_fixture.h"
#include "matches/postmatch_inflight.h"
#include "store/app_store.h"
#include "store/settings.h"
#include "support/scoped_env.h"

namespace qm::poller::test {
namespace {

// The local player gets hero 7, the id that store_hero_images writes to the catalog; everyone else
// gets hero 8, which has no entry there.
reader::LivePlayer player(std::string steam_id, bool local = false) {
  reader::LivePlayer p;
  p.steam_id = std::move(steam_id);
  p.team = 2;
  p.is_local = local;
  p.hero_id = local ? 7 : 8;
  p.hero_name = "hero";
  return p;
}

// Builds on phase_tick and adds four players on one team. The last has an empty Steam id, so the
// party count of 3 that the tests expect leaves that one out. The roster is the same whatever the
// phase, so a change in presence between two passes comes from the phase, mode or match flag.
reader::LiveTick tick_of(std::string phase, std::string game_mode, bool in_match) {
  reader::LiveTick tick = phase_tick(std::move(phase), in_match);
  tick.roster.edit().match_state.game_mode = std::move(game_mode);
  tick.roster.edit().match_state.match_mode = "Unranked";
  tick.roster.edit().players = {player("76561197960265738", true), player("76561197960265739"), player("76561197960265740"),
                         player("")};
  return tick;
}

struct HostRig : PollerRig {
  HostRig() {
    context.host = app::poller_host_new(app);
    // One successful attach is enough, since the passes that follow go on reading the same game.
    reader->attaches = {{}};
    app.manage(store);
    app.manage(buildlab);
    // The sender goes to the manager, while the rig keeps the receiver so that the channel stays
    // open as long as the rig lives.
    auto [tx, rx] = channel<discord::DiscordMsg>();
    discord->tx.put(std::move(tx));
    discord_rx.emplace(std::move(rx));
    app.manage(discord);
    app.manage(lfg);
    app.manage(friends);
    friends->active = true;
    poller.emplace(context);
  }

  // Queues one tick and runs one pass, so each call reads exactly the tick it was given. The first
  // call also does the attach.
  void pass(reader::LiveTick tick) {
    reader->ticks.push_back(std::move(tick));
    run_pass(*poller);
  }
  discord::PresenceInput last_presence() {
    return discord->last_input.get().value_or(discord::PresenceInput{});
  }
  // The cached catalog has to be cleared after the write, or the next pass could still answer from
  // the images of the case before. A failed ASSERT here ends only this helper, not the test that
  // called it.
  void store_hero_images(const Json& images) {
    Json catalog{{"heroes", Json::array({Json{{"id", 7}, {"images", images}}})}};
    ASSERT_TRUE(store::settings_set(*store, "catalog", catalog.dump()));
    buildlab::buildlab_catalog_clear(*buildlab);
  }
  // Empties the queue and drops other commands, so a second call returns only the notices sent
  // since the first.
  std::vector<bool> in_game_notices() {
    std::vector<bool> out;
    while (auto m = lfg_rx->try_recv())
      if (auto* set = std::get_if<lfg::SetInGame>(&*m)) out.push_back(set->in_game);
    return out;
  }
  std::vector<friends::GameTarget> game_targets() {
    std::vector<friends::GameTarget> out;
    while (auto m = friends_rx->try_recv())
      if (auto* target = std::get_if<friends::GameTarget>(&*m)) out.push_back(*target);
    return out;
  }

  // Declaration order matters here: each directory comes before what is opened in it, each manager
  // before its receiver, and the poller last. Destruction runs the other way, so the poller goes
  // first and the directories outlive the store.
  qm::test::TempDir home;
  qm::test::ScopedEnv home_env{"HOME", home.path().string()};
  qm::test::TempDir data;
  std::shared_ptr<store::AppStore> store = store::app_store_open_at(data.path() / "app.db");
  std::shared_ptr<buildlab::BuildLabState> buildlab = std::make_shared<buildlab::BuildLabState>();
  std::shared_ptr<discord::DiscordManager> discord = std::make_shared<discord::DiscordManager>();
  std::optional<Receiver<discord::DiscordMsg>> discord_rx;
  std::shared_ptr<lfg::LfgManager> lfg = lfg::lfg_manager_new();
  std::optional<Receiver<lfg::LfgCommand>> lfg_rx = lfg->take_receiver();
  std::shared_ptr<friends::FriendsManager> friends = friends::friends_manager_new();
  std::optional<Receiver<friends::FriendsCommand>> friends_rx = friends->take_receiver();
  std::optional<Poller> poller;  // made once the program's slots are in
};

TEST(PollerHost, PresenceCountsThePartyInTheHideoutAndCarriesItIntoTheMatch) {
  HostRig rig;
  rig.pass(tick_of("GameInProgress", "none", false));
  EXPECT_EQ(rig.last_presence().party_count, 3u);
  rig.pass(tick_of("GameInProgress", "Normal", true));
  EXPECT_TRUE(rig.last_presence().in_party);
  EXPECT_EQ(rig.last_presence().party_count, 3u);
  EXPECT_EQ(rig.last_presence().team_size, 6u);
  rig.pass(tick_of("GameInProgress", "StreetBrawl", true));
  EXPECT_EQ(rig.last_presence().party_count, 3u);
  EXPECT_EQ(rig.last_presence().team_size, 4u);
  // An empty phase outside a match ends the party even though the roster still lists the same
  // players, and the manager's party size falls back to 1.
  rig.pass(tick_of("", "", false));
  EXPECT_FALSE(rig.last_presence().in_party);
  EXPECT_EQ(rig.discord->party_size.get(), 1u);
}

TEST(PollerHost, PresenceTakesTheHeroImageFromTheBuildLab) {
  HostRig rig;
  const std::string url256 = "https://" + std::string(248, 'a');
  struct Case {
    Json images;
    std::optional<std::string> image;
  };
  // The first case shows that a plain http address is refused without trying the next key, while
  // in the second a value that is not text is passed over and minimap_image is used.
  for (const Case& c : {Case{Json{{"icon_image_small_webp", "http://x/7.webp"}, {"icon_image_small", "https://x/7.png"}},
                             std::nullopt},
                        Case{Json{{"icon_image_small_webp", 5}, {"minimap_image", url256}}, url256},
                        Case{Json{{"icon_hero_card", url256 + "a"}}, std::nullopt}}) {
    rig.store_hero_images(c.images);
    rig.pass(tick_of("GameInProgress", "Normal", true));
    EXPECT_EQ(rig.last_presence().hero_image, c.image) << c.images.dump();
  }
}

TEST(PollerHost, PartyFinderHearsOfChangesAndFriendsGetTheGameWhileIdle) {
  HostRig rig;
  std::filesystem::create_directories(rig.home.path() / ".steam");
  std::ofstream(rig.home.path() / ".steam" / "registry.vdf")
      << R"("Registry" { "HKCU" { "Software" { "Valve" { "Steam" { "ActiveProcess" { "ActiveUser" "555" } } } } } })";

  // Three passes give two notices, because the party finder hears only of changes (true, then
  // false), but three equal targets. Their 555 is the ActiveUser of the registry file above.
  rig.pass(tick_of("PreGameWait", "Normal", true));
  rig.pass(tick_of("PreGameWait", "Normal", true));
  rig.pass(tick_of("", "", false));
  EXPECT_EQ(rig.in_game_notices(), (std::vector<bool>{true, false}));
  EXPECT_EQ(rig.game_targets(), (std::vector<friends::GameTarget>(3, {4242, 555, 0})));

  rig.pass(tick_of("GameInProgress", "Normal", true));  // a real match: the scans wait
  EXPECT_TRUE(rig.game_targets().empty());
  // The tick is idle again, yet an id still in flight holds the target back. The set is not part
  // of the rig, so the id is removed by hand to keep it from later tests.
  ASSERT_TRUE(matches::postmatch_inflight_insert(11));
  rig.pass(tick_of("", "", false));
  matches::postmatch_inflight_remove(11);
  EXPECT_TRUE(rig.game_targets().empty());
}

}  // namespace
}  // namespace qm::poller::test
