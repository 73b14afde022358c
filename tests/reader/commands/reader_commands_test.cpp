// The reader's commands as the page calls them through the dispatcher:
// with no game running, and against the fake game through the platform
// layer (a twelve-player match, and a minimap of its own).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "attached_suite.h"
#include "commands/dispatcher.h"
#include "fake_game/code_globals.h"
#include "fake_game/entity_system.h"
#include "fake_game/live_match.h"
#include "fake_game/live_schema.h"
#include "fake_game/schema_system.h"
#include "fake_game/world_objects.h"
#include "fixtures/dispatch.h"
#include "focus_gate/focus_gate.h"
#include "hero_swaps/hero_swap_tracker.h"
#include "hotkeys/manager.h"
#include "reader/livedoc/entity_census_json.h"
#include "reader/livedoc/live_snapshot_json.h"
#include "log_capture.h"
#include "reader/core/reader_status.h"
#include "reader/scan_jobs/jobs_test_support.h"
#include "reader/live/reader_tick.h"
#include "reader/live/roster_snapshot.h"
#include "reader/commands/reader_commands.h"
#include "reader/commands/walk_proof.h"
#include "reader/roster/hero_names.h"
#include "reader/memory_scans/scan_gate.h"
#include "reader/symbols/string_token.h"
#include "support/test_host.h"
#include "reader/attachment_stand_in.h"

namespace qm::reader {
namespace {

using qm::testing::CommandAnswer;

// The program's own host: the real hotkey gate and hero overlay.
ReaderCommandHost program_host() {
  return {.hotkey_gate =
              [](const shell::AppHandle& app, bool attached, std::uint32_t pid) {
                if (auto manager = app.state<hotkeys::HotkeyManager>())
                  focus_gate::hotkey_gate_refresh_after_attach(*manager, attached, pid);
              },
          .live_overlay =
              [](const shell::AppHandle& app, LiveSnapshot& snapshot) {
                if (auto tracker = app.state<hero_swaps::HeroSwapTracker>())
                  hero_swaps::display_hero_ids_overlay(*tracker, snapshot);
              }};
}

// A table of the reader's commands and a handle that manages `reader`, a
// hotkey manager and a hero-swap tracker.
class CommandRig {
 public:
  explicit CommandRig(std::shared_ptr<GameReader> reader) {
    register_reader_commands(table_, program_host());
    app_.manage(std::move(reader));
    app_.manage(hotkeys_);
    app_.manage(hero_swaps_);
  }
  CommandAnswer call(const std::string& name, Json args = Json::object()) {
    return qm::testing::dispatch_and_wait(table_, app_, name, std::move(args));
  }
  hotkeys::HotkeyManager& hotkeys() { return *hotkeys_; }
  hero_swaps::HeroSwapTracker& hero_swaps() { return *hero_swaps_; }

 private:
  commands::CommandTable table_;
  shell::AppHandle app_ = qm::test::test_app_handle();
  std::shared_ptr<hotkeys::HotkeyManager> hotkeys_ = std::make_shared<hotkeys::HotkeyManager>();
  std::shared_ptr<hero_swaps::HeroSwapTracker> hero_swaps_ = std::make_shared<hero_swaps::HeroSwapTracker>();
};

Json live_text_value(const LiveSnapshot& snapshot) {
  std::string text;
  EXPECT_TRUE(livedoc::live_snapshot_json(snapshot, text));
  return Json::parse(text);
}

// A body that holds the reader's lock may wait on the game for long: on the
// main thread it would freeze the window.
TEST(ReaderCommandDeclarations, EveryCommandThatTakesTheReaderRunsOffTheMainThread) {
  commands::CommandTable table;
  register_reader_commands(table, {});
  const std::vector<std::string> names = table.names();
  EXPECT_EQ(names.size(), 15u);
  for (const std::string& name : names) {
    const commands::CommandEntry* entry = table.find(name);
    ASSERT_TRUE(entry->declaration) << name;
    if (!entry->declaration->states.empty()) {
      EXPECT_TRUE(commands::runs_on_pool(entry->mode)) << name;
    }
  }
}

class NoGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reader_->game_source_set({.processes = [] { return std::vector<platform::ProcessInfo>{}; }});
  }
  std::shared_ptr<GameReader> reader_ = std::make_shared<GameReader>();
  CommandRig rig_{reader_};
};

