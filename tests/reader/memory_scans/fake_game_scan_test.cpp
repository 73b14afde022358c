// Whole scans over the fake game: its memory map, the chosen regions, and
// searches that find objects laid out in it.
#include <gtest/gtest.h>

#include <algorithm>

#include "reader/fake_game_suite.h"
#include "fake_game/scan_objects.h"
#include "reader/memory_scans/match_info.h"
#include "reader/memory_scans/scan_engine.h"
#include "reader/memory_scans/scan_region.h"
#include "reader/memory_scans/scan_memory.h"
#include "reader/memory_scans/searches.h"

namespace qm::reader {
namespace {

// Looks the offsets up with an empty overlay, which leaves the compiled-in values, so the players
// are laid out where a scan with the same overlay reads them. The list must follow the member
// order of PlayerOffsets.
fake_game::PlayerOffsets player_offsets() {
  auto at = [](std::string_view field) {
    return *proto_field_offset(ReflectionOverlay{}, "CMsgMatchMetaDataContents.Players", field);
  };
  return {at("account_id"), at("hero_id"), at("team"), at("kills"), at("deaths"), at("assists"), at("net_worth")};
}

// Addresses recorded while the layout is built; the tests compare them with what the scans report.
struct ScanScene {
  std::uint64_t match_info = 0;
  std::uint64_t implausible = 0;    // 6 valid heroes of 9
  std::uint64_t in_overlap = 0;     // its match id in the 32 bytes two chunks share
  std::uint64_t twice[2] = {0, 0};  // one match id in two objects
  std::uint64_t account_object = 0;
  fake_game::AccountObjects accounts;
  // Two consecutive 8-byte slots, pointing at the at24 and at48 objects.
  std::uint64_t pointer_block = 0;
};

// Each scenario has its own match id, so a search for one cannot return another's object. They
// also ascend in the order the sorted scoreboard is checked.
constexpr std::uint64_t kMatchId = 41'000'123;
constexpr std::uint64_t kImplausibleId = 41'000'200;
constexpr std::uint64_t kOverlapId = 41'000'300;
constexpr std::uint64_t kTwiceId = 41'000'400;
constexpr std::uint32_t kAccount = 987654321;
constexpr std::uint32_t kOtherAccount = 876543219;
// A region of its own, two chunks long.
constexpr std::uint64_t kChunksRegion = 0x5'0000'0000;

// Places every object the scans should find or reject. The hero lists sit on both sides of the
// plausibility limit: 7 valid of 10 (70%) is accepted, 6 of 9 (about 67%) is not. Heroes 0, 301
// and 400 are the invalid ones.
fake_game::Layout build_scan_scene(ScanScene& scene) {
  fake_game::Layout layout;
  const auto offsets = player_offsets();
  const std::uint32_t ten[] = {1, 2, 3, 4, 5, 6, 7, 0, 400, 0};  // 7 of 10 valid
  const std::uint32_t nine[] = {1, 2, 3, 4, 5, 6, 0, 301, 0};   // 6 of 9
  const std::uint32_t four[] = {11, 12, 13, 14};
  scene.match_info = fake_game::match_info_place(
      layout, {.match_id = kMatchId, .duration_s = 2100, .winning_team = 2, .players = fake_game::match_players(ten)},
      offsets);
  scene.implausible =
      fake_game::match_info_place(layout, {.match_id = kImplausibleId, .players = fake_game::match_players(nine)}, offsets);
  layout.add_region({"scan.chunks", kChunksRegion, 2 * kScanChunkSize, fake_game::kProtRW});
  // Puts the 8-byte match id 24 bytes before the end of the first chunk, inside the last 32 bytes,
  // which the second chunk also covers. Subtracting the id's offset within the object turns that
  // address into the object's start.
  scene.in_overlap = kChunksRegion + kScanChunkSize - 24 - fake_game::kMatchInfoMatchIdAt;
  fake_game::match_info_place(layout, {.match_id = kOverlapId, .players = fake_game::match_players(four)}, offsets,
                              scene.in_overlap);
  // The reference stores each new address back into the scene, giving two separate objects with
  // one id.
  for (std::uint64_t& object : scene.twice) {
    object = fake_game::match_info_place(layout, {.match_id = kTwiceId, .players = fake_game::match_players(four)},
                                         offsets);
  }
  scene.account_object = layout.alloc(0x40);
  // The first word points into the client's read-only data, where a vtable would lie, and the
  // account id follows at offset 32. Without both, the object scan would not report it.
  layout.put<std::uint64_t>(scene.account_object, layout.place("client.rdata") + 0x100);
  layout.put<std::uint32_t>(scene.account_object + 32, kAccount);
  // Uses a different account from the object above, so the two account tests do not see each
  // other's objects.
  scene.accounts = fake_game::account_objects_place(layout, kOtherAccount);
  const std::uint64_t targets[] = {scene.accounts.at24, scene.accounts.at48};
  scene.pointer_block = fake_game::pointer_block_place(layout, targets);
  return layout;
}

// The tests below only read the game, so they can run in any order over one scene.
class FakeGameScan : public FakeGameSuite<ScanScene, build_scan_scene> {};

bool covered(const std::vector<ScanRegion>& regions, std::uint64_t address) {
  return std::any_of(regions.begin(), regions.end(), [&](const ScanRegion& r) { return r.contains(address); });
}

// Regions are accepted by protection and by what they map: read-only, executable and inaccessible
// memory is left out, and so is the client image, even its writable data. Shared file memory stays
// in.
TEST_F(FakeGameScan, RegionsAreWritableDataOutsideImages) {
  auto process = scan_process_open(static_cast<std::uint32_t>(game_->pid()));
  ASSERT_TRUE(process) << process.error();
  const auto& regions = process->regions;
  EXPECT_TRUE(covered(regions, layout_->place("heap.rw")));
  EXPECT_TRUE(covered(regions, layout_->place("shared.file")));
  EXPECT_TRUE(covered(regions, scene_->match_info));
  EXPECT_FALSE(covered(regions, layout_->place("heap.gap")));
  EXPECT_FALSE(covered(regions, layout_->place("heap.ro")));
  EXPECT_FALSE(covered(regions, layout_->place("heap.rwx")));
  EXPECT_FALSE(covered(regions, layout_->place("client.data")));
  EXPECT_FALSE(covered(regions, layout_->place("client.base")));
  // The 160 MiB mapping in two windows.
  const std::uint64_t sparse = layout_->place("heap.sparse");
  // Counts regions that start inside the mapping, so each window is counted once. Two windows for
  // 160 MiB mean that one window does not hold it all.
  const auto windows = std::count_if(regions.begin(), regions.end(), [&](const ScanRegion& r) {
    return r.base >= sparse && r.base < sparse + (160ull << 20);
  });
  EXPECT_EQ(windows, 2);
  EXPECT_TRUE(std::is_sorted(regions.begin(), regions.end(), [](auto& a, auto& b) { return a.base < b.base; }));
}

// Five match objects are placed but three hits expected: the implausible one is dropped and the
// two sharing an id become one.
TEST_F(FakeGameScan, ScoreboardFindsEachPlausibleMatchOnceAndStoresItsAnchor) {
  ScanMemory scans;
  auto hits = region_scan_scoreboard(scans, static_cast<std::uint32_t>(game_->pid()));
  ASSERT_TRUE(hits) << hits.error();
  // The test assumes no order of the hits, so it sorts them by match id before indexing.
  std::sort(hits->begin(), hits->end(), [](auto& a, auto& b) { return a.match_id < b.match_id; });
  ASSERT_EQ(hits->size(), 3u);
  EXPECT_EQ((*hits)[0], (ScoreboardHit{kMatchId, scene_->match_info}));
  EXPECT_EQ((*hits)[1], (ScoreboardHit{kOverlapId, scene_->in_overlap}));
  // Only the id is checked, because either of the two objects may be the one reported.
  EXPECT_EQ((*hits)[2].match_id, kTwiceId);
  const auto anchor = scans.anchors.get("matches");
  EXPECT_TRUE(covered(anchor, scene_->match_info));
  EXPECT_TRUE(covered(anchor, scene_->in_overlap));
}

// Unlike the scoreboard, this search returns every object of the given match, so the shared id
// gives two addresses. An object seen by both chunks must still appear once.
TEST_F(FakeGameScan, MatchObjectsOfOneMatchAndTheirPlayers) {
  auto process = scan_process_open(static_cast<std::uint32_t>(game_->pid()));
  ASSERT_TRUE(process) << process.error();
  const ReflectionOverlay compiled_only;
  auto objects = [&](std::uint64_t id) {
    return region_scan_objects(compiled_only, process->memory, process->regions, id);
  };
  EXPECT_EQ(objects(kMatchId), std::vector<std::uint64_t>{scene_->match_info});
  EXPECT_TRUE(objects(kImplausibleId).empty());
  EXPECT_EQ(objects(kOverlapId), std::vector<std::uint64_t>{scene_->in_overlap});  // found by both chunks
  auto twice = objects(kTwiceId);
  // The comparison takes twice[0] as the lower address, so it relies on the layout handing out
  // ascending addresses.
  std::sort(twice.begin(), twice.end());
  EXPECT_EQ(twice, (std::vector<std::uint64_t>{scene_->twice[0], scene_->twice[1]}));

  const nlohmann::ordered_json players = players_summary_read(compiled_only, *memory_, scene_->match_info);
  ASSERT_EQ(players.size(), 10u);
  // Comparing the dumped text also fixes the order of the keys, which ordered_json keeps as
  // inserted.
  EXPECT_EQ(players[1].dump(),
            R"({"account_id":1001,"hero_id":2,"team":1,"kills":1,"deaths":0,"assists":0,"net_worth":0})");
  // The summary reports the hero id as stored: 400 counts against plausibility but does not remove
  // the player.
  EXPECT_EQ(players[8]["hero_id"], 400);
}

TEST_F(FakeGameScan, AccountObjectsPerOffsetWithoutDecoysAndThePointersAtThem) {
  ScanMemory scans;
  const std::uint32_t pid = static_cast<std::uint32_t>(game_->pid());
  // The result lists follow this requested order, while the anchor key sorts the offsets and
  // writes them in hex: 24, 32, 48 become 18,20,30.
  const std::vector<std::uint64_t> offsets = {48, 24, 32};
  auto lists = object_scan_by_vtable(scans, pid, layout_->place("client.base"), kOtherAccount, offsets);
  ASSERT_TRUE(lists) << lists.error();
  ASSERT_EQ(lists->size(), 3u);
  auto has = [](const std::vector<std::uint64_t>& list, std::uint64_t address) {
    return std::find(list.begin(), list.end(), address) != list.end();
  };
  const fake_game::AccountObjects& a = scene_->accounts;
  EXPECT_TRUE(has((*lists)[0], a.at48));
  EXPECT_TRUE(has((*lists)[1], a.at24));
  EXPECT_TRUE(has((*lists)[2], a.at32));
  // A decoy must be missing from every list, not only from the one for its own offset.
  for (const auto& list : *lists) {
    EXPECT_FALSE(has(list, a.steam_id));
    EXPECT_FALSE(has(list, a.no_vtable));
  }
  EXPECT_TRUE(covered(scans.anchors.get("so:18,20,30"), a.at24));

  auto process = scan_process_open(pid);
  ASSERT_TRUE(process) << process.error();
  // Returns the addresses of the slots that hold the pointers, not the targets, hence the block's
  // start and the slot 8 bytes on.
  const std::vector<std::uint64_t> refs =
      region_scan_pointer_refs(process->memory, process->regions, {a.at24, a.at48});
  EXPECT_TRUE(has(refs, scene_->pointer_block));
  EXPECT_TRUE(has(refs, scene_->pointer_block + 8));
}

// An anchor only narrows the first pass. When that pass finds nothing, the whole memory is scanned
// and the regions of the new hits replace the stale anchor.
TEST_F(FakeGameScan, ObjectScanAnchoredMissFallsBackAndReplacesTheAnchor) {
  ScanMemory scans;
  const std::vector<std::uint64_t> offsets = {32};
  const std::uint32_t pid = static_cast<std::uint32_t>(game_->pid());
  // A stale anchor where nothing lies.
  scans.anchors.put("so:20", {{layout_->place("heap.rw"), 4096}});
  auto lists = object_scan_by_vtable(scans, pid, layout_->place("client.base"), kAccount, offsets);
  ASSERT_TRUE(lists) << lists.error();
  ASSERT_EQ(lists->size(), 1u);
  EXPECT_NE(std::find((*lists)[0].begin(), (*lists)[0].end(), scene_->account_object), (*lists)[0].end());
  const auto anchor = scans.anchors.get("so:20");
  EXPECT_TRUE(covered(anchor, scene_->account_object));
  // The anchored pass alone answers now.
  auto again = object_scan_by_vtable(scans, pid, layout_->place("client.base"), kAccount, offsets);
  ASSERT_TRUE(again && again->size() == 1u);
  auto sorted = [](std::vector<std::uint64_t> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  // Sorted on both sides, so the narrowed pass has to return the same set but not the same order.
  EXPECT_EQ(sorted((*again)[0]), sorted((*lists)[0]));
}

}  // namespace
}  // namespace qm::reader
