// The live views of the developer console, the match ids and the party and
// lobby views over game memory laid out inside the test and a schema index
// written by hand: the error objects, the schema's fallbacks, the players
// found by slot, and the bounds on what game memory may claim.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/dispatcher.h"
#include "fake_game/entity_system.h"
#include "fake_game/layout.h"
#include "fake_game/world_objects.h"
#include "fixtures/dispatch.h"
#include "layout_memory.h"
#include "reader/core/reader_attach.h"
#include "reader/entity/entity_class_name.h"
#include "reader/commands/loadout_read.h"
#include "reader/commands/match_ids.h"
#include "reader/commands/reader_commands.h"
#include "reader/roster/hero_names.h"
#include "support/page_json.h"
#include "support/test_host.h"
#include "reader/attachment_stand_in.h"
#include "reader/held_reader.h"

namespace qm::reader {
namespace {

using fake_game::EntitySystemBuilder;
using fake_game::FogEntry;
using fake_game::Layout;

constexpr std::uint64_t kGap = 0x2'0004'0000;  // nothing there can be read
// Offsets inside a controller. The player data is written at two places, kData and kFallbackData,
// far enough apart not to overlap: the hero id lies at 0x700 + 0x80 = 0x780 and at 2288 + 0x80 =
// 0x970.
constexpr std::uint32_t kLocal = 0x500, kSlot = 0x600, kData = 0x700, kFallbackData = 2288;
// Offsets from the start of the player data, not of the controller, so they are added to kData or
// kFallbackData.
constexpr std::uint32_t kUpgrades = 0x00, kHeroId = 0x80, kHeldItem = 0x90;
constexpr std::uint32_t kFog = 0x100, kRulesPointer = 0x5F0, kMatchId = 0x40;
// Only the first token gets a name in SetUp; the second must come out as its hexadecimal text.
constexpr std::uint32_t kKnownItem = 0x11, kUnknownItem = 0x2A;
constexpr std::uint64_t kLiveMatch = 777;
constexpr std::size_t kFogMax = 4096;

// The loadout as the page reads it.
Json loadout_json(Attached& game, std::int32_t slot) { return qm::test::page_json(player_loadout_read(game, slot)); }

struct Scene {
  std::uint64_t game = 0;               // controllers, minimaps and game rules
  std::uint64_t huge = 0, low = 0;      // a minimap of 4097 entries; one whose entries lie at 0x1000
  std::uint64_t no_rules = 0;           // a controller and nothing else
};

// The two hero ids go to the two places of the player data. Where they differ, the id in a reply
// tells which place was read. The member types matter as well, since they set how many bytes are
// written.
struct Player {
  std::uint8_t local;
  std::uint32_t slot;
  std::int32_t hero, fallback_hero;
  std::vector<std::uint32_t> upgrades;
  std::uint32_t held;
};

// Lays out one controller entity. The upgrades are a vector in game memory: a 32-bit count, then
// at 8 bytes the address of the elements, which are allocated apart.
void controller(Layout& layout, EntitySystemBuilder& entities, std::uint32_t index, const Player& p) {
  const std::uint64_t c = entities.add(index, "CCitadelPlayerController", 0x1000);
  layout.put(c + kLocal, p.local);
  layout.put(c + kSlot, p.slot);
  layout.put(c + kData + kHeroId, p.hero);
  layout.put(c + kFallbackData + kHeroId, p.fallback_hero);
  layout.put(c + kData + kHeldItem, p.held);
  // Without upgrades the count and address stay zero, which reads as an empty vector. The fallback
  // place never gets a vector at all.
  if (p.upgrades.empty()) return;
  const std::uint64_t words = layout.alloc(4 * p.upgrades.size());
  for (std::size_t i = 0; i < p.upgrades.size(); ++i) layout.put(words + 4 * i, p.upgrades[i]);
  layout.put(c + kData + kUpgrades, static_cast<std::int32_t>(p.upgrades.size()));
  layout.put(c + kData + kUpgrades + 8, words);
}

// The count and the address are taken as given and need not agree with what is allocated, which
// lets a scene claim too many entries or a bad address.
void minimap(Layout& layout, EntitySystemBuilder& entities, std::uint32_t index, std::int32_t count,
             std::uint64_t entries) {
  const std::uint64_t m = entities.add(index, "CCitadelTrooperMinimap", 0x1000);
  layout.put(m + kFog, count);
  layout.put(m + kFog + 8, entries);
}

Layout scenario(Scene& s) {
  Layout layout;
  // 4096 entries at the fallback layout; the first one's team byte is 0xFF.
  std::vector<FogEntry> fog(kFogMax);
  // The second value has 0xAB above its low 16 bits, and the view must drop that: entry 4095 holds
  // 0xAB0FFF and is reported as 0x0FFF. Its team is 4095 % 3 = 0.
  for (std::size_t i = 0; i < fog.size(); ++i)
    fog[i] = {static_cast<std::uint8_t>(i == 0 ? 0xFF : i % 3), static_cast<std::uint32_t>(0xAB0000 + i)};
  const std::uint64_t fog_at = fake_game::fog_entries(layout, fog);
  const FogEntry one[] = {{1, 1}};
  const std::uint64_t one_at = fake_game::fog_entries(layout, one);

  const std::uint64_t rules = layout.alloc(0x100);
  layout.put(rules + kMatchId, kLiveMatch);
  {
    EntitySystemBuilder entities(layout);
    s.game = entities.global();
    controller(layout, entities, 1, {0, 1, 0, 0, {}, 0});
    // The local player has entity index 2 but lobby slot 3, so a lookup that mixed the two up
    // would find another controller. The zero between the upgrades is an empty place that the
    // loadout leaves out.
    controller(layout, entities, 2, {1, 3, 7, 12, {kKnownItem, 0, kUnknownItem}, kKnownItem});
    controller(layout, entities, 3, {0, 2, 401, 401, {}, 0});
    controller(layout, entities, 4, {0, 4, -3, -3, {}, 0});
    minimap(layout, entities, 5, static_cast<std::int32_t>(kFogMax), fog_at);
    minimap(layout, entities, 6, 1, one_at);  // only the first minimap counts
    const std::uint64_t proxy = entities.add(7, "C_CitadelGameRulesProxy", 0x1000);
    layout.put(proxy + kRulesPointer, rules);
  }
  EntitySystemBuilder huge(layout, "huge");
  s.huge = huge.global();
  // Claims one entry more than the limit while only 4096 exist. The view answers with an empty
  // list and does not cut the count down to 4096.
  minimap(layout, huge, 1, static_cast<std::int32_t>(kFogMax + 1), fog_at);
  EntitySystemBuilder low(layout, "low");
  s.low = low.global();
  minimap(layout, low, 1, 3, 0x1000);
  EntitySystemBuilder no_rules(layout, "no_rules");
  s.no_rules = no_rules.global();
  // This system has a controller but no game rules proxy, so no live match id can be found in it.
  controller(layout, no_rules, 1, {1, 9, 5, 5, {}, 0});
  return layout;
}

// The fields the reads look up; the fog entry's class is left out, so its
// layout is the fallback one.
SchemaIndex crafted_schema(bool with_local_flag = true, bool with_player_data = true) {
  SchemaIndex schema;
  auto& c = schema.class_fields["CCitadelPlayerController"];
  c["m_unLobbyPlayerSlot"] = kSlot;
  // Leaving this field out makes the local player impossible to find; leaving out the next one
  // sends the reads to the fallback offset.
  if (with_local_flag) c["m_bIsLocalPlayerController"] = kLocal;
  if (with_player_data) c["m_PlayerDataGlobal"] = kData;
  auto& data = schema.class_fields["PlayerDataGlobal_t"];
  data["m_vecUpgrades"] = kUpgrades;
  data["m_nHeroID"] = kHeroId;
  data["m_tHeldItem"] = kHeldItem;
  schema.class_fields["CCitadelTrooperMinimap"]["m_vecFOWEntities"] = kFog;
  schema.class_fields["C_CitadelGameRulesProxy"]["m_pGameRules"] = kRulesPointer;
  schema.class_fields["C_CitadelGameRules"]["m_unMatchID"] = kMatchId;
  return schema;
}

std::uint64_t remembered_match_id(const ReaderCore& reader) { return reader.attachment->tick.last_match_id; }

// The layout is built once for the suite and only read afterwards. Each test has its own reader
// and its own copy of the memory, so tests may change the attachment freely without affecting one
// another.
class LiveViewsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { layout_ = new Layout(scenario(scene_)); }
  static void TearDownTestSuite() { delete layout_; }