TEST_F(NoGameTest, DetachedRepliesAndAReconnectThatFindsNoGame) {
  const Json detached_status = json_parse(reader_status_serialize(reader_->status())).value();
  EXPECT_EQ(rig_.call("get_status"), (CommandAnswer{true, detached_status}));
  EXPECT_EQ(detached_status["attached"], false);
  EXPECT_EQ(rig_.call("is_game_running"), (CommandAnswer{true, false}));
  EXPECT_EQ(rig_.call("get_live"), (CommandAnswer{true, live_text_value(test::held(*reader_, roster_snapshot))}));
  EXPECT_EQ(rig_.call("dump_schema", {{"class", "CCitadelPlayerController"}}), (CommandAnswer{true, Json::array()}));
  EXPECT_EQ(rig_.call("find_classes", {{"substr", ""}}), (CommandAnswer{true, Json::array()}));
  EXPECT_EQ(rig_.call("get_match_ids").value["match_id"], "0");
  EXPECT_EQ(rig_.call("get_lobby_details"),
            (CommandAnswer{true, {{"local_account_id", nullptr}, {"in_lobby", false}, {"lobby", nullptr}}}));

  rig_.hotkeys().active.store(true);  // as if a game had been attached before
  rig_.hotkeys().game_pid.store(4242);
  EXPECT_EQ(rig_.call("reconnect"), (CommandAnswer{false, "deadlock.exe process not found"}));
  EXPECT_FALSE(rig_.hotkeys().active.load());
  EXPECT_EQ(rig_.hotkeys().game_pid.load(), 0u);
  EXPECT_FALSE(reader_->status().attached);
}

TEST_F(NoGameTest, ClassSearchIgnoresCaseSortsAndStopsAt60) {
  test::held(*reader_, [](ReaderCore& reader) {
    SchemaIndex& schema = qm::test::attachment_stand_in(reader).schema;
    for (int i = 69; i >= 0; --i) schema.class_fields[fmt::format("CPlayer{:02}", i)];
    schema.class_fields["C_Other"];
  });
  const Json upper = rig_.call("find_classes", {{"substr", "PLAYER"}}).value;
  EXPECT_EQ(rig_.call("find_classes", {{"substr", "player"}}).value, upper);
  ASSERT_EQ(upper.size(), 60u);
  EXPECT_EQ(upper.front(), "CPlayer00");
  EXPECT_EQ(upper.back(), "CPlayer59");
  EXPECT_TRUE(std::is_sorted(upper.begin(), upper.end()));
  EXPECT_EQ(rig_.call("find_classes", {{"substr", "nothing"}}).value, Json::array());
}

// The live match, as the poller would find it.
struct LiveScene {};
fake_game::Layout live_scene(LiveScene&) { return fake_game::live_match(); }

class LiveMatchCommands : public test::AttachedReaderSuite<LiveScene, live_scene> {
 protected:
  void SetUp() override {
    AttachedReaderSuite::SetUp();
  }
  CommandRig rig_{reader_};
};

TEST_F(LiveMatchCommands, ReconnectAttachesAndASecondOneDetachesFirst) {
  auto fresh = std::make_shared<GameReader>(
      GameSource{.processes = [pid = test::pid_of(*game_)] { return test::listing_of({pid}); }});
  CommandRig rig(fresh);
  testing::LogCapture logs;
  const CommandAnswer first = rig.call("reconnect");
  ASSERT_TRUE(first.ok) << first.value;
  EXPECT_EQ(first.value["attached"], true);
  EXPECT_EQ(first.value["pid"], game_->pid());
  EXPECT_TRUE(logs.matching(log::Level::Info, "detaching from game process").empty());
  EXPECT_TRUE(rig.hotkeys().active.load());
  EXPECT_EQ(rig.hotkeys().game_pid.load(), static_cast<std::uint32_t>(game_->pid()));

  logs.clear();
  const CommandAnswer second = rig.call("reconnect");
  ASSERT_TRUE(second.ok) << second.value;
  ASSERT_FALSE(logs.messages().empty());
  EXPECT_EQ(logs.messages().front(), "detaching from game process");
  EXPECT_EQ(second.value, rig.call("get_status").value);
  EXPECT_EQ(rig.call("is_game_running"), (CommandAnswer{true, true}));
}

