// The salts resolve scan over the fake game's salts cache, and the bans
// backfill against a replay service on loopback serving real demo files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "fake_http_server.h"
#include "fake_game/scan_objects.h"
#include "jobs_test_support.h"
#include "log_capture.h"
#include "reader/fake_game_suite.h"
#include "reader/scan_jobs/bans_backfill.h"
#include "reader/scan_jobs/salts_resolve.h"
#include "reader/metadata/enrich_record.h"
#include "reader/metadata/metadata_test_support.h"
#include "reader/memory_scans/scan_memory.h"
#include "reader/memory_scans/scan_gate.h"
#include "replay/demo_writer.h"

namespace qm::reader::test {
namespace {

using fixture::DemoWriter;
using fixture::NetMessages;

constexpr std::uint64_t kMatch = 41'600'001;

struct SaltsScene {
  std::uint64_t client_base = 0;
};

// The scene holds one cached match, so any other match id is a miss. The result fields all carry
// different numbers, so two salts read from each other's place would show in the comparison.
fake_game::Layout build_salts_scene(SaltsScene& scene) {
  fake_game::Layout layout;
  scene.client_base = layout.place("client.base");
  fake_game::offsets_table_place(layout, "citadel_gcmessages_client.proto",
                                 fake_game::offsets_entries(std::vector<std::pair<std::size_t, std::uint32_t>>{{10, 24}}));
  const fake_game::SaltsNodeValues nodes[] = {
      {kMatch, {.result = 1, .replay_salt = 111, .metadata_salt = 222, .valid_through = 9, .cluster = 333,
                .processing_through = 10}},
  };
  fake_game::salts_cache_place(layout, nodes);
  return layout;
}

class SaltsResolveTest : public FakeGameSuite<SaltsScene, build_salts_scene> {
 protected:
  // No value comes back both when another scan holds the gate and when the cache has no entry for
  // the match; the tests tell the two apart through scan_gate_holder().
  std::optional<ResolvedSalts> resolve(std::uint64_t match_id) {
    return salts_resolve_scan(scans_, static_cast<std::uint32_t>(game_->pid()), scene_->client_base, match_id);
  }

  ScanMemory scans_;
};

// On Linux getpriority takes a thread id under PRIO_PROCESS, so this reads the priority of the
// calling thread alone and not that of the whole process.
int own_priority() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }

TEST_F(SaltsResolveTest, BusyGateGivesNoneAndAReadingGivesClusterAndBothSalts) {
  {
    // The gate stays taken until this object leaves the block. The resolve below runs on the same
    // thread, so it has to give up at once: waiting for the gate would never end.
    auto other = scan_gate_try_enter("history");
    ASSERT_TRUE(other);
    EXPECT_EQ(resolve(kMatch), std::nullopt);
    // The refused scan must not replace the holder's name with its own.
    EXPECT_EQ(scan_gate_holder()->name, "history");
  }
  const int priority = own_priority();
  EXPECT_EQ(resolve(kMatch), (ResolvedSalts{.cluster = 333, .metadata_salt = 222, .replay_salt = 111}));
  // The calling pool thread keeps its priority; the gate is free again.
  EXPECT_EQ(own_priority(), priority);
  EXPECT_FALSE(scan_gate_holder());
}

TEST_F(SaltsResolveTest, MatchZeroEntersAndLeavesTheGate) {
  EXPECT_EQ(resolve(0), std::nullopt);
  // 41600008 is a real id that the single cached entry does not match, so this scan goes past the
  // zero check and still finds nothing.
  EXPECT_EQ(resolve(kMatch + 7), std::nullopt);
  // Entering succeeds only if both empty-handed scans gave the gate back. The temporary entry is
  // dropped at the end of the statement.
  EXPECT_TRUE(scan_gate_try_enter("after"));
}

constexpr std::uint64_t kBanMatch = 41'700'002;
// The file name joins kBanMatch with replay salt 5, so the tests that expect a download must store
// that salt; any other would ask for a path without a prepared reply.
const std::string kReplayPath = "/1422450/41700002_5.dem.bz2";

class BansBackfillTest : public ::testing::Test {
 protected:
  Json backfill() {
    const std::string pattern = "127.0.0.{}:" + std::to_string(server_.port());
    return bans_backfill_job(kBanMatch, [&](std::uint32_t cluster, std::uint64_t match, std::uint32_t salt) {
      return stream_extract_bans_at(replay_url(pattern, cluster, match, salt));
    });
  }
  // Writes a whole new record built from the defaults, so bans stored by an earlier call do not
  // survive it. The file name has to carry the same id as kBanMatch.
  void store_salts(const std::string& salts_json_text) {
    Json record = enrich_record_default();
    record["salts"] = Json::parse(salts_json_text);
    folder_.put("match_41700002.enrich.json", json_dump(record));
  }
  // Packs all the messages into a single demo packet and compresses it with bzip2, the form the
  // replay path's suffix promises.
  void serve(const NetMessages& messages) {
    server_.reply(kReplayPath, 200, as_text(fixture::bzip2_compress(DemoWriter().packet(messages).bytes())),
                  "application/octet-stream");
  }
  // Loads the record afresh from the cache, so a test sees what was kept and not just what the job
  // answered.
  Json stored_bans() { return enrich_record_load(kBanMatch)["bans"]; }

