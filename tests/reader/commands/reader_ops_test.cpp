// The reader's own commands over a running fake game and over schema
// indexes made in the test: the on-demand walk, the detach, the schema
// dump and the class search, and the address texts of the console.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "log_capture.h"
#include "ops_test_support.h"
#include "reader/core/reader_log.h"
#include "reader/live/live_test_support.h"
#include "reader/commands/hex_number.h"
#include "reader/commands/schema_commands.h"
#include "reader/commands/walk_proof.h"
#include "reader/attachment_stand_in.h"

namespace qm::reader {
namespace {

// A "0x" prefix anywhere in the text wins over earlier digits, so "10 0x20" gives 0x20, and once
// it is found there is no falling back: "0xg1" gives 0, not 1. Without a prefix the first run of
// hex digits counts, and bare digits are hex too, so "123" is 0x123. Zero is also the answer for a
// text without a number or one over sixty-four bits, so a caller cannot tell "0x0" from a failure.
TEST(HexNumberParse, AddressTexts) {
  struct Case {
    std::string text;
    std::uint64_t value;
  } cases[] = {
      {" 0x1A ", 26},
      {"\t0x1a\n", 26},
      {"addr=0X10", 16},
      {"zz", 0},
      {"", 0},
      {"123", 0x123},
      {"at 7ff6a000!", 0xa},          // the run starts at the first digit, the "a" of "at"
      {"= 7ff6a000!", 0x7ff6a000},
      {"0xFFFFFFFFFFFFFFFF", 0xFFFFFFFFFFFFFFFFull},
      {"0x00000000000000001", 1},     // leading zeros are not significant
      {"0x1FFFFFFFFFFFFFFFF", 0},     // seventeen significant digits
      {"11111111111111111", 0},
      {"0x", 0},
      {"ab 0x", 0},                   // the prefix wins even at the very end
      {"0x0", 0},
      {"10 0x20", 0x20},
      {"0xg1", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(hex_number_parse(c.text), c.value) << c.text;
}

// An index that knows class names but no fields, which is as much as the class search is asked
// about here. The names are keys, so a name given twice makes one class.
SchemaIndex index_of(const std::vector<std::string>& names) {
  SchemaIndex index = schema_index_empty();
  for (const auto& name : names) index.class_fields[name] = {};
  return index;
}

TEST(SchemaFindClasses, QueryInAnyCaseAndTheLimit) {
  // Three of these contain "playercontroller" in differing case; C_CitadelPlayerPawn stops at
  // "Player" and must stay out of the result.
  std::vector<std::string> names = {"CCitadelPlayerController", "C_CitadelPlayerPawn", "CPlayerControllerBase",
                                    "c_playercontroller_lower", "C_World"};
  // With the five above this makes 75 names, more than one search may return.
  for (int i = 0; i < 70; ++i) names.push_back(fmt::format("Z{:03}", i));
  const SchemaIndex index = index_of(names);

  // The query's case is ignored, but the names come back as the index spells them and in byte
  // order.
  EXPECT_EQ(schema_find_classes(index, "PLAYERCONTROLLER"),
            (std::vector<std::string>{"CCitadelPlayerController", "CPlayerControllerBase", "c_playercontroller_lower"}));

  // An empty query matches every name, so here the limit alone decides how many come back.
  const auto all = schema_find_classes(index, "");
  ASSERT_EQ(all.size(), kClassSearchLimit);
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  // Byte order: upper-case names before lower-case ones, and the cut-off
  // after the sixtieth.
  EXPECT_EQ(all.front(), "CCitadelPlayerController");
  // In byte order four names starting with "C" come first ("C" and "P" sort before "_"), then Z000
  // onwards. That leaves 60 - 4 = 56 places, the last of them Z055; the lower-case name would
  // follow Z069 and is cut off.
  EXPECT_EQ(all.back(), "Z055");
  EXPECT_TRUE(schema_find_classes(index, "nothing like it").empty());
  EXPECT_TRUE(schema_find_classes(schema_index_empty(), "").empty());
}

TEST(SchemaDumpCommand, FieldsByOffsetAndUnknownClasses) {
  SchemaIndex schema = schema_index_empty();
  // Given out of offset order on purpose, so that the sorted dump below cannot come from the order
  // of insertion.
  schema.class_fields["CCitadelPlayerController"] = {{"m_unLobbyPlayerSlot", 0x600},
                                                     {"m_bIsLocalPlayerController", 0x500},
                                                     {"m_PlayerDataGlobal", 0x8F0},
                                                     {"m_iszPlayerName", 0x620}};
  const auto fields = schema_dump_command(schema, "CCitadelPlayerController");
  // Offsets are written as decimal numbers: 0x500 is 1280, 0x600 is 1536, 0x620 is 1568 and 0x8F0
  // is 2288.
  EXPECT_EQ(record::interface_text(fields),
            R"([["m_bIsLocalPlayerController",1280],["m_unLobbyPlayerSlot",1536],["m_iszPlayerName",1568],)"
            R"(["m_PlayerDataGlobal",2288]])");
  // Unlike the class search, the dump takes the class name exactly. A class the index does not
  // hold gives an empty array, not an error.
  EXPECT_EQ(record::interface_text(schema_dump_command(schema, "ccitadelplayercontroller")), "[]");
  EXPECT_EQ(record::interface_text(schema_dump_command(schema_index_empty(), "CCitadelPlayerController")), "[]");
}

TEST(WalkProof, RefusesWithoutTheGlobalOrTheProcess) {
  ReaderCore reader;
  // A fresh reader lacks both the global and the process; the error names the global, so that
  // check comes first.
  auto unresolved = walk_proof(reader);
  ASSERT_FALSE(unresolved);
  EXPECT_EQ(reader_error_display(unresolved.error()), "schema: entity-system global unresolved");

  qm::test::attachment_stand_in(reader).entity_system = 0x1000;
  auto detached = walk_proof(reader);
  ASSERT_FALSE(detached);
  EXPECT_EQ(reader_error_display(detached.error()), "not attached to a game process");
}

TEST(WalkProof, CountsTheGameAndClearsTheLastError) {
  QM_START_GAME(game, test::census_scenario(true));
  ReaderCore reader;
  QM_ATTACH_READER(reader, game);
  // Planted so that the check below shows a successful walk wiping it.
  reader.last_error = "an earlier failure";

  auto census = walk_proof(reader);
  ASSERT_TRUE(census) << reader_error_display(census.error());
  EXPECT_EQ(reader.last_error, std::nullopt);
  // The five add up: two player controllers, one team, the game-rules proxy and one C_World.
  EXPECT_EQ(census->total_entities, 5u);
  EXPECT_EQ(census->player_controller_count, 2u);
  EXPECT_EQ(census->team_count, 1u);
  EXPECT_TRUE(census->has_game_rules_proxy);
  EXPECT_EQ(census->game_state_raw, test::kHeroSelection);
  EXPECT_EQ(census->game_state_name, "HeroSelection");
  // Fatal, because front() on an empty breakdown would be undefined.
  ASSERT_FALSE(census->class_breakdown.empty());
  EXPECT_EQ(census->class_breakdown.front(), (std::pair<std::string, std::uint64_t>{"CCitadelPlayerController", 2}));
  // The walk takes every class, the static-world ones included.
  const auto& breakdown = census->class_breakdown;
  EXPECT_NE(std::find_if(breakdown.begin(), breakdown.end(), [](const auto& e) { return e.first == "C_World"; }),
            breakdown.end());
}

// The walk over a fresh game of `layout`, with the log lines of the walk
// alone in `logs`.
void walk_fresh_game(fake_game::Layout layout, testing::LogCapture& logs, std::optional<LiveCensus>& out) {
  // The fatal assertions inside these macros return from the enclosing function, which must
  // therefore be void; that is why the census leaves through `out`. When one of them ends the
  // function early, `out` is not written.
  QM_START_GAME(game, std::move(layout));
  ReaderCore reader;
  QM_ATTACH_READER(reader, game);
  // The attach logs lines of its own, which would spoil the callers' counts.
  logs.clear();
  auto census = walk_proof(reader);
  ASSERT_TRUE(census) << reader_error_display(census.error());
  out = std::move(*census);
}

TEST(WalkProof, GameStateNullWithoutProxyAndLoggedWhenUnreadable) {
  testing::LogCapture logs;
  std::optional<LiveCensus> census;
  walk_fresh_game(test::census_scenario(false), logs, census);
  // A return from the helper does not end this test, so it has to stop here itself before it
  // dereferences an empty census.
  if (IsSkipped() || HasFatalFailure()) return;
  EXPECT_FALSE(census->has_game_rules_proxy);
  EXPECT_EQ(census->game_state_raw, std::nullopt);
  EXPECT_EQ(census->game_state_name, std::nullopt);
  // The streamed message is evaluated only when the expectation fails, and then there is at least
  // one message to take.
  EXPECT_TRUE(logs.events().empty()) << logs.messages().front();

  // Emptied so that the first walk's result cannot pass for the second's.
  census.reset();
  // The proxy is there but its state cannot be read. The walk still succeeds with both state
  // fields null, and exactly one debug line tells this case from a missing proxy.
  walk_fresh_game(test::census_scenario(true, false), logs, census);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(census->has_game_rules_proxy);
  EXPECT_EQ(census->game_state_raw, std::nullopt);
  EXPECT_EQ(logs.matching(log::Level::Debug, "game-state proof unavailable: schema: ").size(), 1u);
}

TEST(ReaderDetach, LogsOnlyWhenAttached) {
  testing::LogCapture logs;
  ReaderCore idle;
  // Detaching an idle reader must neither log nor touch the error it holds.
  idle.last_error = "kept";
  reader_detach(idle);
  EXPECT_TRUE(logs.matching(log::Level::Info, "detaching from game process").empty());
  EXPECT_EQ(idle.last_error, "kept");

  QM_START_GAME(game, test::census_scenario(false));
  ReaderCore reader;
  QM_ATTACH_READER(reader, game);
  // Drops the lines of the attach, so that the detach line is the one event expected below.
  logs.clear();
  reader_detach(reader);
  const auto events = logs.events();
  // Fatal, since events[0] is read next.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, "detaching from game process");
  EXPECT_EQ(events[0].target, kReaderTarget);
  EXPECT_FALSE(reader.attached());
  EXPECT_FALSE(reader.process());
  EXPECT_FALSE(reader.entity_system());
}

}  // namespace
}  // namespace qm::reader