TEST_F(LiveMatchCommands, WalkNowRepliesTheCensusAndClearsTheLastError) {
  held([](ReaderCore& reader) { reader.last_error = "an earlier failure"; });
  const CommandAnswer census = rig_.call("walk_now");
  ASSERT_TRUE(census.ok) << census.value;
  EXPECT_FALSE(reader_->status().last_error);
  EXPECT_EQ(census.value["has_game_rules_proxy"], true);
  EXPECT_EQ(census.value["game_state_name"], "GameInProgress");
  auto direct = held(walk_proof);
  ASSERT_TRUE(direct);
  std::string text;
  ASSERT_TRUE(livedoc::entity_census_json(*direct, text));
  EXPECT_EQ(census.value.dump(), text);
}

TEST_F(LiveMatchCommands, TheLiveStateShowsTheFirstPicksOfAWatchedLobby) {
  namespace m = fake_game::live_match_layout;
  constexpr std::int32_t kHeroSelection = 4, kGameInProgress = 7;
  constexpr std::uint8_t kRanked = 2;
  ASSERT_TRUE(game_->write_value<std::int32_t>("rules", kHeroSelection, m::kGameState));
  ASSERT_TRUE(game_->write_value<std::uint8_t>("rules", kRanked, m::kMatchMode));
  const Json plain = rig_.call("get_live").value;
  ASSERT_EQ(plain["match_state"]["game_phase"], "HeroSelection");
  ASSERT_EQ(plain["match_state"]["match_mode"], "Ranked");
  const Json& ann = plain["players"][0];
  ASSERT_EQ(ann["name"], "Ann");
  EXPECT_EQ(ann["display_hero_id"], ann["hero_id"]) << "the tracker does not watch yet";

  hero_swaps::HeroSwapTracker& tracker = rig_.hero_swaps();
  tracker.lobby.put({true, {{ann["steam_id"].get<std::string>(), 15}}});
  const Json watched = rig_.call("get_live").value;
  hero_swaps::hero_swaps_reset(tracker);
  ASSERT_TRUE(game_->write_value<std::int32_t>("rules", kGameInProgress, m::kGameState));
  ASSERT_TRUE(game_->write_value<std::uint8_t>("rules", 1, m::kMatchMode));
  EXPECT_EQ(watched["players"][0]["display_hero_id"], 15);
  EXPECT_EQ(watched["players"][0]["hero_id"], ann["hero_id"]);
  EXPECT_EQ(watched["players"][1]["display_hero_id"], 0) << "a player without a first pick";
}

TEST_F(LiveMatchCommands, LoadoutAndMatchIdsFromTheGame) {
  const Json loadout = rig_.call("get_player_loadout", {{"slot", -1}}).value;
  EXPECT_EQ(loadout, (Json{{"slot", 0},
                           {"hero_id", 1},
                           {"hero_name", hero_display_name(1)},
                           {"items", {{{"token", 0x11}, {"name", held([](ReaderCore& r) { return upgrade_name_lookup(r.token_map(), 0x11); })}},
                                      {{"token", 0x22}, {"name", held([](ReaderCore& r) { return upgrade_name_lookup(r.token_map(), 0x22); })}}}},
                           {"held_item", nullptr}}));
  EXPECT_EQ(rig_.call("get_player_loadout", {{"slot", 0}}).value, loadout);
  EXPECT_EQ(rig_.call("get_player_loadout", {{"slot", 0}}).text,
            fmt::format(R"({{"slot":0,"hero_id":1,"hero_name":{},"items":[{{"token":17,"name":{}}},)"
                        R"({{"token":34,"name":{}}}],"held_item":null}})",
                        loadout["hero_name"].dump(), loadout["items"][0]["name"].dump(),
                        loadout["items"][1]["name"].dump()));
  EXPECT_EQ(rig_.call("get_match_ids").text,
            fmt::format(R"({{"match_id":"{}","cluster_id":null,"metadata_salt":null,"replay_salt":null,)"
                        R"("meta_url":null}})",
                        fake_game::kLiveMatchId));
}

