// The backfill pass over the fake game, with the real scans: the match's
// resident MatchInfo object and salts response found the first time, the
// salts cache anchored, and a held gate that keeps the game unopened.
#include <gtest/gtest.h>

#include "fixtures/log_capture.h"
#include "reader/fake_game_suite.h"
#include "reader/metadata/metadata_test_support.h"
#include "reader/postmatch/backfill_pass.h"
#include "reader/memory_scans/salts_scene.h"

namespace qm::reader {
namespace {

class FakeGamePass : public FakeGameSuite<SaltsScene, build_salts_scene> {
 protected:
  Json pass(const BackfillOps& ops) {
    return postmatch_backfill_pass(static_cast<std::uint32_t>(game_->pid()), scene_->client_base, kMatch, ops);
  }

  test::CacheFolder folder_;
  ManualClock clock_;
  ScanGate gate_{clock_};
  std::shared_ptr<ScanMemory> scans_ = std::make_shared<ScanMemory>();
};

TEST_F(FakeGamePass, TheSaltsAreFoundTheFirstTimeAndTheCacheAnchored) {
  BackfillOps ops = backfill_ops_real(scans_);
  ops.gate = &gate_;
  qm::testing::LogCapture log;
  const Json result = pass(ops);
  EXPECT_EQ(json_dump(result),
            R"({"scanned":true,"salts_changed":true,"paths_changed":false,"salts_done":true,"paths_present":false,)"
            R"("cluster":333,"replay_salt":111,"metadata_salt":222,"valid_through":9,"processing_through":10})");
  EXPECT_EQ(scans_->salts_cache_anchor.load(), scene_->cache.anchor);
  EXPECT_EQ(log.matching(log::Level::Info, fmt::format("salts cache anchored @ {:#x} in ", scene_->cache.anchor)).size(),
            1u);

  // Known salts: the objects come from a full scan, whose region is remembered.
  const Json again = pass(ops);
  EXPECT_EQ(again["salts_changed"], false);
  EXPECT_EQ(again["salts_done"], true);
  const std::vector<ScanRegion> remembered = scans_->anchors.get(kMatchesAnchorKind);
  ASSERT_EQ(remembered.size(), 1u);
  EXPECT_TRUE(remembered[0].contains(scene_->match_info));
}

TEST_F(FakeGamePass, AHeldGateLeavesTheGameUnopened) {
  BackfillOps ops = backfill_ops_real(scans_);
  ops.gate = &gate_;
  int opens = 0;
  ops.open = [&](std::uint32_t) -> std::unique_ptr<MemoryRead> {
    ++opens;
    return nullptr;
  };
  auto held = gate_.try_enter("history");
  EXPECT_EQ(json_dump(pass(ops)), R"({"scanned":false})");
  EXPECT_EQ(opens, 0);
}

}  // namespace
}  // namespace qm::reader
