// The cache index scan over the fake game's resident MatchInfo objects and
// salts cache, read through the live reflection of the game's descriptor
// table, with a temporary data folder.
#include <gtest/gtest.h>

#include "compiled_shapes.h"
#include "fake_game/descriptor_table.h"
#include "fake_game/proto_object.h"
#include "fake_game/scan_objects.h"
#include "log_capture.h"
#include "match_metadata_canonical.pb.h"
#include "reader/fake_game_suite.h"
#include "reader/scan_jobs/cache_index_scan.h"
#include "reader/metadata/cached_metadata.h"
#include "reader/metadata/enrich_record.h"
#include "reader/metadata/metadata_test_support.h"
#include "reader/scan_memory_support.h"
#include "reader/memory_scans/scan_gate.h"

namespace qm::reader::test {
namespace {

using OracleInfo = qm_oracle::CMsgMatchMetaDataContents::MatchInfo;

// Places four resident matches and the salts of one, then checks the index that the scan builds,
// merges with matches.json and stores. Objects are read through tables derived from the descriptor
// table in the game, so the fixture derives those before any scan. Besides the index, a scan
// stores the metadata of each valid match and the salts it resolved. The match ids are chosen so
// that each stands for one case: invalid, with paths, with salts, and with neither.
constexpr std::uint64_t kInvalid = 130'000'000;  // its match id not marked present
constexpr std::uint64_t kWithPaths = 120'000'000;
constexpr std::uint64_t kTen = 100'000'000;  // its salts resident
// One digit shorter than kTen. Compared as text, 99999999 would come before 100000000, so the
// order of the index shows that ids are compared as numbers.
constexpr std::uint64_t kNine = 99'999'999;

// Builds the message that is placed in the game's memory. Its duration of 1500 later tells a
// resident capture from stored metadata.
OracleInfo resident_info(std::uint64_t match_id, std::int32_t game_mode, bool paths) {
  OracleInfo info;
  // Left unset for kInvalid, so the field's presence bit stays clear.
  if (match_id != kInvalid) info.set_match_id(match_id);
  info.set_duration_s(1500);
  info.set_winning_team(1);
  info.set_game_mode(game_mode);
  for (unsigned slot = 0; slot < 2; ++slot) {
    auto* player = info.add_players();
    player->set_account_id(3000 + slot);
    player->set_hero_id(10 + slot);
  }
  // One path with a single point is enough to count as having paths.
  if (paths) {
    auto* path = info.mutable_match_paths()->add_paths();
    path->add_x_pos(10);
    path->add_y_pos(20);
  }
  return info;
}

struct IndexScene {
  std::uint64_t client_base = 0;
};

fake_game::Layout build_index_scene(IndexScene& scene) {
  fake_game::Layout layout;
  scene.client_base = layout.place("client.base");
  fake_game::ProtoFileImage image = fake_game::proto_file_image(descriptor_table_match_5fmetadata_5fcanonical_2eproto);
  // Gives the two messages the field offsets of the compiled classes, so the table in the game and
  // the placed objects agree.
  at_compiled_offsets(image.message("CMsgMatchMetaDataContents.MatchInfo"), *OracleInfo::descriptor());
  at_compiled_offsets(image.message("CMsgMatchMetaDataContents.Players"),
                      *qm_oracle::CMsgMatchMetaDataContents::Players::descriptor());
  fake_game::descriptor_table_place(layout, image, "citadel_gcmessages_common.proto");
  fake_game::ProtoObjectWriter writer(layout);
  // The writer needs the image before it can place messages described by it.
  writer.add(image);
  writer.place(resident_info(kTen, 1, false));
  writer.place(resident_info(kNine, 1, false));
  writer.place(resident_info(kWithPaths, -3, true));
  // The id is written into the field's memory although its presence bit is clear. The scan can
  // therefore see 130000000 while the captured metadata decodes with match id 0.
  const std::uint64_t invalid = writer.place(resident_info(kInvalid, 1, false));
  layout.put<std::uint64_t>(invalid + fake_game::kMatchInfoMatchIdAt, kInvalid);
  // Only kTen has salts; the other matches are indexed with null salts.
  const fake_game::SaltsNodeValues nodes[] = {
      {kTen, {.result = 1, .replay_salt = 111, .metadata_salt = 222, .valid_through = 9, .cluster = 333,
              .processing_through = 10}},
  };
  fake_game::salts_cache_place(layout, nodes);
  return layout;
}

class CacheIndexScanTest : public FakeGameSuite<IndexScene, build_index_scene> {
 protected:
  void SetUp() override {
    // The base comes first because it provides the memory and the scene used below. If it skipped
    // or failed, those may not be there.
    FakeGameSuite::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Done before any scan, so that the scan finds the live tables in scans_.
    live_tables_derive(scans_, *memory_, scene_->client_base, "index-build");
  }
  Json scan() { return cache_index_scan_job(scans_, static_cast<std::uint32_t>(game_->pid()), scene_->client_base); }
  // Entries that are not objects are passed through as they are, so a stray value such as 42 can
  // be checked in its place.
  static std::vector<Json> ids(const Json& index) {
    std::vector<Json> out;
    for (const Json& entry : index) out.push_back(entry.is_object() ? entry["match_id"] : entry);
    return out;
  }
  Json entry_of(const Json& index, std::uint64_t match_id) {
    // Match ids are stored as strings, hence the conversion. The result is null if the match is
    // not listed.
    for (const Json& entry : index)
      if (entry.is_object() && entry["match_id"] == std::to_string(match_id)) return entry;
    return nullptr;
  }
  std::optional<Bytes> stored_metadata(std::uint64_t match_id) { return cached_metadata_bytes(match_id); }

