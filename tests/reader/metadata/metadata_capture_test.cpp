// The capture over the fake game: MatchInfo objects laid out at the game's
// own offsets and read through a real process handle and the live
// reflection; the region scans are stood in for by what the layout knows.
#include <gtest/gtest.h>

#include "fake_game/descriptor_table.h"
#include "fake_game/fake_game.h"
#include "fake_game/proto_object.h"
#include "log_capture.h"
#include "match_metadata_canonical.pb.h"
#include "metadata_test_support.h"
#include "reader/fieldtables/proto_fields.h"
#include "reader/scan_jobs/compiled_shapes.h"
#include "reader/metadata/cache_index.h"
#include "reader/metadata/metadata_capture.h"
#include "reader/reader_test_support.h"
#include "reader/scan_memory_support.h"

namespace qm::reader::test {
namespace {

namespace pb = google::protobuf;
using fake_game::FakeGame;
using fake_game::Layout;
using OracleInfo = qm_oracle::CMsgMatchMetaDataContents::MatchInfo;

constexpr std::uint64_t kMatch = 48151623;
constexpr std::uint64_t kEmptyMatch = 48151624;
constexpr std::uint64_t kClientBase = fake_game::kClientImage.base;
const std::string kBusy = "a scan is already running — try again in a moment";

// Sets no paths, which is why captured matches are indexed with paths_present false. The duration
// tells objects of the same match apart.
OracleInfo match_info(std::uint64_t match_id, std::uint32_t duration, unsigned players) {
  OracleInfo info;
  info.set_match_id(match_id);
  info.set_duration_s(duration);
  info.set_winning_team(-1);
  info.set_game_mode(4);
  for (unsigned slot = 0; slot < players; ++slot) {
    auto* player = info.add_players();
    player->set_account_id(2000 + slot);
    player->set_hero_id(10 + slot);
    player->set_team(static_cast<int>(slot % 2));
  }
  return info;
}

// The game process is started once and shared by the tests, which read from it; the cache folder,
// the gate and the scan memory are new for each test.
class MetadataCaptureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Layout layout;
    fake_game::ProtoFileImage image =
        fake_game::proto_file_image(descriptor_table_match_5fmetadata_5fcanonical_2eproto);
    // The offsets are settled first, because the descriptor table and the object writer both work
    // from this image; the layout in turn must be complete before the game starts with it.
    at_compiled_offsets(image.message("CMsgMatchMetaDataContents.MatchInfo"), *OracleInfo::descriptor());
    at_compiled_offsets(image.message("CMsgMatchMetaDataContents.Players"),
                        *qm_oracle::CMsgMatchMetaDataContents::Players::descriptor());
    fake_game::descriptor_table_place(layout, image, "citadel_gcmessages_common.proto");
    fake_game::ProtoObjectWriter writer(layout);
    writer.add(image);
    // Two objects share kMatch and differ in duration and players, so a result shows which was
    // read. The third has no players, which validation refuses.
    objects_ = new Objects{writer.place(match_info(kMatch, 111, 2)), writer.place(match_info(kMatch, 222, 3)),
                           writer.place(match_info(kEmptyMatch, 333, 0))};
    auto started = FakeGame::start(layout);
    ASSERT_TRUE(started) << started.error();
    // Reached only if the start worked; otherwise game_ stays null, which SetUp checks.
    game_ = new FakeGame(std::move(*started));
  }
  static void TearDownTestSuite() {
    delete game_;
    delete objects_;
    game_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(game_, nullptr);
    QM_OPEN_OR_SKIP(opened, game_->pid());
    // Each test has its own ScanMemory, so the tables are derived anew before any capture.
    live_tables_derive(scans_, *opened, kClientBase, "capture-build");
  }

