/*
 * Runs the postmatch backfill pass over scripted scans in place of a real game, and checks its
 * JSON answer, the files left in the cache folder, the log lines and how often the scans were
 * asked. ScriptedGame keeps the answers and the counters, and hands itself to the pass as
 * BackfillOps whose callbacks point back at it. The fixture keeps the gate, the scan memory and
 * the cache folder alive for the whole test, so a second pass() sees what the first one left
 * behind.
 */
#include "reader/postmatch/backfill_pass.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/log_capture.h"
#include "reader/fake_memory.h"
#include "reader/metadata/cache_files.h"
#include "reader/metadata/enrich_record.h"
#include "reader/metadata/metadata_test_support.h"

namespace qm::reader::test {
namespace {

constexpr std::uint64_t kMatch = 61'000'001;
constexpr std::uint64_t kBase = 0x180000000;
// Lies inside 0x5000'0000 to 0x5000'ffff, the region several tests below hand out, so it is known
// which region a hit belongs to.
constexpr std::uint64_t kObject = 0x5000'1000;
constexpr std::uint64_t kNode = 0x6000'0020;

// Both forms carry the match info and one player; only match_paths differs, which is what decides
// whether the pass reports paths as present. The bytes are not compressed; cache_metadata gzips
// them for the file.
Bytes metadata_bytes(bool with_paths) {
  CMsgMatchMetaDataContents contents;
  auto& info = contents.match_info.emplace();
  info.match_id = kMatch;
  info.duration_s = 1800;
  auto& player = info.players.emplace_back();
  player.account_id = 77;
  player.hero_id = 3;
  if (with_paths) {
    auto& paths = info.match_paths.emplace();
    paths.paths.emplace_back().x_pos = {1, 2, 3};
  }
  return match_metadata_encode_contents(contents);
}

// The game as the pass's scans see it, with what each was asked.
struct ScriptedGame {
  bool openable = true;
  MatchSaltsFound salts;
  std::optional<std::uint64_t> anchor_found;
  std::vector<std::uint64_t> remembered_hits;
  // By default the full scan succeeds and finds nothing, which is not the same as a scan that
  // failed.
  Result<ObjectsScan> everywhere = ObjectsScan{};
  Bytes serialized = metadata_bytes(true);

  int opens = 0, salts_scans = 0, anchor_scans = 0, serializes = 0, full_scans = 0;
  // One entry for each objects_in call, copied out of the span because the span does not own its
  // regions.
  std::vector<std::vector<ScanRegion>> asked_regions;

  // The callbacks capture this, so the ScriptedGame must outlive the ops. They read its fields
  // when called, so a test can change an answer between two passes.
  BackfillOps ops(ScanGate& gate, std::shared_ptr<ScanMemory> scans) {
    BackfillOps o;
    o.gate = &gate;
    o.scan_memory = std::move(scans);
    o.open = [this](std::uint32_t) -> std::unique_ptr<MemoryRead> {
      ++opens;
      if (!openable) return nullptr;
      // Nothing is mapped in this memory: the scans are scripted, and serialize ignores the memory
      // and the object it is given.
      return std::make_unique<qm::test::FakeMemory>();
    };
    o.salts_scan = [this](std::uint32_t, std::uint64_t, std::uint64_t) {
      ++salts_scans;
      return salts;
    };
    o.anchor_scan = [this](std::uint32_t, std::uint64_t, std::uint64_t) {
      ++anchor_scans;
      return anchor_found;
    };
    o.objects_in = [this](std::uint32_t, std::span<const ScanRegion> regions, std::uint64_t) {
      asked_regions.emplace_back(regions.begin(), regions.end());
      return remembered_hits;
    };
    o.objects_everywhere = [this](std::uint32_t, std::uint64_t) {
      ++full_scans;
      return everywhere;
    };
    o.serialize = [this](MemoryRead&, std::uint64_t, std::uint64_t) {
      ++serializes;
      return serialized;
    };
    return o;
  }
};

class BackfillPassTest : public ::testing::Test {
 protected:
  // The ops are built anew for each pass while gate, scan memory and counters carry over. None of
  // the scripted callbacks looks at the pid.
  Json pass() { return postmatch_backfill_pass(4242, kBase, kMatch, game_.ops(gate_, scans_)); }
  // Makes the salts known before the pass, so the objects must come from the remembered regions or
  // the full scan. A failed ASSERT here leaves only this helper, not the calling test.
  void salts_in_record() {
    const SaltsRecord known{.cluster = 5, .metadata_salt = 6, .replay_salt = 7, .result = 1, .valid_through = 8,
                            .processing_through = 9};
    ASSERT_TRUE(salts_enrich_write(kMatch, salts_json(known, kMatch)));
  }
  void cache_metadata(bool with_paths) {
    ASSERT_TRUE(metadata_cache_write(metadata_pb_file(kMatch), gzip_compress(metadata_bytes(with_paths)).value()));
  }