  ScanMemory scans_;
  CacheFolder folder_;
  qm::testing::LogCapture logs_;
};

// Salts that were not found keep all their keys with null values, instead of being left out.
const Json kNullSalts = Json::parse(
    R"({"cluster":null,"metadata_salt":null,"replay_salt":null,"valid_through":null,"processing_through":null,"meta_url":null})");

TEST_F(CacheIndexScanTest, ResidentMatchesAreResolvedCapturedAndIndexedNewestFirst) {
  Json index = scan();
  EXPECT_EQ(ids(index), (std::vector<Json>{"130000000", "120000000", "100000000", "99999999"}));
  Json ten = entry_of(index, kTen);
  // Collects the keys in iteration order, so the comparison also fixes the order in which they are
  // written.
  std::vector<std::string> keys;
  for (auto it = ten.begin(); it != ten.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"match_id", "duration_s", "winning_team", "game_mode", "players", "salts",
                                            "paths_present", "bans", "complete"}));
  EXPECT_EQ(ten["duration_s"], 1500);
  EXPECT_EQ(ten["players"].size(), 2u);
  EXPECT_EQ(ten["salts"]["cluster"], 333);
  EXPECT_EQ(ten["salts"]["metadata_salt"], 222);
  EXPECT_EQ(ten["salts"]["replay_salt"], 111);
  // The resolved salts also go into the match's own record, with the same content as in the index.
  EXPECT_EQ(enrich_record_load(kTen)["salts"], ten["salts"]);
  EXPECT_EQ(entry_of(index, kNine)["salts"], kNullSalts);
  // A negative game mode must come through with its sign.
  EXPECT_EQ(entry_of(index, kWithPaths)["game_mode"], -3);
  EXPECT_EQ(entry_of(index, kWithPaths)["paths_present"], true);