  // The scans as the region scan would answer for `resident`.
  CaptureContext context(ResidentMatch resident, std::optional<std::uint64_t> anchor = std::nullopt) {
    CaptureScans scans;
    scans.locate = [this, resident](std::uint32_t, std::uint64_t, std::uint64_t) {
      ++locates_;
      return resident;
    };
    scans.salts_anchor = [anchor](std::uint32_t, std::uint64_t, std::uint64_t) { return anchor; };
    scans.players_summary = [](MemoryRead&, std::uint64_t address) { return Json::array({Json{{"of", address}}}); };
    return CaptureContext{gate_, scans_, std::move(scans)};
  }
  Json capture(const CaptureContext& with, std::uint64_t match_id = kMatch) {
    return metadata_capture(with, static_cast<std::uint32_t>(game_->pid()), kClientBase, match_id);
  }

  struct Objects {
    std::uint64_t first, second, empty;
  };
  static FakeGame* game_;
  static Objects* objects_;
  CacheFolder folder_;
  ScanGate gate_;
  ScanMemory scans_;
  int locates_ = 0;
};

FakeGame* MetadataCaptureTest::game_ = nullptr;
MetadataCaptureTest::Objects* MetadataCaptureTest::objects_ = nullptr;

TEST_F(MetadataCaptureTest, ACachedMatchEntersNoGateEvenWithoutAGame) {
  folder_.put("match_48151623.pb.gz", gzipped(encoded(sample_match(kMatch, 2, true))));
  // With the gate held, a capture that tried to enter would come back with the busy text.
  auto holder = gate_.try_enter("history");
  // The pid and base of 0 name no game, so the answer can come from the cache file alone.
  const Json result = metadata_capture(context({}), 0, 0, kMatch);
  EXPECT_EQ(result["match_info"]["match_id"], "48151623");
  EXPECT_EQ(locates_, 0);
  EXPECT_EQ(gate_.priority_pending(), 0);
  EXPECT_EQ(folder_.file_count(), 1u);
}

TEST_F(MetadataCaptureTest, ACachedFileWithoutAMatchIsCapturedAgain) {
  // One varint field and no match_info: the file decompresses, but it must not hide the game's
  // copy.
  folder_.put("match_48151623.pb.gz", gzipped({0x08, 0x01}));
  const Json result = capture(context({{objects_->first}}));
  EXPECT_EQ(result["match_info"]["duration_s"], 111);
  EXPECT_EQ(locates_, 1);
  // Without a game the same result comes back, so the capture has replaced the unusable file.
  EXPECT_EQ(metadata_capture(context({}), 0, 0, kMatch), result);
}

TEST_F(MetadataCaptureTest, AHolderForTenSecondsGivesTheBusyText) {
  ManualClock clock;
  ScanGate gate(clock);
  auto holder = gate.try_enter("history");
  CaptureContext with = context({{objects_->first}});
  // The pause moves the clock instead of sleeping, so the ten seconds pass at once.
  CaptureContext timed{gate, scans_, with.scans, [&](Millis pause) { clock.advance(pause); }};
  EXPECT_EQ(capture(timed), Json({{"error", kBusy}}));
  // The waiter has withdrawn its claim, and the holder is undisturbed.
  EXPECT_EQ(gate.priority_pending(), 0);
  EXPECT_EQ(gate.holder()->name, "history");
  EXPECT_EQ(locates_, 0);
  EXPECT_EQ(folder_.file_count(), 0u);
}

TEST_F(MetadataCaptureTest, SaltsWithoutTheMatchAnchorTheCacheOnce) {
  testing::LogCapture logs;
  // An empty object list with salts: the match is not resident, yet the salts' node at 0x30001000
  // is enough to look for the anchor.
  ResidentMatch salts_only{{}, SaltsRecord{3, 777, 888, 1, 5, 6}, 0x30001000};
  const Json not_resident{{"error", "match 48151623 not resident — open its scoreboard, then scan"}};
  EXPECT_EQ(capture(context(salts_only, 0x30000abc)), not_resident);
  EXPECT_EQ(scans_.salts_cache_anchor.load(), 0x30000abcu);
  // The anchor is set by now, so the new value 0x30000def is neither stored nor logged.
  EXPECT_EQ(capture(context(salts_only, 0x30000def)), not_resident);
  const auto lines = logs.matching(log::Level::Info, "salts cache anchor");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("salts cache anchored @ 0x30000abc in 0.")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("s (node 0x30001000, on-demand capture)")) << lines[0];
  EXPECT_EQ(scans_.salts_cache_anchor.load(), 0x30000abcu);
  EXPECT_EQ(folder_.file_count(), 0u);
  EXPECT_EQ(gate_.priority_pending(), 0);
  EXPECT_FALSE(gate_.holder());

  // Zero means no anchor is known, which makes the next capture look again and log a miss.
  scans_.salts_cache_anchor = 0;
  EXPECT_EQ(capture(context(salts_only, std::nullopt)), not_resident);
  EXPECT_EQ(logs.matching(log::Level::Info, "salts cache anchor MISS in").size(), 1u);
}

