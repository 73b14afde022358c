// The roster read over a running fake game with players: controllers and
// pawns matched by handle or by a net worth only one pawn has, empty
// controllers left out, the local player's flag, and kills that change
// between ticks coming out of reader_tick as events.
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "fake_game/code_globals.h"
#include "fake_game/entity_system.h"
#include "fake_game/fake_game.h"
#include "fake_game/modifier_objects.h"
#include "fake_game/schema_system.h"
#include "live_test_support.h"
#include "reader/live/reader_tick.h"

namespace qm::reader {
namespace {

using fake_game::entity_handle;
using fake_game::Layout;

// Controller fields.
constexpr std::int32_t kTeam = 0x3F0, kLocal = 0x500, kSlot = 0x600, kName = 0x620, kSteam = 0x778, kData = 0x8F0;
// PlayerDataGlobal_t fields, inside the controller's embedded copy.
constexpr std::int32_t kHero = 0x100, kLevel = 0x104, kNetWorth = 0x108, kKills = 0x10C;
// Pawn fields.
constexpr std::int32_t kController = 0x700, kCurrencies = 0x704, kHealth = 0x344;
// Stored in the fake controller as a 64-bit integer, but the roster gives it back as decimal text,
// hence the std::to_string in the check.
constexpr std::uint64_t kSteamId = 0x0110000100000000ull + 4711;

// One row per fake controller. A hero of 0 also gives level 0, and steam chooses between kSteamId
// and 0.
struct Player {
  std::uint32_t controller_index;
  std::int32_t slot, team, hero, net_worth, kills;
  const char* name;
  bool local = false;
  bool steam = false;
};

Layout roster_scenario() {
  Layout layout;
  // The rules object holds the game state at 0x30 and the match id at 0x40. Both offsets must
  // match those bound for C_CitadelGameRules below, since the reader learns them from the schema.
  const std::uint64_t rules = layout.alloc(0x100);
  layout.put<std::int32_t>(rules + 0x30, 7);
  layout.put<std::uint64_t>(rules + 0x40, 555);
  {
    fake_game::EntitySystemBuilder entities(layout);
    const std::uint64_t proxy = entities.add(1, "C_CitadelGameRulesProxy", 0x600);
    // The proxy only points at the rules object. The schema below names this pointer m_pGameRules
    // at the same 0x5F0.
    layout.put<std::uint64_t>(proxy + 0x5F0, rules);
    // The rows are not in the order expected from the roster: sorted by team, then slot, they
    // become Ann (2, 3), Kept (2, 5) and Bo (3, 7), with Empty dropped.
    const Player players[] = {
        {10, 3, 2, 15, 1200, 3, "Ann", true},   // its pawn names it by handle
        {11, 7, 3, 27, 3400, 1, "Bo"},          // its pawn's handle names nothing: matched by net worth
        {12, 9, 3, 0, 0, 0, "Empty"},           // an empty controller
        {13, 5, 2, 0, 0, 0, "Kept", false, true},  // empty but for its Steam id
    };
    for (const Player& p : players) {
      const std::uint64_t c = entities.add(p.controller_index, "CCitadelPlayerController", 0x1000);
      // Naming the address lets the test write into this controller later, as it does with
      // "controller.Ann" between the two ticks.
      layout.name(fmt::format("controller.{}", p.name), c);
      layout.put<std::int32_t>(c + kTeam, p.team);
      layout.put<std::uint8_t>(c + kLocal, p.local ? 1 : 0);
      layout.put<std::int32_t>(c + kSlot, p.slot);
      // The terminator is added by hand so that the text in game memory ends after the name.
      layout.put_text(c + kName, std::string(p.name) + '\0');
      layout.put<std::uint64_t>(c + kSteam, p.steam ? kSteamId : 0);
      // The player data is embedded in the controller, not pointed to, so its offsets add up: the
      // hero is at 0x8F0 + 0x100 = 0x9F0.
      layout.put<std::int32_t>(c + kData + kHero, p.hero);
      layout.put<std::int32_t>(c + kData + kLevel, p.hero ? 9 : 0);
      layout.put<std::int32_t>(c + kData + kNetWorth, p.net_worth);
      layout.put<std::int32_t>(c + kData + kKills, p.kills);
    }
    const std::uint64_t ann_pawn = entities.add(20, "C_CitadelPlayerPawn", 0x1000);
    // The handle is made from entity index 10, which is Ann's controller, so this pawn is found
    // without looking at its net worth.
    layout.put<std::uint32_t>(ann_pawn + kController, entity_handle(10));
    layout.put<std::int32_t>(ann_pawn + kCurrencies, 1200);
    layout.put<std::int32_t>(ann_pawn + kTeam, 2);
    layout.put<std::int32_t>(ann_pawn + kHealth, 500);
    const std::uint64_t bo_pawn = entities.add(21, "C_CitadelPlayerPawn", 0x1000);
    layout.put<std::uint32_t>(bo_pawn + kController, fake_game::kNoEntityHandle);
    // With no usable handle, 3400 is the only link to Bo. It has to differ from the 1200 on Ann's
    // pawn, or the match would no longer be unique.
    layout.put<std::int32_t>(bo_pawn + kCurrencies, 3400);
    layout.put<std::int32_t>(bo_pawn + kTeam, 3);
  }
  fake_game::SchemaBuilder b(layout);
  const std::uint64_t int32 = b.type("int32");
  // These bindings reuse the constants that placed the values above, so data and schema cannot
  // drift apart. A field moved by changing its constant moves in both.
  const std::uint64_t bindings[] = {
      b.binding("C_CitadelGameRulesProxy", b.class_info({"C_CitadelGameRulesProxy", 0x600, {{"m_pGameRules", 0x5F0}}})),
      b.binding("C_CitadelGameRules",
                b.class_info({"C_CitadelGameRules", 0x100, {{"m_eGameState", 0x30, int32}, {"m_unMatchID", 0x40}}})),
      b.binding("CCitadelPlayerController",
                b.class_info({"CCitadelPlayerController", 0x1000,
                              {{"m_iTeamNum", kTeam}, {"m_bIsLocalPlayerController", kLocal},
                               {"m_unLobbyPlayerSlot", kSlot}, {"m_iszPlayerName", kName}, {"m_steamID", kSteam},
                               {"m_PlayerDataGlobal", kData}}})),
      b.binding("PlayerDataGlobal_t", b.class_info({"PlayerDataGlobal_t", 0x200,
                                                    {{"m_nHeroID", kHero}, {"m_iLevel", kLevel},
                                                     {"m_iGoldNetWorth", kNetWorth}, {"m_iPlayerKills", kKills}}})),
      b.binding("C_CitadelPlayerPawn",
                b.class_info({"C_CitadelPlayerPawn", 0x1000,
                              {{"m_hController", kController}, {"m_nCurrencies", kCurrencies},
                               {"m_iTeamNum", kTeam}, {"m_iHealth", kHealth}}})),
  };
  const std::uint64_t scopes[] = {b.scope("client.dll", bindings)};
  // The reader is given no address for the schema system. The global is placed behind a code
  // pattern, which is how the reader gets to it.
  fake_game::global_with_pattern(layout, fake_game::kSchemaSystemPattern, b.system(scopes));
  return layout;
}

TEST(RosterRead, PlayersFromControllersAndPawnsThenKillEvents) {
  QM_START_GAME(game, roster_scenario());
  ReaderCore reader;
  QM_ATTACH_READER(reader, game);

  const LiveTick first = reader_tick(reader);
  // This stops the test before the roster is used, because after a read error there may be none to
  // dereference.
  ASSERT_EQ(first.read_error, std::nullopt);
  const auto& players = first.roster->players;
  // Four controllers were added. Empty has neither hero nor Steam id and is left out, while Kept
  // has no hero either but stays because of its Steam id.
  ASSERT_EQ(players.size(), 3u) << "the empty controller gives no player";
  // By team, then slot.
  EXPECT_EQ(players[0].name, "Ann");
  EXPECT_EQ(players[1].name, "Kept");
  EXPECT_EQ(players[2].name, "Bo");

  EXPECT_EQ(players[0].slot, 3);
  EXPECT_EQ(players[0].team_name, "Hidden King");
  EXPECT_EQ(players[0].hero_id, 15);
  EXPECT_EQ(players[0].kills, 3);
  EXPECT_TRUE(players[0].is_local);
  EXPECT_TRUE(players[0].alive);
  EXPECT_EQ(players[0].health, 500);
  EXPECT_FALSE(players[0].pawn_addr.empty());
  // The local player gets -1 here where the others get 0, so "has no ultimate" can be told from
  // "never cast".
  EXPECT_EQ(players[0].ult_cast_completed, -1.0f) << "the local player without an ultimate";

  EXPECT_EQ(players[1].steam_id, std::to_string(kSteamId));
  // No pawn names this controller, and its net worth of 0 equals neither 1200 nor 3400, so it
  // stays without a pawn.
  EXPECT_TRUE(players[1].pawn_addr.empty());
  EXPECT_EQ(players[1].team_name, "Hidden King");

  EXPECT_EQ(players[2].team_name, "Archmother");
  EXPECT_FALSE(players[2].pawn_addr.empty()) << "matched by its net worth";
  EXPECT_EQ(players[2].ult_cast_completed, 0.0f);

  // Ann's kills go from 3 to 5 at 0x8F0 + 0x10C = 0x9FC. The first tick has already remembered 3,
  // so the next one must report a rise of 2.
  ASSERT_TRUE(game.write_value<std::int32_t>("controller.Ann", 5, kData + kKills));
  const LiveTick second = reader_tick(reader);
  // One event covers the whole rise of two kills, with the amount in its detail. The assert also
  // guards the indexing below.
  ASSERT_EQ(second.live_events.size(), 1u);
  EXPECT_EQ(second.live_events[0].kind, "kill");
  EXPECT_EQ(second.live_events[0].slot, 3);
  EXPECT_EQ(second.live_events[0].detail, "+2");
  EXPECT_EQ(second.live_events[0].match_id, "555");
  // The kill count is part of the roster, so the tick that raises the event also reports a changed
  // roster.
  EXPECT_TRUE(second.roster_changed);
}

}  // namespace
}  // namespace qm::reader
