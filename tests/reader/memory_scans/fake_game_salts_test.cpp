// The salts reader over the fake game: the salts offsets checked against
// the game's offsets[] (validated, healed, kept), the scan for one match's
// objects and salts, and the scan for the salts cache itself.
#include <gtest/gtest.h>

#include "fake_game/scan_objects.h"
#include "log_capture.h"
#include "reader/fake_game_suite.h"
#include "reader/memory_scans/match_info.h"
#include "reader/memory_scans/salts.h"
#include "reader/memory_scans/salts_scans.h"
#include "reader/memory_scans/scan_memory.h"
#include "salts_scene.h"

namespace qm::reader {
namespace {

// The tests rewrite the offsets array in the game's memory, so each begins by calling set_entries
// instead of relying on what an earlier one left there.
class FakeGameSalts : public FakeGameSuite<SaltsScene, build_salts_scene> {
 protected:
  std::uint32_t pid() const { return static_cast<std::uint32_t>(game_->pid()); }
  // Writes the entries as raw 32-bit values over the array in the game. It returns void because
  // ASSERT_TRUE can only be used in such a function.
  void set_entries(const std::vector<std::uint32_t>& entries) {
    std::vector<std::uint8_t> bytes(entries.size() * 4);
    std::memcpy(bytes.data(), entries.data(), bytes.size());
    ASSERT_TRUE(game_->write("salts.offsets", bytes));
    // A game whose reflection changed is a game no reader has seen yet.
    scans_ = std::make_unique<ScanMemory>();
  }
  // Asks the current scans_ for the image, so call it after set_entries, which replaces that
  // object.
  ImageRange image() const { return scans_->client_image(scene_->client_base); }