TEST_F(LiveMatchCommands, PartyDetailsAnswerTheLastScanWhileNoScanCanRunAndNothingOnceDetached) {
  test::SteamHome home;  // no Steam account: the scan finds no party
  const CommandAnswer scanned = rig_.call("get_party_details");
  ASSERT_TRUE(scanned.ok) << scanned.value;
  EXPECT_EQ(scanned.value.dump(), R"({"local_account_id":0,"in_party":false,"party":null})");
  ASSERT_TRUE(reader_->party_lobby_kept());
  EXPECT_FALSE(reader_->party_lobby_kept()->in_lobby) << "no lobby of match 424242 is resident";

  {
    auto other = scan_gate_try_enter("history");  // another scan holds the gate
    EXPECT_EQ(rig_.call("get_party_details"), scanned);
    EXPECT_EQ(rig_.call("get_lobby_details").value.dump(), R"({"local_account_id":0,"in_lobby":false,"lobby":null})");
  }
  held(reader_reset);  // the game went away, and what was scanned of it with it
  EXPECT_FALSE(reader_->party_lobby_kept());
  EXPECT_EQ(rig_.call("get_party_details").value.dump(), R"({"local_account_id":null,"in_party":false,"party":null})");
}

// A game with one minimap besides another, its entries at the reader's
// fallback layout.
struct MinimapScene {};
fake_game::Layout minimap_scene(MinimapScene&) {
  namespace l = fake_game::live_layout;
  fake_game::Layout layout;
  fake_game::SchemaBuilder b(layout);
  const std::vector<std::uint64_t> bindings = fake_game::live_schema_bindings(b);
  const std::uint64_t scopes[] = {b.scope("client.dll", bindings)};
  fake_game::global_with_pattern(layout, fake_game::kSchemaSystemPattern, b.system(scopes));
  fake_game::EntitySystemBuilder entities(layout);
  const fake_game::FogEntry fog[] = {{2, 0x00011234}, {0xFF, 7}};
  const fake_game::FogEntry other[] = {{3, 3}};
  for (std::uint32_t index : {1u, 2u}) {
    const std::uint64_t minimap = entities.add(index, "CCitadelTrooperMinimap", l::kEntitySize);
    layout.put<std::int32_t>(minimap + l::kFogEntities, index == 1 ? 2 : 1);
    layout.put(minimap + l::kFogEntities + 8, fake_game::fog_entries(layout, index == 1 ? std::span<const fake_game::FogEntry>(fog)
                                                                         : std::span<const fake_game::FogEntry>(other)));
  }
  return layout;
}

using MinimapCommands = test::AttachedReaderSuite<MinimapScene, minimap_scene>;

TEST_F(MinimapCommands, TheFirstMinimapsPoints) {
  CommandRig rig(reader_);
  EXPECT_EQ(rig.call("get_minimap").value.dump(), R"({"entities":[{"team":2,"xy":4660},{"team":-1,"xy":7}]})");
}

// The most memory the process has held since the last reset_peak_resident,
// in KiB: what a read allocates and frees again shows in it too.
std::uint64_t peak_resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6));
  return 0;
}
std::uint64_t reset_peak_resident() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return peak_resident_kib();
}