  // Runs a function on the fixture's reader through test::held. The function may take the
  // ReaderCore or the Attached game, as loadout_json does, and further arguments follow it.
  template <typename Read, typename... Args>
  decltype(auto) held(Read&& read, const Args&... args) {
    return test::held(*reader_, read, args...);
  }

  void SetUp() override {
    held([](ReaderCore& reader) {
      Attached& attachment = qm::test::attachment_stand_in(reader);
      // Builds fresh memory from the shared layout, since a test may drop or move the process
      // away.
      attachment.process = test::layout_memory(*layout_);
      attachment.entity_system = scene_.game;
      attachment.schema = crafted_schema();
      attachment.token_map[kKnownItem] = "upgrade_known";
    });
  }


  // Goes through the registered command as the page would, while held() calls the read functions
  // directly. The app shares ownership of the reader, so changes a test makes through held() show
  // in the next call.
  Json call(const std::string& name, Json args = Json::object()) {
    commands::CommandTable table;
    register_reader_commands(table, {});
    const shell::AppHandle app = qm::test::test_app_handle();
    app.manage(reader_);
    const auto answer = qm::testing::dispatch_and_wait(table, app, name, std::move(args));
    // An error object from a view is still a successful answer, so this holds for the "not
    // attached" cases too.
    EXPECT_TRUE(answer.ok) << name << ": " << answer.value;
    return answer.value;
  }