TEST_F(MetadataCaptureTest, TheFirstOfTwoObjectsIsCachedAndIndexed) {
  // The entry of this match is replaced whole, so its old key must vanish. The number 5 is no text
  // id and ends up behind the sorted ones.
  folder_.put("matches.json",
              R"([{"match_id":"48151623","old":true},{"match_id":5},{"match_id":"99999999999"},{"match_id":"7"}])");
  ResidentMatch both{{objects_->first, objects_->second}, SaltsRecord{3, 777, 888, 1, 5, 6}, 0x30001000};
  scans_.salts_cache_anchor = 1;  // known: no anchor scan
  const Json result = capture(context(both));
  EXPECT_EQ(result["match_info"]["duration_s"], 111);
  EXPECT_EQ(result["match_info"]["players"].size(), 2u);
  EXPECT_EQ(result, metadata_capture(context({}), 0, 0, kMatch));  // now from the cache

  const std::vector<Json> index = cache_index_load();
  ASSERT_EQ(index.size(), 4u);
  EXPECT_EQ(index[0]["match_id"], "99999999999");
  EXPECT_EQ(index[2]["match_id"], "7");
  EXPECT_EQ(index[3]["match_id"], 5);
  EXPECT_EQ(json_dump(index[1]),
            R"({"match_id":"48151623","duration_s":111,"winning_team":-1,"game_mode":4,"players":[{"of":)" +
                std::to_string(objects_->first) +
                R"(}],"salts":{"cluster":3,"metadata_salt":777,"replay_salt":888,"valid_through":5,)"
                R"("processing_through":6,"meta_url":"http://replay3.valve.net/1422450/48151623_777.meta.bz2"},)"
                R"("paths_present":false,"bans":null,"complete":false})");
  EXPECT_EQ(enrich_record_load(kMatch)["complete"]["metadata"], true);
  EXPECT_EQ(gate_.priority_pending(), 0);
}

TEST_F(MetadataCaptureTest, AnInvalidCaptureWritesNothing) {
  // Validation comes before the cache writes, so the refusal leaves no metadata, index or record
  // behind.
  EXPECT_EQ(capture(context({{objects_->empty}}), kEmptyMatch),
            Json({{"error", "captured metadata failed validation, not cached: no players"}}));
  EXPECT_EQ(folder_.file_count(), 0u);
  EXPECT_EQ(gate_.priority_pending(), 0);
}

TEST_F(MetadataCaptureTest, AGameThatCannotBeOpenedLeavesTheGate) {
  // The pid belongs to no process, and the early return must still give the gate back.
  EXPECT_EQ(metadata_capture(context({{objects_->first}}), 0x7FFFFFF0, kClientBase, kMatch), Json({{"error", "no reader"}}));
  EXPECT_FALSE(gate_.holder());
  EXPECT_EQ(gate_.priority_pending(), 0);
}

TEST_F(MetadataCaptureTest, AnUnwritableCacheStillGivesTheMatch) {
  std::filesystem::create_directories(folder_.dir().parent_path());
  // A regular file in the folder's place makes the cache writes fail, while the match read from
  // the game is still returned.
  std::ofstream(folder_.dir()) << "not a folder";
  testing::LogCapture logs;
  const Json result = capture(context({{objects_->first}}));
  EXPECT_EQ(result["match_info"]["match_id"], "48151623");
  EXPECT_GE(logs.matching(log::Level::Warn, "failed").size(), 3u);
}

}  // namespace
}  // namespace qm::reader::test
