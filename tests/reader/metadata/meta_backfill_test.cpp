// The backfill against a replay service on loopback: what it fetches, what
// it finds in the bytes served, and what it stores and logs.
#include <gtest/gtest.h>

#include "fake_http_server.h"
#include "fixtures/wire_bytes.h"
#include "log_capture.h"
#include "metadata_test_support.h"
#include "reader/metadata/cache_index.h"
#include "reader/metadata/enrich_record.h"
#include "reader/metadata/meta_backfill.h"
#include "reader/metadata/meta_download.h"
#include "reader/metadata/meta_salvage.h"
#include "replay/demo_writer.h"

namespace qm::reader::test {
namespace {

constexpr std::uint64_t kMatch = 31415926;
// The path of the meta_url that SetUp's salts give: the match id, then the metadata salt 777.
const std::string kPath = "/1422450/31415926_777.meta.bz2";

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Tag, length and bytes of one length-delimited field.
Bytes field(std::uint8_t tag, const Bytes& payload) {
  // One byte for the tag and up to ten for a 64-bit length as a varint; put_varint returns the end
  // of what it wrote.
  std::uint8_t head[11] = {tag};
  Bytes out(head, put_varint(head + 1, payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// A match of twelve players with paths, so it may be stored; the duration marks which of several
// candidates was kept.
CMsgMatchMetaDataContents lasting(std::uint32_t duration, unsigned items) {
  CMsgMatchMetaDataContents contents = sample_match(kMatch, 12, true, items);
  contents.match_info->duration_s = duration;
  return contents;
}

// Runs each test against its own cache folder and loopback server. The order of the members
// matters: host_ reads the port of server_, so the server must be constructed first, and the
// variable is set before SetUp and the test body run.
class MetaBackfillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(salts_enrich_write(kMatch, salts_json(SaltsRecord{3, 777, 888, 1, 5, 6}, kMatch)));
    folder_.put("matches.json", R"([{"match_id":"31415926","paths_present":false}])");
  }

  void serve(const Bytes& body) { server_.reply(kPath, 200, as_text(body), "application/octet-stream"); }
  // Gives the decompressed message, so that tests compare contents and not compressed bytes, or
  // nothing when no file exists. A file that does not decompress makes value() throw, which fails
  // the test.
  std::optional<Bytes> stored() const {
    auto file = folder_.file("match_31415926.pb.gz");
    if (!file) return std::nullopt;
    return gzip_decompress(as_bytes(*file), 64u << 20).value();
  }
  std::vector<std::string> skips() const { return logs_.matching(log::Level::Info, "CDN paths fallback skipped"); }

  CacheFolder folder_;
  testing::FakeHttpServer server_;
  qm::test::ScopedEnv host_{"QUILLMARSH_REPLAY_HOST", "127.0.0.1:" + std::to_string(server_.port())};
  testing::LogCapture logs_;
};

TEST_F(MetaBackfillTest, NothingToFetch) {
  folder_.put("match_31415926.pb.gz", gzipped(encoded(sample_match(kMatch, 2, true))));
  EXPECT_FALSE(meta_fetch_backfill(kMatch));  // cached with paths

  ASSERT_TRUE(salts_enrich_write(kMatch + 1, salts_json(std::nullopt, kMatch + 1)));
  EXPECT_FALSE(meta_fetch_backfill(kMatch + 1));  // meta_url null
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(logs_.events().empty());
}

TEST_F(MetaBackfillTest, FailuresOfDownloadAndDecompressionAreLoggedOnce) {
  EXPECT_FALSE(meta_fetch_backfill(kMatch));  // no handler: 404
  ASSERT_EQ(skips().size(), 1u);
  EXPECT_NE(skips()[0].find("match 31415926: CDN paths fallback skipped: HTTP 404"), std::string::npos) << skips()[0];

  logs_.clear();
  serve(fixture::zstd_compress({}));
  EXPECT_FALSE(meta_fetch_backfill(kMatch));
  EXPECT_EQ(skips(), std::vector<std::string>{"match 31415926: CDN paths fallback skipped: zstd decode: no data"});

  logs_.clear();
  // The first bytes look like bzip2, so that decoder is chosen and it is the one that fails.
  serve(as_bytes("BZh9 not really"));
  EXPECT_FALSE(meta_fetch_backfill(kMatch));
  ASSERT_EQ(skips().size(), 1u);
  EXPECT_NE(skips()[0].find("skipped: bzip2 decode: "), std::string::npos) << skips()[0];
  EXPECT_FALSE(stored());
}

TEST_F(MetaBackfillTest, ZstdFramesAreDecodedUpToTrailingJunk) {
  const Bytes contents = encoded(lasting(1834, 2));
  // The message is cut in the middle, so neither frame decodes to a whole one; storing it needs
  // both outputs joined and the junk after them ignored.
  const std::size_t half = contents.size() / 2;
  serve(concat({fixture::zstd_compress(Bytes(contents.begin(), contents.begin() + half)),
                fixture::zstd_compress(Bytes(contents.begin() + half, contents.end())), as_bytes("junk after frames")}));
  EXPECT_TRUE(meta_fetch_backfill(kMatch));
  EXPECT_EQ(stored(), contents);
  EXPECT_EQ(logs_.matching(log::Level::Info, "match 31415926: match_paths backfilled from CDN .meta").size(), 1u);
  const std::vector<Json> index = cache_index_load();
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(index[0]["paths_present"], true);
  EXPECT_EQ(enrich_record_load(kMatch)["complete"]["paths"], true);
}

// What the service may serve, and what then stands in the cache: the
// program's own encoding of the contents, with whatever fields of a newer
// schema they carry.
TEST_F(MetaBackfillTest, TheMessageIsFoundInItsFileDirectlyOrInsideAWrapper) {
  const Bytes contents = encoded(lasting(1834, 2));
  // Two fields ahead of the contents: 0x08 is field 1 as a varint, 0x1A is field 3 with a length.
  // Both must survive into the stored copy.
  const Bytes with_newer_fields = concat({{0x08, 0x05}, field(0x1A, {1, 2}), contents});
  struct Served {
    const char* name;
    Bytes body;
    Bytes kept;
  };
  // In the service's file the contents are field 2 (0x12) and the match id is field 3 (0x18). The
  // last case has the contents in field 3 (0x1A) instead, with no match id beside them.
  const Served cases[] = {
      {"the replay service's file",
       fixture::bzip2_compress(concat({{0x08, 0x01}, field(0x12, contents), {0x18}, qm::test::varint(kMatch)})),
       contents},
      {"contents with fields of a newer schema", fixture::bzip2_compress(with_newer_fields), with_newer_fields},
      {"wrapper, found by the second pass", fixture::bzip2_compress(field(0x1A, contents)), contents},
  };
  for (const Served& served : cases) {
    SCOPED_TRACE(served.name);
    // A stored copy with paths would end the next round before any request.
    std::filesystem::remove(folder_.dir() / "match_31415926.pb.gz");
    serve(served.body);
    EXPECT_TRUE(meta_fetch_backfill(kMatch));
    EXPECT_EQ(stored(), served.kept);
  }

  // A file that names another match is not this match's, whatever it holds.
  std::filesystem::remove(folder_.dir() / "match_31415926.pb.gz");
  serve(fixture::bzip2_compress(concat({{0x08, 0x01}, field(0x12, contents), {0x18}, qm::test::varint(kMatch + 1)})));
  EXPECT_FALSE(meta_fetch_backfill(kMatch));
  EXPECT_FALSE(stored());
  EXPECT_EQ(skips(), std::vector<std::string>{"match 31415926: CDN paths fallback skipped: the .meta file is of match 31415927"});
}

TEST_F(MetaBackfillTest, TheRicherCandidateWinsAndTheFirstOfEquals) {
  struct Pair {
    unsigned second_items;
    std::uint32_t kept_duration;
  };
  // With 3 items against 2 the second candidate wins and 200 is kept; with 2 against 2 the first
  // stays, and 100 is kept.
  for (const Pair pair : {Pair{3, 200}, Pair{2, 100}}) {
    SCOPED_TRACE(pair.second_items);
    std::filesystem::remove(folder_.dir() / "match_31415926.pb.gz");
    // A key of wire type 7 first: the bytes are no message as a whole.
    serve(fixture::bzip2_compress(concat({{0x07}, field(0x0A, encoded(lasting(100, 2))),
                                          field(0x0A, encoded(lasting(200, pair.second_items)))})));
    EXPECT_TRUE(meta_fetch_backfill(kMatch));
    EXPECT_EQ(stored(), encoded(lasting(pair.kept_duration, pair.kept_duration == 100 ? 2 : pair.second_items)));
  }
}

TEST_F(MetaBackfillTest, CopiesThatMustNotBeStored) {
  // A copy without paths does not stop the fetch, so each round downloads; the file must then
  // still be the same, byte for byte.
  const std::string old = gzipped(encoded(sample_match(kMatch, 2, false)));
  folder_.put("match_31415926.pb.gz", old);
  struct Refused {
    const char* name;
    CMsgMatchMetaDataContents contents;
  };
  const Refused cases[] = {
      {"no players", sample_match(kMatch, 0, true)},
      {"no paths", sample_match(kMatch, 12, false)},
      {"another match", sample_match(kMatch + 1, 12, true)},
  };
  for (const Refused& refused : cases) {
    SCOPED_TRACE(refused.name);
    serve(fixture::bzip2_compress(encoded(refused.contents)));
    EXPECT_FALSE(meta_fetch_backfill(kMatch));
    EXPECT_EQ(folder_.file("match_31415926.pb.gz"), old);
  }
  // Salvage candidates of another match are passed over too.
  serve(fixture::bzip2_compress(concat({{0x07}, field(0x0A, encoded(sample_match(kMatch + 1, 12, true)))})));
  EXPECT_FALSE(meta_fetch_backfill(kMatch));
  EXPECT_EQ(folder_.file("match_31415926.pb.gz"), old);
  // These refusals leave no skipped line in the log, unlike a failed download.
  EXPECT_TRUE(skips().empty());
}

TEST_F(MetaBackfillTest, AFailedWriteIsNoSuccess) {
  // A directory with something in it has the file's name, so no file can take its place.
  std::filesystem::create_directories(folder_.dir() / "match_31415926.pb.gz" / "in the way");
  serve(fixture::bzip2_compress(encoded(lasting(1834, 2))));
  EXPECT_FALSE(meta_fetch_backfill(kMatch));
  EXPECT_TRUE(logs_.matching(log::Level::Info, "backfilled").empty());
  EXPECT_EQ(logs_.matching(log::Level::Warn, "match_31415926.pb.gz").size(), 1u);
}

// The limits at small sizes: the body is read no further, and the output
// stops at its limit, inside a frame as between frames.
TEST(MetaDownloadTest, BodyAndOutputStopAtTheirLimits) {
  testing::FakeHttpServer server;
  server.reply("/big", 200, std::string(100'000, 'x'), "application/octet-stream");
  // Reaching the limit is a success with a short body, not an error.
  EXPECT_EQ(meta_body_fetch(server.origin() + "/big", 4096).value().size(), 4096u);

  const Bytes zeros(300'000, 0);
  EXPECT_EQ(meta_decompress(fixture::bzip2_compress(zeros), 1000).value().size(), 1000u);
  const Bytes two = concat({fixture::zstd_compress(zeros), fixture::zstd_compress(zeros)});
  EXPECT_EQ(meta_decompress(two, 1000).value().size(), 1000u);
  // 300'000 bytes come from the first frame and 150'000 from the second.
  EXPECT_EQ(meta_decompress(two, 450'000).value().size(), 450'000u);
  EXPECT_EQ(meta_decompress(two).value().size(), 600'000u);
}

// Every 0x0A here starts a 256-byte run of valid unknown fields, so each
// one decodes to its end: far more work than the data is long.
TEST(MetaSalvageTest, CraftedNearMessagesRunOutOfWork) {
  // Alone behind the bad key this message is found, which shows that the failure below comes from
  // the bytes before it.
  const Bytes real = field(0x0A, encoded(lasting(1834, 2)));
  ASSERT_TRUE(metadata_salvage(concat({{0x07}, real}), kMatch));

  Bytes crafted{0x07};
  // Read from its start, each group is key 1280 (field 160, a varint) with the value 256. Read
  // from its 0x0A, it is field 1 with a length of 256, which covers the next 64 groups. 65'536
  // such starts of 256 bytes each come to about 16 MiB of decoding for 256 KiB of data.
  for (int i = 0; i < 64 * 1024; ++i) crafted.insert(crafted.end(), {0x80, 0x0A, 0x80, 0x02});
  EXPECT_FALSE(metadata_salvage(concat({crafted, real}), kMatch));
}

}  // namespace
}  // namespace qm::reader::test