  static inline Scene scene_;
  static inline Layout* layout_ = nullptr;
  std::shared_ptr<GameReader> reader_ = std::make_shared<GameReader>();
};

TEST_F(LiveViewsTest, NothingToWalkIsAnErrorObjectTheLoadoutAddsItsSlotTo) {
  // The order of the cases matters: the process is dropped in the third and never put back, so the
  // cases that need memory come first.
  struct Case {
    const char* what;
    bool memory;
    std::optional<std::uint64_t> entity_system;
    const char* text;
    bool detached = false;
  } cases[] = {
      {"no entity system", true, std::nullopt, "entity_system unresolved"},
      {"unreadable entity system", true, kGap, "entity walk failed"},
      {"no process", false, scene_.game, "not attached"},
      {"detached", false, scene_.game, "not attached", true},
  };
  for (const Case& c : cases) {
    held([&](ReaderCore& r) {
      if (!c.memory) r.attachment->process.reset();
      r.attachment->entity_system = c.entity_system;
      // Comes last in the block because the lines before it still go through the attachment.
      if (c.detached) reader_reset(r);
    });
    const Json alone = Json{{"error", c.text}};
    EXPECT_EQ(call("get_player_loadout", {{"slot", 4}}), (Json{{"error", c.text}, {"slot", 4}})) << c.what;
    EXPECT_EQ(call("get_objectives"), alone) << c.what;
    EXPECT_EQ(call("get_creeps"), alone) << c.what;
    EXPECT_EQ(call("get_minimap"), alone) << c.what;
  }
}

TEST_F(LiveViewsTest, TheLocalPlayersLoadoutAnswersWithItsLobbySlot) {
  const std::string expected =
      R"({"slot":3,"hero_id":7,"hero_name":")" + hero_display_name(7) +
      R"(","items":[{"token":17,"name":"upgrade_known"},{"token":42,"name":"0x0000002a"}],"held_item":"upgrade_known"})";
  // Slot -1 asks for the local player, and the answer carries the real slot 3. The tokens 17 and
  // 42 are 0x11 and 0x2A in decimal.
  EXPECT_EQ(call("get_player_loadout", {{"slot", -1}}).dump(), expected);
  EXPECT_EQ(held(loadout_json, 3).dump(), expected);
}

TEST_F(LiveViewsTest, NoSuchPlayerNamesTheSlotOrTheLocalPlayer) {
  // The scene's controllers hold slots 1 to 4, so 5 matches none.
  EXPECT_EQ(held(loadout_json, 5), (Json{{"error", "no player for slot 5"}, {"slot", 5}}));
  held([](ReaderCore& r) { r.attachment->schema = crafted_schema(/*with_local_flag=*/false); });
  EXPECT_EQ(held(loadout_json, -1), (Json{{"error", "no player for local player"}, {"slot", -1}}));
}

TEST_F(LiveViewsTest, HeroIdsOutsideTheRangeAreNoHeroAndNoHeldItemIsNull) {
  // These slots hold the hero ids 0, 401 and -3 in that order, and all of them must read as no
  // hero.
  for (std::int32_t slot : {1, 2, 4}) {
    const Json loadout = held(loadout_json, slot);
    EXPECT_EQ(loadout["slot"], slot);
    EXPECT_EQ(loadout["hero_id"], 0) << slot;
    EXPECT_EQ(loadout["hero_name"], "") << slot;
    EXPECT_EQ(loadout["items"], Json::array()) << slot;
    EXPECT_TRUE(loadout["held_item"].is_null()) << slot;
  }
}

TEST_F(LiveViewsTest, WithoutThePlayerDataFieldTheDataLiesAt2288) {
  held([](ReaderCore& r) { r.attachment->schema = crafted_schema(true, /*with_player_data=*/false); });
  const Json loadout = held(loadout_json, 3);
  // The main place holds 7 and the fallback place 12, so 12 proves that the read moved to 2288.
  EXPECT_EQ(loadout["hero_id"], 12);
  EXPECT_EQ(loadout["items"], Json::array());  // nothing of the vector lies at the fallback place
}