  std::unique_ptr<ScanMemory> scans_ = std::make_unique<ScanMemory>();
};

// Keeps only events whose target ends in the postmatch module, in the order logged, so lines from
// other code cannot disturb the counts.
std::vector<testing::LoggedEvent> postmatch_events(const testing::LogCapture& capture) {
  std::vector<testing::LoggedEvent> out;
  for (auto& e : capture.events()) {
    if (e.target.ends_with("::reader::postmatch")) out.push_back(e);
  }
  return out;
}

// Each block uses a new SaltsOffsetsMemory, so no answer carries over from the block before; only
// the second block reuses one, to show the cache.
TEST_F(FakeGameSalts, OffsetsAreValidatedHealedOrKeptAndCachedPerClientBase) {
  {
    set_entries(entries_with_runs({{kRunAt, 24}}));
    SaltsOffsetsMemory remembered;
    testing::LogCapture capture;
    EXPECT_EQ(salts_response_read(*memory_, image(), remembered), kStatic);
    const auto events = postmatch_events(capture);
    // Exactly one line, at debug level: a match with the static table must not warn.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, log::Level::Debug);
    EXPECT_EQ(events[0].message, "salts offsets validated against live reflection (static table current)");
  }
  {
    set_entries(entries_with_runs({{kRunAt, 32}}));
    SaltsOffsetsMemory remembered;
    testing::LogCapture capture;
    // The run starting at 32 yields six offsets four bytes apart, 32 to 52, in place of the static
    // ones.
    EXPECT_EQ(salts_response_read(*memory_, image(), remembered), (SaltsOffsets{32, 36, 40, 44, 48, 52}));
    EXPECT_EQ(capture.matching(log::Level::Warn, "NOT present in the live reflection array").size(), 1u);
    EXPECT_EQ(capture.matching(log::Level::Warn, "using live-derived offsets [32, 36, 40, 44, 48, 52]").size(), 1u);
    // Answered from the cache: no read of the game, no line.
    const std::uint64_t reads = memory_->reads();
    // Drops the two warnings of the first call, so the check below sees only what the second call
    // logs.
    capture.clear();
    EXPECT_EQ(salts_response_read(*memory_, image(), remembered), (SaltsOffsets{32, 36, 40, 44, 48, 52}));
    EXPECT_EQ(memory_->reads(), reads);
    EXPECT_TRUE(postmatch_events(capture).empty());
  }
  {
    // Two runs, starting at 32 and at 100, both qualify. Neither is preferred, so the result falls
    // back to the static offsets.
    set_entries(entries_with_runs({{kRunAt, 32}, {kRunAt + 40, 100}}));
    SaltsOffsetsMemory remembered;
    testing::LogCapture capture;
    EXPECT_EQ(salts_response_read(*memory_, image(), remembered), kStatic);
    EXPECT_EQ(capture.matching(log::Level::Warn, "salts self-heal: 2 candidate runs — ambiguous").size(), 1u);
  }
  {
    // The file's name no longer stands in the image: no table, silently.
    set_entries(entries_with_runs({{kRunAt, 32}}));
    ASSERT_TRUE(game_->write_value<std::uint8_t>("salts.file_name", 'X'));
    SaltsOffsetsMemory remembered;
    testing::LogCapture capture;
    EXPECT_EQ(salts_response_read(*memory_, image(), remembered), kStatic);
    EXPECT_TRUE(postmatch_events(capture).empty());
    // Restores the first letter, since later reads of this game need the file name to find the
    // table.
    ASSERT_TRUE(game_->write_value<std::uint8_t>("salts.file_name", kClientFile[0]));
  }
}

// The full scan returns the match's objects together with the salts record and the node it came
// from; the resolve variant must give the same record alone.
TEST_F(FakeGameSalts, TheMatchsObjectsAndItsFirstUsableSalts) {
  set_entries(entries_with_runs({{kRunAt, 24}}));
  const MatchSaltsFound found = region_scan_salts_validated(*scans_, pid(), scene_->client_base, kMatch);
  EXPECT_EQ(found.match_infos, std::vector<std::uint64_t>{scene_->match_info});
  ASSERT_TRUE(found.salts.has_value());
  // Neither the failed response nor the one with a foreign vtable.
  EXPECT_EQ(found.salts->record, (SaltsRecord{.cluster = 333, .metadata_salt = 222, .replay_salt = 111, .result = 1,
                                              .valid_through = 9, .processing_through = 10}));
  // Nodes are 32 bytes apart, so this is the one at index 2, 64 bytes into the array.
  EXPECT_EQ(found.salts->node, scene_->cache.nodes + 2 * 32);
  EXPECT_EQ(region_scan_salts_resolve(*scans_, pid(), scene_->client_base, kMatch), found.salts->record);

  // Match id 0 finds neither objects nor salts.
  const MatchSaltsFound none = region_scan_salts_validated(*scans_, pid(), scene_->client_base, 0);
  EXPECT_TRUE(none.match_infos.empty());
  EXPECT_FALSE(none.salts.has_value());
}

// Works from a node's address back to the cache that owns it. An address that belongs to no node,
// such as 0x10000, gives no anchor.
TEST_F(FakeGameSalts, TheCacheAnchorFromOneOfItsNodes) {
  set_entries(entries_with_runs({{kRunAt, 24}}));
  EXPECT_EQ(region_scan_salts(*scans_, pid(), scene_->client_base, scene_->cache.nodes + 2 * 32),
            scene_->cache.anchor);
  // Two matches with one metadata salt: no salts cache.
  EXPECT_FALSE(region_scan_salts(*scans_, pid(), scene_->client_base, scene_->shared.nodes + 32).has_value());
  EXPECT_FALSE(region_scan_salts(*scans_, pid(), scene_->client_base, 0x10000).has_value());
}

// offsets[] whose first entries end the image: the array cannot be read.
struct UnreadableScene {
  std::uint64_t client_base = 0;
};

fake_game::Layout build_unreadable_scene(UnreadableScene& scene) {
  fake_game::Layout layout;
  scene.client_base = layout.place("client.base");
  // The run starts at 24, the value that validates in the other suite, so the warning expected
  // below comes from the failed read and not from differing offsets.
  fake_game::offsets_table_place(layout, kClientFile, entries_with_runs({{kRunAt, 24}}), true);
  return layout;
}

// Needs a suite of its own because the table is placed differently from the one in the salts
// scene.
class FakeGameSaltsUnreadable : public FakeGameSuite<UnreadableScene, build_unreadable_scene> {};

// Differs from the missing file name, which stays silent: here the table is found but its array
// cannot be read, so the static offsets come with one warning.
TEST_F(FakeGameSaltsUnreadable, AnUnreadableOffsetsArrayKeepsTheStaticOffsetsWithAWarning) {
  SaltsOffsetsMemory remembered;
  testing::LogCapture capture;
  const ScanMemory scans;
  EXPECT_EQ(salts_response_read(*memory_, scans.client_image(scene_->client_base), remembered), kStatic);
  const auto events = postmatch_events(capture);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, log::Level::Warn);
  EXPECT_EQ(events[0].message, "salts self-heal: reflection offsets array unreadable; using static offsets");
}

}  // namespace
}  // namespace qm::reader
