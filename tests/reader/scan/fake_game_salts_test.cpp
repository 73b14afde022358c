// The salts reader over the fake game: the salts offsets checked against
// the game's offsets[] (validated, healed, kept), the scan for one match's
// objects and salts, and the scan for the salts cache itself.
#include <gtest/gtest.h>

#include "fake_game/scan_objects.h"
#include "log_capture.h"
#include "reader/fake_game_suite.h"
#include "reader/scan/match_info.h"
#include "reader/scan/salts.h"
#include "reader/scan/salts_scans.h"

namespace qm::reader {
namespace {

using fake_game::SaltsNodeValues;

// Lays out a game image holding an offsets[] table, one match object and two salts caches, then
// runs the salts reader over it. The tests rewrite offsets[] inside the running game and compare
// what the reader answers, and what it logs, with the addresses and values kept in the scene. The
// reader remembers its offsets per client base outside the fixture, so that memory has to be
// emptied after each rewrite and at the end of a test. A second, smaller scene covers an array
// that cannot be read to its end.
constexpr std::string_view kClientFile = "citadel_gcmessages_client.proto";
// The scene also holds a node for kMatch + 1, so a scan that ignored the match id could pick the
// wrong salts.
constexpr std::uint64_t kMatch = 41'500'001;
constexpr std::size_t kRunAt = 10;  // where the salts fields' run stands in offsets[]
// Six offsets four bytes apart, which is what a run starting at 24 gives. Entries built with
// {kRunAt, 24} therefore agree with this table, and a run starting at 32 is the same layout moved
// by 8.
constexpr SaltsOffsets kStatic = {24, 28, 32, 36, 40, 44};

// The offsets are looked up by field name, so the placed players follow the reader's own table.
// The results fill PlayerOffsets by position and must stay in the order of its members.
fake_game::PlayerOffsets player_offsets() {
  auto at = [](std::string_view field) { return *proto_field_offset("CMsgMatchMetaDataContents.Players", field); };
  return {at("account_id"), at("hero_id"), at("team"), at("kills"), at("deaths"), at("assists"), at("net_worth")};
}

// Each pair is an index into offsets[] and the value a run starts with: {kRunAt, 32} is read back
// as 32, 36, 40, 44, 48, 52.
std::vector<std::uint32_t> entries_with_runs(std::initializer_list<std::pair<std::size_t, std::uint32_t>> runs) {
  return fake_game::offsets_entries(std::vector(runs));
}

// The addresses are known only once the layout is built; the tests use them as expected results.
struct SaltsScene {
  std::uint64_t client_base = 0;
  std::uint64_t match_info = 0;
  fake_game::PlacedSaltsCache cache;   // nodes of kMatch (and one other match)
  fake_game::PlacedSaltsCache shared;  // two matches with one metadata salt
};

fake_game::Layout build_salts_scene(SaltsScene& scene) {
  fake_game::Layout layout;
  scene.client_base = layout.place("client.base");
  auto table = fake_game::offsets_table_place(layout, kClientFile, entries_with_runs({{kRunAt, 24}}));
  // The two names let a test overwrite the array and the file name in the live game without
  // knowing their addresses.
  layout.name("salts.offsets", table.offsets);
  layout.name("salts.file_name", table.name);
  const std::uint32_t heroes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  scene.match_info = fake_game::match_info_place(layout, {.match_id = kMatch, .players = fake_game::match_players(heroes)},
                                                 player_offsets());
  // A failed response, one whose vtable lies outside the image, then the
  // usable one.
  const SaltsNodeValues nodes[] = {
      {kMatch, {.result = 2, .replay_salt = 5, .metadata_salt = 6, .cluster = 7}},
      {kMatch, {.result = 1, .replay_salt = 50, .metadata_salt = 60, .cluster = 70}, false},
      {kMatch, {.result = 1, .replay_salt = 111, .metadata_salt = 222, .valid_through = 9, .cluster = 333,
                .processing_through = 10}},
      {kMatch + 1, {.result = 1, .replay_salt = 1, .metadata_salt = 2, .cluster = 3}},
  };
  // The order of the nodes matters: the usable one is at index 2, and the tests compute its
  // address from that.
  scene.cache = fake_game::salts_cache_place(layout, nodes);
  const SaltsNodeValues shared[] = {
      {42'000'001, {.result = 1, .replay_salt = 1, .metadata_salt = 77, .cluster = 3}},
      {42'000'002, {.result = 1, .replay_salt = 2, .metadata_salt = 77, .cluster = 3}},
  };
  scene.shared = fake_game::salts_cache_place(layout, shared);
  return layout;
}

class FakeGameSalts : public FakeGameSuite<SaltsScene, build_salts_scene> {
 protected:
  std::uint32_t pid() const { return static_cast<std::uint32_t>(game_->pid()); }
  // Overwrites the array in the running game and then empties the offsets cache; without the
  // second step the reader would go on answering from the old entries. A failed ASSERT leaves only
  // this helper, not the test that called it.
  void set_entries(const std::vector<std::uint32_t>& entries) {
    std::vector<std::uint8_t> bytes(entries.size() * 4);
    std::memcpy(bytes.data(), entries.data(), bytes.size());
    ASSERT_TRUE(game_->write("salts.offsets", bytes));
    salts_offsets_cache_clear();
  }
  // The cache outlives the fixture, so an answer healed in one test would otherwise reach the
  // next.
  void TearDown() override { salts_offsets_cache_clear(); }
};

// Keeps only the events of the reader's postmatch target, so the exact counts in the tests do not
// depend on what other modules log.
std::vector<testing::LoggedEvent> postmatch_events(const testing::LogCapture& capture) {
  std::vector<testing::LoggedEvent> out;
  for (auto& e : capture.events()) {
    if (e.target.ends_with("::reader::postmatch")) out.push_back(e);
  }
  return out;
}

// Each block sets the entries before it starts its capture, so only the lines of the read under
// test are counted.
TEST_F(FakeGameSalts, OffsetsAreValidatedHealedOrKeptAndCachedPerClientBase) {
  const std::uint64_t base = scene_->client_base;
  {
    // The run equals the static table, so the static offsets are confirmed with a single Debug
    // line.
    set_entries(entries_with_runs({{kRunAt, 24}}));
    testing::LogCapture capture;
    EXPECT_EQ(salts_response_read(*memory_, base), kStatic);
    const auto events = postmatch_events(capture);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, log::Level::Debug);
    EXPECT_EQ(events[0].message, "salts offsets validated against live reflection (static table current)");
  }
  {
    // The static run is missing and exactly one other run fits, so its offsets are taken, with one
    // warning for the mismatch and one for the new values.
    set_entries(entries_with_runs({{kRunAt, 32}}));
    testing::LogCapture capture;
    EXPECT_EQ(salts_response_read(*memory_, base), (SaltsOffsets{32, 36, 40, 44, 48, 52}));
    EXPECT_EQ(capture.matching(log::Level::Warn, "NOT present in the live reflection array").size(), 1u);
    EXPECT_EQ(capture.matching(log::Level::Warn, "using live-derived offsets [32, 36, 40, 44, 48, 52]").size(), 1u);
    // Answered from the cache: no read of the game, no line.
    const std::uint64_t reads = memory_->reads();
    capture.clear();
    EXPECT_EQ(salts_response_read(*memory_, base), (SaltsOffsets{32, 36, 40, 44, 48, 52}));
    EXPECT_EQ(memory_->reads(), reads);
    EXPECT_TRUE(postmatch_events(capture).empty());
  }
  {
    // Two runs fit, one from 32 and one from 100. Nothing tells which holds the salts fields, so
    // the static offsets stay.
    set_entries(entries_with_runs({{kRunAt, 32}, {kRunAt + 40, 100}}));
    testing::LogCapture capture;
    EXPECT_EQ(salts_response_read(*memory_, base), kStatic);
    EXPECT_EQ(capture.matching(log::Level::Warn, "salts self-heal: 2 candidate runs — ambiguous").size(), 1u);
  }
  {
    // The file's name no longer stands in the image: no table, silently.
    set_entries(entries_with_runs({{kRunAt, 32}}));
    ASSERT_TRUE(game_->write_value<std::uint8_t>("salts.file_name", 'X'));
    testing::LogCapture capture;
    EXPECT_EQ(salts_response_read(*memory_, base), kStatic);
    EXPECT_TRUE(postmatch_events(capture).empty());
    // Puts the first letter back, so that later lookups find the table by its name again.
    ASSERT_TRUE(game_->write_value<std::uint8_t>("salts.file_name", kClientFile[0]));
  }
}

TEST_F(FakeGameSalts, TheMatchsObjectsAndItsFirstUsableSalts) {
  // Sets a known run and empties the cache, so the result does not hang on entries another test
  // left behind.
  set_entries(entries_with_runs({{kRunAt, 24}}));
  const MatchSaltsFound found = region_scan_salts_validated(pid(), scene_->client_base, kMatch);
  EXPECT_EQ(found.match_infos, std::vector<std::uint64_t>{scene_->match_info});
  ASSERT_TRUE(found.salts.has_value());
  // Neither the failed response nor the one with a foreign vtable.
  EXPECT_EQ(found.salts->record, (SaltsRecord{.cluster = 333, .metadata_salt = 222, .replay_salt = 111, .result = 1,
                                              .valid_through = 9, .processing_through = 10}));
  // Nodes are 32 bytes apart, so index 2 lies 64 bytes after the first.
  EXPECT_EQ(found.salts->node, scene_->cache.nodes + 2 * 32);
  EXPECT_EQ(region_scan_salts_resolve(pid(), scene_->client_base, kMatch), found.salts->record);

  // Match id 0 finds neither objects nor salts.
  const MatchSaltsFound none = region_scan_salts_validated(pid(), scene_->client_base, 0);
  EXPECT_TRUE(none.match_infos.empty());
  EXPECT_FALSE(none.salts.has_value());
}

TEST_F(FakeGameSalts, TheCacheAnchorFromOneOfItsNodes) {
  set_entries(entries_with_runs({{kRunAt, 24}}));
  // The scan starts from a node in the middle of the cache and has to come back with the anchor of
  // the whole.
  EXPECT_EQ(region_scan_salts(pid(), scene_->client_base, scene_->cache.nodes + 2 * 32), scene_->cache.anchor);
  // Two matches with one metadata salt: no salts cache.
  EXPECT_FALSE(region_scan_salts(pid(), scene_->client_base, scene_->shared.nodes + 32).has_value());
  // An address that is no node of either cache gives no anchor.
  EXPECT_FALSE(region_scan_salts(pid(), scene_->client_base, 0x10000).has_value());
}

// offsets[] whose first entries end the image: the array cannot be read.
struct UnreadableScene {
  std::uint64_t client_base = 0;
};

fake_game::Layout build_unreadable_scene(UnreadableScene& scene) {
  fake_game::Layout layout;
  scene.client_base = layout.place("client.base");
  // The last argument selects the placement at the end of the image, where reading on past the
  // first entries fails.
  fake_game::offsets_table_place(layout, kClientFile, entries_with_runs({{kRunAt, 24}}), true);
  return layout;
}

class FakeGameSaltsUnreadable : public FakeGameSuite<UnreadableScene, build_unreadable_scene> {};

TEST_F(FakeGameSaltsUnreadable, AnUnreadableOffsetsArrayKeepsTheStaticOffsetsWithAWarning) {
  // An offsets answer remembered for the same client base would keep the array from being read at
  // all.
  salts_offsets_cache_clear();
  testing::LogCapture capture;
  EXPECT_EQ(salts_response_read(*memory_, scene_->client_base), kStatic);
  const auto events = postmatch_events(capture);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, log::Level::Warn);
  EXPECT_EQ(events[0].message, "salts self-heal: reflection offsets array unreadable; using static offsets");
  // This fixture has no TearDown of its own, so the fallback answer is dropped here.
  salts_offsets_cache_clear();
}

}  // namespace
}  // namespace qm::reader