  CacheFolder folder_;
  ManualClock clock_;
  // Built from clock_, which therefore has to be declared above it.
  ScanGate gate_{clock_};
  std::shared_ptr<ScanMemory> scans_ = std::make_shared<ScanMemory>();
  ScriptedGame game_;
  qm::testing::LogCapture log_;
};

TEST_F(BackfillPassTest, ABusyGateOrAClosedGameIsNotScanned) {
  {
    // Held only to the end of this block. Were it still held below, the second pass would stop at
    // the gate and never try to open the game.
    auto held = gate_.try_enter("history");
    EXPECT_EQ(json_dump(pass()), R"({"scanned":false})");
    EXPECT_EQ(game_.opens, 0);
  }
  game_.openable = false;
  EXPECT_EQ(json_dump(pass()), R"({"scanned":false})");
  // One open shows that this pass got through the gate and stopped at the closed game; the two
  // answers alone look the same.
  EXPECT_EQ(game_.opens, 1);
  EXPECT_TRUE(gate_.try_enter("next").has_value()) << "the gate was left";
  EXPECT_TRUE(log_.messages().empty());
}

TEST_F(BackfillPassTest, SaltsFoundTheFirstTimeAndTheCacheAnchored) {
  game_.salts.salts = SaltsHit{{.cluster = 33, .metadata_salt = 22, .replay_salt = 11, .result = 1,
                                .valid_through = 100, .processing_through = 200},
                               kNode};
  // The salts scan brings an object along, so the paths can be serialized without objects_in or a
  // full scan.
  game_.salts.match_infos = {kObject};
  game_.anchor_found = 0x7000'0000;
  EXPECT_EQ(json_dump(pass()),
            R"({"scanned":true,"salts_changed":true,"paths_changed":true,"salts_done":true,"paths_present":true,)"
            R"("cluster":33,"replay_salt":11,"metadata_salt":22,"valid_through":100,"processing_through":200})");
  EXPECT_EQ(scans_->salts_cache_anchor.load(), 0x7000'0000u);
  ASSERT_EQ(log_.events().size(), 1u);
  // Only the start and end of the line are compared, because the digits after "0." are elapsed
  // time and may vary.
  EXPECT_TRUE(log_.events()[0].message.starts_with("salts cache anchored @ 0x70000000 in 0."));
  EXPECT_TRUE(log_.events()[0].message.ends_with("s (node 0x60000020)"));
  EXPECT_EQ(log_.events()[0].target, "quillmarsh_rarivuzaz_lib::reader");
  EXPECT_EQ(game_.full_scans, 0) << "the salts scan's objects serve the paths";

  // Salts known now: no salts scan, no anchor scan, the values copied.
  const int scans = game_.salts_scans;
  // The scripted salts are still there to be found, so only the record written by the first pass
  // keeps the count from rising.
  Json again = pass();
  EXPECT_EQ(game_.salts_scans, scans);
  EXPECT_EQ(again["salts_changed"], false);
  EXPECT_EQ(again["salts_done"], true);
  EXPECT_EQ(again["cluster"], 33);
  EXPECT_EQ(again["paths_changed"], false) << "the paths are cached now";
  EXPECT_EQ(again["paths_present"], true);
}

TEST_F(BackfillPassTest, TheAnchorLines) {
  // anchor_found stays empty here, so the anchor scan runs and comes back with nothing.
  game_.salts.salts = SaltsHit{{.cluster = 33, .metadata_salt = 22, .replay_salt = 11, .result = 1}, kNode};
  pass();  // a miss
  ASSERT_EQ(log_.events().size(), 1u);
  EXPECT_TRUE(log_.events()[0].message.starts_with("salts cache anchor MISS in 0."));
  EXPECT_TRUE(log_.events()[0].message.ends_with("s (node 0x60000020)"));
  EXPECT_EQ(scans_->salts_cache_anchor.load(), 0u);

  // Already anchored: neither scan nor line.
  std::filesystem::remove(folder_.dir() / enrich_record_file(kMatch));
  // With the record removed the salts count as unknown again, which would lead to another anchor
  // scan. The nonzero anchor is what prevents it, so anchor_scans stays at the 1 from the first
  // pass.
  scans_->salts_cache_anchor = 0x1234;
  log_.clear();
  pass();
  EXPECT_EQ(game_.anchor_scans, 1);
  EXPECT_TRUE(log_.messages().empty());
}

TEST_F(BackfillPassTest, CachedPathsAreNotWrittenAgain) {
  salts_in_record();
  cache_metadata(true);
  // An object is on offer in a remembered region, so serializes staying 0 is due to the cached
  // paths and not to a lack of hits.
  game_.remembered_hits = {kObject};
  scans_->anchors.put(kMatchesAnchorKind, {{0x5000'0000, 0x10000}});
  Json result = pass();
  EXPECT_EQ(result["paths_present"], true);
  EXPECT_EQ(result["paths_changed"], false);
  EXPECT_EQ(game_.serializes, 0);
}

TEST_F(BackfillPassTest, StaleRememberedRegionsFallBackToTheFullScanAndAreReplaced) {
  salts_in_record();
  const ScanRegion stale{0x1000'0000, 0x1000};
  scans_->anchors.put(kMatchesAnchorKind, {stale});
  const std::vector<ScanRegion> all = {{0x4000'0000, 0x10000}, {0x5000'0000, 0x10000}, {0x6000'0000, 0x10000}};
  // Both hits, 0x5000'1000 and 0x5000'1040, fall in all[1]. So that region alone is remembered,
  // once despite two hits, and the stale one is dropped.
  game_.everywhere = ObjectsScan{all, {kObject, kObject + 0x40}};
  Json result = pass();
  // The stale region was asked exactly once and had no hits, which is what sends the pass on to
  // the full scan.
  EXPECT_EQ(game_.asked_regions, (std::vector<std::vector<ScanRegion>>{{stale}}));
  EXPECT_EQ(game_.full_scans, 1);
  EXPECT_EQ(scans_->anchors.get(kMatchesAnchorKind), (std::vector<ScanRegion>{all[1]}));
  EXPECT_EQ(result["paths_changed"], true);
  EXPECT_TRUE(folder_.file(metadata_pb_file(kMatch)).has_value());

  // The remembered region now answers without a full scan.
  std::filesystem::remove(folder_.dir() / metadata_pb_file(kMatch));
  // The file is gone, so the paths have to be written again, and this time the remembered region
  // supplies the object. full_scans therefore stays at 1.
  game_.remembered_hits = {kObject};
  pass();
  EXPECT_EQ(game_.full_scans, 1);
}

TEST_F(BackfillPassTest, MetadataThatFailsOrHasNoPathsIsNotWritten) {
  salts_in_record();
  game_.everywhere = ObjectsScan{{{0x5000'0000, 0x10000}}, {kObject}};
  // The first bytes do not decode as metadata; the second decode but have no match_paths. Neither
  // may leave a file, or a later pass would find it in the cache.
  for (const Bytes& bytes : {Bytes{0xff, 0x01}, metadata_bytes(false)}) {
    game_.serialized = bytes;
    Json result = pass();
    EXPECT_EQ(result["paths_changed"], false);
    EXPECT_EQ(result["paths_present"], false);
    EXPECT_FALSE(folder_.file(metadata_pb_file(kMatch)).has_value());
  }
}

TEST_F(BackfillPassTest, AWriteThatFailsIsNoPath) {
  salts_in_record();
  game_.everywhere = ObjectsScan{{{0x5000'0000, 0x10000}}, {kObject}};
  // A folder where the file should go: the rename onto it fails, also for root.
  std::filesystem::create_directories(folder_.dir() / metadata_pb_file(kMatch) / "taken");
  Json result = pass();
  // The pass did get as far as serializing, so the missing paths come from the failed write and
  // not from a missing object.
  EXPECT_EQ(game_.serializes, 1);
  EXPECT_EQ(result["paths_changed"], false);
  EXPECT_EQ(result["paths_present"], false);
}

}  // namespace
}  // namespace qm::reader::test
