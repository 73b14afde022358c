// One real match, read where it lies in the shared real-data folder: the
// replay service's file through its envelope, the same match in the shape
// of the older schema, and its contents with the fields of the game's newer
// schema, which a backfill must keep on disk and in the JSON that is
// uploaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fake_http_server.h"
#include "fixtures/wire_bytes.h"
#include "metadata_test_support.h"
#include "reader/metadata/cached_metadata.h"
#include "reader/metadata/enrich_record.h"
#include "reader/metadata/meta_backfill.h"
#include "reader/metadata/meta_download.h"
#include "reader/reflect/proto_object.h"
#include "replay/demo_writer.h"
#include "support/environment.h"

namespace qm::reader::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kRealMatch = 54331746;
constexpr std::size_t kRealPlayers = 12;

fs::path real_data_dir() { return QM_REAL_DATA_DIR; }

Bytes file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The file's bytes as they were before compression (gzip or bzip2).
Bytes unpacked(const std::string& name) {
  const Bytes packed = file_bytes(real_data_dir() / name);
  if (name.ends_with(".gz")) return gzip_decompress(packed, 64u << 20).value();
  auto plain = meta_decompress(packed);
  EXPECT_TRUE(plain) << name << ": " << plain.error();
  return plain ? Bytes(plain->begin(), plain->end()) : Bytes{};
}

std::string hex_of(const Bytes& bytes) { return qm::test::to_hex(bytes); }

class RealMatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(real_data_dir() / "54331746.meta.bz2"))
      QM_NEEDS("the real match data") << "nothing at " << real_data_dir().string();
  }
};

TEST_F(RealMatchTest, TheReplayServiceFileReadsThroughItsEnvelope) {
  const Bytes contents = unpacked("54331746.contents.pb.gz");
  const Bytes file = unpacked("54331746.meta.bz2");

  auto read = match_metadata_file_decode(file);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->version, 1u);
  EXPECT_EQ(read->match_id, kRealMatch);
  ASSERT_TRUE(read->contents.match_info);
  EXPECT_EQ(read->contents.match_info->match_id, kRealMatch);
  EXPECT_EQ(read->contents.match_info->players.size(), kRealPlayers);
  // Written back, the contents are the reference library's bytes.
  EXPECT_EQ(match_metadata_encode_contents(read->contents), contents);
}

TEST_F(RealMatchTest, AMatchOfTheOlderSchemaDecodesInFull) {
  const Bytes file = unpacked("54331746.oldschema25.meta.bz2");
  auto envelope = decode_message<CMsgMatchMetaData>(file);
  ASSERT_TRUE(envelope && envelope->match_details);
  const Bytes details(envelope->match_details->data, envelope->match_details->data + envelope->match_details->size);

  auto read = match_metadata_file_decode(file);
  ASSERT_TRUE(read.has_value());
  const auto& players = read->contents.match_info->players;
  ASSERT_EQ(players.size(), kRealPlayers);
  for (const auto& player : players) {
    EXPECT_FALSE(player.hero_data);
    ASSERT_EQ(player.unknown_fields.size(), 1u);
    EXPECT_EQ(player.unknown_fields[0].number, 25u);
    EXPECT_EQ(hex_of(player.unknown_fields[0].wire), "C8 01 03");  // the placeholder badge 3
    EXPECT_FALSE(player.items.empty());
  }
  EXPECT_EQ(hex_of(match_metadata_encode_contents(read->contents)), hex_of(details));
}

TEST_F(RealMatchTest, FieldsOfTheNewerSchemaSurviveAReencode) {
  const Bytes ranked = unpacked("54331746.ranked-fields.contents.pb.gz");
  auto decoded = match_metadata_decode(ranked);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().display();
  EXPECT_EQ(match_metadata_encode_contents(*decoded), ranked);
  ASSERT_TRUE(match_metadata_validate(ranked));

  const Json json = proto_bytes_to_json(ReflectionOverlay{}, ranked, "CMsgMatchMetaDataContents", kProtoDepth);
  const Json& info = json["match_info"];
  EXPECT_EQ(info["ranked_type"], 1);
  EXPECT_EQ(info["rank_interval"], 1);
  ASSERT_EQ(info["players"].size(), kRealPlayers);
  for (const Json& player : info["players"]) {
    EXPECT_TRUE(player["player_match_outcome"] == 1 || player["player_match_outcome"] == 2) << player.dump();
    ASSERT_EQ(player["hero_xp_rewards"].size(), 1u);
    EXPECT_TRUE(player["hero_xp_rewards"][0]["xp_grant"].is_object());
  }
}

// The backfill from a replay service on loopback, serving the real file
// around the contents with the newer fields: those fields are on disk
// afterwards, and in the JSON the upload is built from.
TEST_F(RealMatchTest, ABackfilledMatchKeepsTheNewerFields) {
  const Bytes ranked = unpacked("54331746.ranked-fields.contents.pb.gz");
  if (!match_metadata_has_paths(ranked)) GTEST_FAIL() << "the real match has no paths to backfill";
  CacheFolder folder;
  testing::FakeHttpServer server;
  qm::test::ScopedEnv host{"QUILLMARSH_REPLAY_HOST", "127.0.0.1:" + std::to_string(server.port())};
  ASSERT_TRUE(salts_enrich_write(kRealMatch, salts_json(SaltsRecord{3, 777, 888, 1, 5, 6}, kRealMatch)));
  folder.put("matches.json", R"([{"match_id":"54331746","paths_present":false}])");

  using qm::test::cat;
  using qm::test::lfield;
  using qm::test::vfield;
  const Bytes file = cat({vfield(1, 1), lfield(2, ranked), vfield(3, kRealMatch)});
  server.reply("/1422450/54331746_777.meta.bz2", 200, as_text(fixture::bzip2_compress(file)),
               "application/octet-stream");

  ASSERT_TRUE(meta_fetch_backfill(kRealMatch));
  auto stored = folder.file("match_54331746.pb.gz");
  ASSERT_TRUE(stored);
  EXPECT_EQ(gzip_decompress(as_bytes(*stored), 64u << 20).value(), ranked);

  const Json cached = cached_metadata_json(ReflectionOverlay{}, kRealMatch);
  EXPECT_EQ(cached["match_info"]["ranked_type"], 1);
  EXPECT_EQ(cached["match_info"]["players"][0]["hero_xp_rewards"].size(), 1u);
}

}  // namespace
}  // namespace qm::reader::test
