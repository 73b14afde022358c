// The cache files as other programs and later runs see them: exact bytes
// after each operation, what readers make of damaged files, concurrent
// writers, and a cache folder that cannot be written.
#include <gtest/gtest.h>

#include <barrier>
#include <functional>
#include <thread>

#include "log_capture.h"
#include "metadata_test_support.h"
#include "reader/metadata/cache_files.h"
#include "reader/metadata/cache_index.h"
#include "reader/metadata/cached_metadata.h"
#include "reader/metadata/enrich_record.h"
#include "reader/reflect_live/overlay.h"

namespace qm::reader::test {
namespace {

constexpr std::uint64_t kMatch = 31415926;
// Key order is part of the expected text, since the files are compared byte for byte.
const std::string kNullSalts =
    R"({"cluster":null,"metadata_salt":null,"replay_salt":null,"valid_through":null,"processing_through":null,"meta_url":null})";
const std::string kNoneComplete = R"({"metadata":false,"salts":false,"paths":false,"bans":false})";

// 777 is the metadata salt and 888 the replay salt; 5 and 6 are valid_through and
// processing_through. A result of 1 makes the salts usable, while 2 turns them all to null when
// written.
SaltsRecord salts_of(std::uint32_t cluster, std::uint32_t result = 1) { return {cluster, 777, 888, result, 5, 6}; }

// act runs against a fresh folder and may hold checks of its own; files lists what must be there
// afterwards. Files that are not listed go unchecked.
struct FilesCase {
  std::string name;
  std::function<void(CacheFolder&)> act;
  // Each file as it must then stand, byte for byte; nothing: it must not exist.
  std::vector<std::pair<std::string, std::optional<std::string>>> files;
};

class CacheFilesTest : public ::testing::TestWithParam<FilesCase> {};

TEST_P(CacheFilesTest, LeavesExactlyTheseFiles) {
  CacheFolder folder;
  GetParam().act(folder);
  for (const auto& [name, expected] : GetParam().files) {
    SCOPED_TRACE(name);
    // file() gives nothing for a missing file, which compares equal to an expected nullopt.
    EXPECT_EQ(folder.file(name), expected);
  }
}

// Each name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CacheFilesTest,
    ::testing::Values(
        FilesCase{"LoadingAMissingRecordWritesNothing",
                  [](CacheFolder&) {
                    // The default exists in memory alone; the missing file below shows that
                    // loading did not save it.
                    EXPECT_EQ(json_dump(enrich_record_load(kMatch)),
                              R"({"salts":)" + kNullSalts + R"(,"bans":null,"complete":)" + kNoneComplete +
                                  R"(,"bundle_ready":false})");
                  },
                  {{"match_31415926.enrich.json", std::nullopt}}},
        FilesCase{"BundleStateOfAnUnknownMatchCreatesTheDefaultRecord",
                  [](CacheFolder&) {
                    // Asking for the state does write the record, unlike loading it. The record's
                    // four flags are folded into the one complete.
                    EXPECT_EQ(json_dump(match_bundle_state(kMatch).value()),
                              R"({"paths_present":false,"bans":null,"complete":false})");
                  },
                  {{"match_31415926.enrich.json", R"({"salts":)" + kNullSalts + R"(,"bans":null,"complete":)" +
                                                      kNoneComplete + R"(,"bundle_ready":false})"}}},
        FilesCase{"EmptyBansAreKnownNoneAreNot",
                  [](CacheFolder&) {
                    // An empty list means that the bans are known and there were none, so
                    // complete.bans becomes true. nullopt means not known and stays null and
                    // false.
                    ASSERT_TRUE(enrich_record_set_bans(1, std::span<const std::uint32_t>{}));
                    EXPECT_EQ(match_bundle_state(1).value()["bans"], Json::array());
                    ASSERT_TRUE(enrich_record_set_bans(2, std::nullopt));
                    EXPECT_EQ(match_bundle_state(2).value()["bans"], nullptr);
                  },
                  {{"match_1.enrich.json", R"({"salts":)" + kNullSalts +
                                               R"(,"bans":[],"complete":{"metadata":false,"salts":false,"paths":false,"bans":true},"bundle_ready":false})"},
                   {"match_2.enrich.json", R"({"salts":)" + kNullSalts + R"(,"bans":null,"complete":)" +
                                               kNoneComplete + R"(,"bundle_ready":false})"}}},
        FilesCase{"SaltsOfAFailedResponseAreNull",
                  [](CacheFolder&) { ASSERT_TRUE(salts_enrich_write(kMatch, salts_json(salts_of(9, 2), kMatch))); },
                  {{"match_31415926.enrich.json", R"({"salts":)" + kNullSalts + R"(,"bans":null,"complete":)" +
                                                      kNoneComplete + R"(,"bundle_ready":false})"}}},
        FilesCase{"ClusterZeroCountsAsKnownSaltsAndAReplacedKeyKeepsItsPlace",
                  [](CacheFolder& folder) {
                    // A cluster of 0 must not be taken for missing. salts is filled where it
                    // stood, after extra, while complete and bundle_ready, which the record
                    // lacked, go to the end; bans counts as known because of the stored [3].
                    folder.put("match_0.enrich.json", R"({"bans":[3],"extra":1,"salts":null})");
                    ASSERT_TRUE(salts_enrich_write(0, salts_json(salts_of(0), 0)));
                    EXPECT_EQ(match_bundle_state(0).value()["complete"], false);
                  },
                  {{"match_0.enrich.json",
                    R"({"bans":[3],"extra":1,"salts":{"cluster":0,"metadata_salt":777,"replay_salt":888,"valid_through":5,)"
                    R"("processing_through":6,"meta_url":"http://replay0.valve.net/1422450/0_777.meta.bz2"},)"
                    R"("complete":{"metadata":false,"salts":true,"paths":false,"bans":true},"bundle_ready":false})"}}},
        FilesCase{"ARecordThatIsNoObjectGivesWayToTheDefault",
                  [](CacheFolder& folder) {
                    // A load hands out the array as it stands; the write after it starts again
                    // from the default.
                    folder.put("match_3.enrich.json", "[1]");
                    EXPECT_EQ(enrich_record_load(3), Json::array({1}));
                    ASSERT_TRUE(enrich_record_set_bans(3, std::nullopt));
                  },
                  {{"match_3.enrich.json", R"({"salts":)" + kNullSalts + R"(,"bans":null,"complete":)" +
                                               kNoneComplete + R"(,"bundle_ready":false})"}}},
        FilesCase{"MetadataThatDecodesToNothingHasNoPaths",
                  [](CacheFolder& folder) {
                    // Decompresses well, but 0x12 announces five bytes and one follows, so the
                    // message cannot be parsed. The file still counts as metadata in the record,
                    // with no paths.
                    folder.put("match_5.pb.gz", gzipped({0x12, 0x05, 0x01}));
                    EXPECT_EQ(match_bundle_state(5).value()["paths_present"], false);
                  },
                  {{"match_5.enrich.json", R"({"salts":)" + kNullSalts +
                                               R"(,"bans":null,"complete":{"metadata":true,"salts":false,"paths":false,"bans":false},"bundle_ready":false})"}}},
        FilesCase{"AWholeBundleIsReady",
                  [](CacheFolder& folder) {
                    // Metadata with paths, salts and bans arrive in separate steps; with all four
                    // flags true, bundle_ready turns true.
                    folder.put("match_7.pb.gz", gzipped(encoded(sample_match(7, 2, true))));
                    ASSERT_TRUE(salts_enrich_write(7, salts_json(salts_of(3), 7)));
                    const std::uint32_t bans[] = {12, 48};
                    ASSERT_TRUE(enrich_record_set_bans(7, bans));
                    EXPECT_EQ(json_dump(match_bundle_state(7).value()),
                              R"({"paths_present":true,"bans":[12,48],"complete":true})");
                  },
                  {{"match_7.enrich.json",
                    R"({"salts":{"cluster":3,"metadata_salt":777,"replay_salt":888,"valid_through":5,"processing_through":6,)"
                    R"("meta_url":"http://replay3.valve.net/1422450/7_777.meta.bz2"},"bans":[12,48],)"
                    R"("complete":{"metadata":true,"salts":true,"paths":true,"bans":true},"bundle_ready":true})"}}},
        FilesCase{"AnIndexThatIsNoArrayIsLeftAlone",
                  [](CacheFolder& folder) {
                    folder.put("matches.json", R"({"match_id":"8"})");
                    // Succeeds without touching the index, and still writes the record of the
                    // match.
                    ASSERT_TRUE(cache_index_update(8));
                  },
                  {{"matches.json", R"({"match_id":"8"})"},
                   {"match_8.enrich.json", R"({"salts":)" + kNullSalts + R"(,"bans":null,"complete":)" +
                                               kNoneComplete + R"(,"bundle_ready":false})"}}},
        FilesCase{"OnlyATextIdIsRefreshedAndInPlace",
                  [](CacheFolder& folder) {
                    // The number 9 is not the text "9", so the first entry stays. In the third,
                    // salts and paths_present are replaced in their places, x is kept, and bans
                    // and complete are appended.
                    folder.put("matches.json",
                               R"([{"match_id":9},{"match_id":"1"},{"match_id":"9","salts":1,"paths_present":1,"x":0}])");
                    ASSERT_TRUE(cache_index_update(9));
                    ASSERT_TRUE(cache_index_update(4));  // no entry: none is made
                  },
                  {{"matches.json", R"([{"match_id":9},{"match_id":"1"},{"match_id":"9","salts":)" + kNullSalts +
                                        R"(,"paths_present":false,"x":0,"bans":null,"complete":false}])"}}},
        FilesCase{"ARenewedEntryGoesInNumericOrder",
                  [](CacheFolder& folder) {
                    // Ids sort by value from high to low: 12, 10, 9, where a sort of the texts
                    // would put 9 first. Entries without a numeric text id, "abc" and 7, follow in
                    // their old order.
                    folder.put("matches.json",
                               R"([{"match_id":"9"},{"match_id":"abc"},{"match_id":"10"},{"match_id":"+12","old":1},7])");
                    ASSERT_TRUE(cache_index_put(12, Json{{"match_id", "12"}}));
                  },
                  // "+12" is another entry's text: it stays, before the new one of equal value.
                  {{"matches.json",
                    R"([{"match_id":"+12","old":1},{"match_id":"12"},{"match_id":"10"},{"match_id":"9"},{"match_id":"abc"},7])"}}},
        FilesCase{"AnIndexOfAnObjectBecomesOneEntry",
                  [](CacheFolder& folder) {
                    // Unlike an update, a put replaces an index that is no array with a new one.
                    folder.put("matches.json", R"({"a":1})");
                    ASSERT_TRUE(cache_index_put(0, Json{{"match_id", "0"}}));
                  },
                  {{"matches.json", R"([{"match_id":"0"}])"}}}),
    [](const auto& info) { return info.param.name; });

TEST(CacheReadTest, DamagedFilesReadAsNothing) {
  CacheFolder folder;
  const std::string whole = gzipped(encoded(sample_match(kMatch, 2, true)));
  // A gzip file ends in a checksum and the data's length, four bytes each. Cutting the last four
  // loses the length alone, and the file must still be refused although its data is complete.
  folder.put("match_31415926.pb.gz", whole.substr(0, whole.size() - 4));
  EXPECT_TRUE(cached_metadata_json(ReflectionOverlay{}, kMatch).is_null());
  EXPECT_EQ(match_bundle_state(kMatch).value()["paths_present"], false);

  folder.put("match_31415926.pb.gz", whole);
  EXPECT_EQ(cached_metadata_json(ReflectionOverlay{}, kMatch)["match_info"]["match_id"], "31415926");

  folder.put("bad.json", "{\"a\":\"\xff\"}");
  EXPECT_FALSE(metadata_cache_read("bad.json"));
  folder.put("bad.json", "[1,");
  EXPECT_FALSE(metadata_cache_read("bad.json"));
  folder.put("other.json", "[1,2]");
  EXPECT_EQ(metadata_cache_read("other.json"), Json::array({1, 2}));
  // Nothing was recorded as present for the truncated file, so the record still equals the
  // default; a file that decompresses but does not parse would have set complete.metadata, as for
  // match 5 above.
  EXPECT_EQ(enrich_record_load(kMatch), enrich_record_default());
}

TEST(CacheReadTest, EqualDataGivesEqualFilesWithoutATimeStamp) {
  CacheFolder folder;
  const Bytes contents = encoded(sample_match(kMatch, 12, true));
  const Bytes first = gzip_compress(contents).value();
  EXPECT_EQ(first, gzip_compress(contents).value());
  ASSERT_GE(first.size(), 10u);
  // Bytes 4 to 7 of a gzip header are the modification time; zero stands for none.
  EXPECT_EQ(Bytes(first.begin() + 4, first.begin() + 8), Bytes(4, 0));
  EXPECT_EQ(gzip_decompress(first, 1u << 20).value(), contents);
  // One byte too few is a failure, not a shortened result.
  EXPECT_FALSE(gzip_decompress(first, contents.size() - 1));
}

TEST(CacheWriteTest, PlainFileNamesOnly) {
  CacheFolder folder;
  testing::LogCapture logs;
  for (const char* name : {"../escape.json", "a/b.json", "..", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(metadata_cache_write_json(name, Json::object()));
  }
  EXPECT_FALSE(std::filesystem::exists(folder.dir().parent_path() / "escape.json"));
  EXPECT_FALSE(metadata_cache_read("../matches.json"));
}

// Salts and bans of one match set from eight threads at once, and eight
// matches entered in the index at once: every change survives.
TEST(CacheConcurrencyTest, ConcurrentWritersLoseNothing) {
  CacheFolder folder;
  constexpr int kThreads = 8;
  constexpr int kRounds = 20;
  // Holds every thread until all eight are running, so that their writes can overlap.
  std::barrier start(kThreads);
  std::vector<std::jthread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        // Even threads write salts and odd ones bans into the same file. Each write has to keep
        // the other part of the record, so without exclusion one side could erase what the other
        // had just written.
        if (t % 2 == 0) {
          ASSERT_TRUE(salts_enrich_write(kMatch, salts_json(salts_of(100 + t), kMatch)));
        } else {
          const std::uint32_t bans[] = {static_cast<std::uint32_t>(t)};
          ASSERT_TRUE(enrich_record_set_bans(kMatch, bans));
        }
        ASSERT_TRUE(match_bundle_state(kMatch));
      }
      ASSERT_TRUE(cache_index_put(1000 + t, Json{{"match_id", std::to_string(1000 + t)}}));
    });
  }
  // Destroying a jthread joins it, so all writes are done before the checks.
  threads.clear();
  const Json record = enrich_record_load(kMatch);
  // Which thread wrote last is open, so the check asks for a value and not for a particular one.
  EXPECT_FALSE(record["salts"]["cluster"].is_null());
  EXPECT_FALSE(record["bans"].is_null());
  EXPECT_EQ(record["complete"]["salts"], true);
  EXPECT_EQ(record["complete"]["bans"], true);
  const std::vector<Json> index = cache_index_load();
  ASSERT_EQ(index.size(), static_cast<std::size_t>(kThreads));
  // Highest id first: index 0 holds 1007 and index 7 holds 1000.
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(index[t]["match_id"], std::to_string(1000 + kThreads - 1 - t));
}

// A file where the cache folder should be: every write fails, says so
// once, and reports it.
TEST(CacheWriteTest, AnUnwritableFolderGivesWarningsAndNoSuccess) {
  CacheFolder folder;
  std::filesystem::create_directories(folder.dir().parent_path());
  // A regular file takes the folder's path; the parent must exist for it to be created, and the
  // temporary stream closes it at the end of the statement.
  std::ofstream(folder.dir()) << "not a folder";
  testing::LogCapture logs;
  EXPECT_FALSE(salts_enrich_write(kMatch, salts_json(salts_of(1), kMatch)));
  EXPECT_FALSE(match_bundle_state(kMatch));
  EXPECT_FALSE(cache_index_put(kMatch, Json{{"match_id", "31415926"}}));
  const auto warnings = logs.matching(log::Level::Warn, "metadata_cache");
  // One warning for each of the three calls, in call order: the salts, the bundle state, the
  // index.
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_NE(warnings[0].find("match_31415926.enrich.json"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[2].find("matches.json"), std::string::npos) << warnings[2];
}

}  // namespace
}  // namespace qm::reader::test