// A process posing as the game: the match, and 30,000 more player
// controllers than a match can hold.
struct CrowdScene {};
fake_game::Layout crowd_scene(CrowdScene&) { return fake_game::live_match(0, 30'000); }

class CrowdCommands : public test::AttachedReaderSuite<CrowdScene, crowd_scene> {
 protected:
  CommandRig rig_{reader_};
};

TEST_F(CrowdCommands, PlayersPastTheCapAreRefusedAndLoggedOnceAndTheRestOfTheTickIsRead) {
  testing::LogCapture logs;
  const std::uint64_t before = reset_peak_resident();
  for (int i = 0; i < 3; ++i) {
    const LiveTick tick = held(reader_tick);
    EXPECT_EQ(tick.census.player_controller_count, 30'013u);
  }
  const CommandAnswer live = rig_.call("get_live");
  ASSERT_TRUE(live.ok) << live.value;
  EXPECT_EQ(live.value["players"], Json::array());
  EXPECT_EQ(live.value["note"], "player controllers: 30013, past the cap of 64");
  EXPECT_EQ(live.value["match_state"]["match_id"], std::to_string(fake_game::kLiveMatchId));
  EXPECT_EQ(live.value["walkers"].size(), 2u);
  EXPECT_EQ(logs.matching(log::Level::Warn, "player controllers: 30013, past the cap of 64").size(), 1u);
  // The three ticks and the reply leave the memory as it was, give or take.
  EXPECT_LT(peak_resident_kib(), before + (64u << 10)) << "KiB before: " << before;

  // A new attach says it again.
  logs.clear();
  ASSERT_TRUE(rig_.call("reconnect").ok);
  EXPECT_EQ(rig_.call("get_live").value["note"], "player controllers: 30013, past the cap of 64");
  EXPECT_EQ(logs.matching(log::Level::Warn, "past the cap").size(), 1u);
}

TEST_F(CrowdCommands, StatusAndLiveAnswerWhileATickHoldsTheReader) {
  held(reader_tick);
  const Json status = rig_.call("get_status").value;
  reader_->with_reader([&](ReaderCore&) {  // a tick that takes its time
    EXPECT_EQ(rig_.call("get_status").value, status);
    EXPECT_EQ(rig_.call("is_game_running"), (CommandAnswer{true, true}));
    EXPECT_EQ(rig_.call("get_live").value["note"], "player controllers: 30013, past the cap of 64");
  });
}

// A client.dll whose header claims 4 GiB: no game module is that large.
struct HugeImageScene {};
fake_game::Layout huge_image_scene(HugeImageScene&) {
  fake_game::Layout layout = fake_game::live_match();
  layout.client_image_claim(0xFFFF'F000);
  return layout;
}

using HugeImageCommands = FakeGameSuite<HugeImageScene, huge_image_scene>;

TEST_F(HugeImageCommands, AttachRefusesTheImageWithoutReadingIt) {
  auto reader = std::make_shared<GameReader>(
      GameSource{.processes = [pid = test::pid_of(*game_)] { return test::listing_of({pid}); }});
  CommandRig rig(reader);
  const std::string refusal = "client.dll claims an image of 4095 MiB, more than the 512 MiB a game module can be";
  const std::uint64_t before = reset_peak_resident();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rig.call("reconnect"), (CommandAnswer{false, refusal}));
  EXPECT_LT(peak_resident_kib(), before + (64u << 10)) << "KiB before: " << before;
  const Json status = rig.call("get_status").value;
  EXPECT_EQ(status["attached"], false);
  EXPECT_EQ(status["last_error"], refusal);
  EXPECT_EQ(test::held(*reader, [](ReaderCore& r) { return r.process(); }), nullptr);
}

// A header claiming 480 MiB, within what a module may be, over an image of
// 6 MiB: what the game never delivers costs no memory.
struct LargeClaimScene {};
fake_game::Layout large_claim_scene(LargeClaimScene&) {
  fake_game::Layout layout = fake_game::live_match();
  layout.client_image_claim(480u << 20);
  return layout;
}

using LargeClaimCommands = FakeGameSuite<LargeClaimScene, large_claim_scene>;

TEST_F(LargeClaimCommands, TheImagePastWhatIsMappedTakesNoMemory) {
  auto reader = std::make_shared<GameReader>();
  const std::uint64_t before = reset_peak_resident();
  QM_ATTACH_READER(*reader, *game_);
  EXPECT_LT(peak_resident_kib(), before + (64u << 10)) << "KiB before: " << before;
  EXPECT_EQ(reader->status().client_size, 480u << 20);
  EXPECT_NE(reader->status().schema_classes, 0u) << "the image that is there was searched";
}

}  // namespace
}  // namespace qm::reader