  CacheFolder folder_;
  qm::testing::FakeHttpServer server_;
  qm::testing::LogCapture logs_;
};

TEST_F(BansBackfillTest, SaltsMissingZeroOrOfAnotherTypeAreNotResolved) {
  const std::string kNotResolved = R"({"attempted":false,"bans":null,"note":"salts not resolved yet"})";
  EXPECT_EQ(json_dump(backfill()), kNotResolved);
  // In turn: a zero cluster, a missing salt, a cluster given as text, a negative one and a
  // fractional one. The call before the loop covers a match with no record at all.
  for (const char* salts : {R"({"cluster":0,"replay_salt":5})", R"({"cluster":1})", R"({"cluster":"1","replay_salt":5})",
                            R"({"cluster":-1,"replay_salt":5})", R"({"cluster":1.5,"replay_salt":5})"}) {
    store_salts(salts);
    EXPECT_EQ(json_dump(backfill()), kNotResolved) << salts;
  }
  // The refusal has to come before the network is touched, not after a failed download.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(BansBackfillTest, BansFoundAreStoredIndexedAndLogged) {
  folder_.put("matches.json", R"([{"match_id":"41700002","bans":null}])");
  // The cluster's low 32 bits name the replay host.
  store_salts(R"({"cluster":4294967297,"replay_salt":5})");
  NetMessages messages;
  // Message 4 comes first and must be passed over to reach the bans in 366. The heroes are given
  // as 15, 7 so that a sorted result would fail the checks below.
  messages.add(4, fixture::ByteVec{1, 2}).add(366, fixture::banned_heroes_message({15, 7}, true));
  serve(messages);
  EXPECT_EQ(json_dump(backfill()), R"({"attempted":true,"bans":[15,7],"note":"bans found"})");
  EXPECT_EQ(stored_bans(), Json::parse("[15,7]"));
  EXPECT_EQ(Json::parse(*folder_.file("matches.json"))[0]["bans"], Json::parse("[15,7]"));
  EXPECT_EQ(logs_.matching(log::Level::Info, "bans backfilled"),
            std::vector<std::string>{"match 41700002: bans backfilled on demand: [15, 7]"});
}

TEST_F(BansBackfillTest, NoBanPhaseStoresAnEmptyListAndAFailedDownloadKeepsEarlierBans) {
  store_salts(R"({"cluster":1,"replay_salt":5})");
  NetMessages chatter;
  // The parentheses make ten bytes of value 1. The demo is readable but has no ban message, which
  // is a finished answer and not a failure.
  chatter.add(3, fixture::ByteVec(10, 1));
  serve(chatter);
  EXPECT_EQ(json_dump(backfill()), R"({"attempted":true,"bans":[],"note":"replay has no ban phase"})");
  EXPECT_EQ(stored_bans(), Json::array());

  // A list that neither run produces: if the failed download below wrote null or an empty list,
  // the last read of the record would show it.
  ASSERT_TRUE(enrich_record_set_bans(kBanMatch, std::vector<std::uint32_t>{9}));
  server_.reply(kReplayPath, 404, "gone");
  const Json failed = backfill();
  EXPECT_EQ(failed["attempted"], false);
  EXPECT_TRUE(failed["bans"].is_null());
  // The note's wording depends on how the download failed, so only its presence is checked.
  EXPECT_TRUE(failed["note"].is_string() && !failed["note"].get<std::string>().empty());
  EXPECT_EQ(std::vector<std::string>({"attempted", "bans", "note"}),
            (std::vector<std::string>{failed.begin().key(), std::next(failed.begin()).key(),
                                      std::next(failed.begin(), 2).key()}));
  EXPECT_EQ(stored_bans(), Json::parse("[9]"));
  // Covers the whole test: neither the empty list, nor the direct store, nor the failed download
  // may log a backfill.
  EXPECT_TRUE(logs_.matching(log::Level::Info, "bans backfilled").empty());
}

}  // namespace
}  // namespace qm::reader::test