  EXPECT_TRUE(stored_metadata(kTen));
  EXPECT_TRUE(stored_metadata(kWithPaths));
  // The match with the invalid capture is listed in the index, but its metadata is not stored.
  EXPECT_FALSE(folder_.file("match_130000000.pb.gz"));
  EXPECT_EQ(logs_.matching(log::Level::Warn, "not caching invalid metadata"),
            std::vector<std::string>{"match 130000000: not caching invalid metadata (match_id is 0)"});
  EXPECT_EQ(logs_.matching(log::Level::Info, "resident match 100000000:"),
            std::vector<std::string>{"resident match 100000000: cluster(cid)=333 metadata_salt(mid)=222 replay_salt=111"});
  EXPECT_EQ(logs_.matching(log::Level::Info, "resident match 99999999:"),
            std::vector<std::string>{"resident match 99999999: cluster(cid)=null metadata_salt(mid)=null replay_salt=null"});
  EXPECT_EQ(Json::parse(*folder_.file("matches.json")), index);
}

TEST_F(CacheIndexScanTest, IndexedSaltsWithAClusterAreReusedAndOtherEntriesKept) {
  // Salts with a cluster count as resolved, even with the remaining values null.
  Json reused = kNullSalts;
  reused["cluster"] = 5;
  reused["metadata_salt"] = 6;
  // Four stored cases: a value that is no object, a match that is not resident, a resident one
  // with usable salts, and a resident one whose salts have to be resolved again.
  Json stored = Json::array({42, Json{{"match_id", "+5"}, {"kept", true}}, Json{{"match_id", "99999999"}, {"salts", reused}},
                             Json{{"match_id", "100000000"}, {"salts", kNullSalts}}});
  folder_.put("matches.json", json_dump(stored));
  Json index = scan();
  // The four resident matches and the kept +5 are ordered by id, and the 42 moves from the front
  // to the end.
  EXPECT_EQ(ids(index), (std::vector<Json>{"130000000", "120000000", "100000000", "99999999", "+5", 42}));
  EXPECT_EQ(entry_of(index, kNine)["salts"], reused);
  EXPECT_EQ(entry_of(index, kTen)["salts"]["cluster"], 333);
  // The entry for +5 survives whole, including the field the scan does not know.
  EXPECT_EQ(index[4], stored[1]);
}

TEST_F(CacheIndexScanTest, StoredMetadataIsReplacedOnlyByAValidCaptureWithPaths) {
  // Stored with paths while the resident copy has none: replacing it would lose the paths.
  const std::string with_paths = gzipped(encoded(sample_match(kTen, 2, true)));
  // Neither the stored nor the resident copy has paths, so there is nothing to gain and the stored
  // file stays.
  const std::string without = gzipped(encoded(sample_match(kNine, 2, false)));
  folder_.put("match_100000000.pb.gz", with_paths);
  folder_.put("match_99999999.pb.gz", without);
  folder_.put("match_120000000.pb.gz", gzipped(encoded(sample_match(kWithPaths, 2, false))));
  folder_.put("match_130000000.pb.gz", gzipped(encoded(sample_match(kInvalid, 2, false))));
  scan();
  EXPECT_EQ(folder_.file("match_100000000.pb.gz"), with_paths);
  EXPECT_EQ(folder_.file("match_99999999.pb.gz"), without);
  auto replaced = stored_metadata(kWithPaths);
  ASSERT_TRUE(replaced);
  EXPECT_TRUE(match_metadata_has_paths(*replaced));
  // 1500 is the duration of the resident object, so the file really holds the new capture.
  EXPECT_EQ(match_metadata_decode(*replaced)->match_info->duration_s, 1500u);
  // The resident copy of this match is invalid, so even stored metadata without paths is kept.
  EXPECT_EQ(folder_.file("match_130000000.pb.gz"), gzipped(encoded(sample_match(kInvalid, 2, false))));
}

TEST_F(CacheIndexScanTest, ABusyGateAnswersWithTheStoredIndexAsStored) {
  auto other = scan_gate_try_enter("history");
  // With the gate taken and no index stored, the answer is an empty array and not null.
  EXPECT_EQ(scan(), Json::array());
  // Match 1 stands before 2, against the newest-first order, which shows that the stored index is
  // returned without sorting.
  const std::string stored = R"([{"match_id":"1"},{"match_id":"2"}])";
  folder_.put("matches.json", stored);
  EXPECT_EQ(json_dump(scan()), stored);
}

}  // namespace
}  // namespace qm::reader::test