TEST_F(LiveViewsTest, TheMinimapReadsAtMost4096EntriesOfTheFirstMinimap) {
  const Json points = call("get_minimap")["entities"];
  ASSERT_EQ(points.size(), kFogMax);
  // The team byte 0xFF is read as a signed number, hence -1.
  EXPECT_EQ(points[0], (Json{{"team", -1}, {"xy", 0}}));
  EXPECT_EQ(points[4095], (Json{{"team", 0}, {"xy", 0x0FFF}}));
  for (std::uint64_t system : {scene_.huge, scene_.low}) {
    held([system](ReaderCore& r) { r.attachment->entity_system = system; });
    EXPECT_EQ(call("get_minimap"), (Json{{"entities", Json::array()}}));
  }
}

TEST_F(LiveViewsTest, MatchIdsRememberedReadLiveOrZero) {
  const std::string nulls = R"(,"cluster_id":null,"metadata_salt":null,"replay_salt":null,"meta_url":null})";
  EXPECT_EQ(call("get_match_ids").dump(), R"({"match_id":"777")" + nulls);
  EXPECT_EQ(held(remembered_match_id), 0u) << "the live value is not stored";
  held([](ReaderCore& r) { r.attachment->tick.last_match_id = 555; });  // the match is over; the ticks keep its id
  // The entity system still holds match 777, so this shows that a remembered id wins over the live
  // one.
  EXPECT_EQ(call("get_match_ids").dump(), R"({"match_id":"555")" + nulls);
  held([](ReaderCore& r) { r.attachment->entity_system = scene_.no_rules; });
  // The remembered id has to be cleared for the live read to be the only source left.
  held([](ReaderCore& r) { r.attachment->tick.last_match_id = 0; });
  EXPECT_EQ(held([](ReaderCore& r) { return live_match_id_read(*r.attachment); }), 0u);
  held(reader_reset);
  EXPECT_EQ(call("get_match_ids").dump(), R"({"match_id":"0")" + nulls);
}

TEST_F(LiveViewsTest, TheScanTargetNeedsTheProcessAndTheModule) {
  // Declared outside the lambdas so that the memory outlives the attachment that is dropped, and
  // can be moved into the next one.
  std::unique_ptr<MemoryRead> process;
  held([&](ReaderCore& r) {
    process = std::move(r.attachment->process);
    r.attachment.reset();
  });
  EXPECT_EQ(reader_scan_target_get(*reader_), std::nullopt);
  held([&](ReaderCore& r) {
    Attached& game = qm::test::attachment_stand_in(r);
    game.process = std::move(process);
    game.entity_system = scene_.game;
    game.schema = crafted_schema();
    game.pid = 4242;
    game.client_module = ClientModule{0x1'8000'0000, 0x60'0000};
    game.tick.last_match_id = 555;  // never consulted: the target carries the live id
  });
  // The target holds the module's base address, the process id and the match id, which is 777 from
  // game memory.
  EXPECT_EQ(reader_scan_target_get(*reader_), (ReaderScanTarget{0x1'8000'0000, 4242, kLiveMatch}));
}

TEST(PartyLobbyDetails, ProjectionsOfTheDocumentOrOfNone) {
  EXPECT_EQ(record::interface_text(lobby_details_build(std::nullopt)),
            R"({"local_account_id":null,"in_lobby":false,"lobby":null})");
  EXPECT_EQ(record::interface_text(party_details_build(std::nullopt)),
            R"({"local_account_id":null,"in_party":false,"party":null})");
  // The account id is reported even when the player is in no party; only the party itself becomes
  // null.
  const PartyLobbyDocument alone{.local_account_id = 9};
  EXPECT_EQ(record::interface_text(party_details_build(alone)), R"({"local_account_id":9,"in_party":false,"party":null})");
  const PartyLobbyDocument full{.local_account_id = 9, .in_party = true, .in_lobby = true,
                                .party = {{"party_id", "1"}}, .lobby = {{"lobby_id", "2"}}};
  // The document holds both halves, and each projection must show its own and leave the other out.
  EXPECT_EQ(record::interface_text(lobby_details_build(full)),
            R"({"local_account_id":9,"in_lobby":true,"lobby":{"lobby_id":"2"}})");
  EXPECT_EQ(record::interface_text(party_details_build(full)),
            R"({"local_account_id":9,"in_party":true,"party":{"party_id":"1"}})");
}

}  // namespace
}  // namespace qm::reader
