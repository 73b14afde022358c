/*
 * Drives single passes of the details sweep over records in a test database and checks what each
 * pass copies, retries, uploads and returns as its sleep. A test first stores match records, and
 * where needed an enrich record beside them, then runs a pass and reads back the record, the log
 * and the requests the fake servers saw. Time comes from a clock the tests move by hand, so due
 * times can be checked to the millisecond. The replay server answers 404 until a test serves a
 * demo, which is how a failed retry is produced.
 */
#include "matches/details_sweep.h"

#include <functional>

#include <fmt/format.h>

#include "fixtures/replay/demo_writer.h"
#include "reader/metadata/enrich_record.h"
#include "sweeps_fixture.h"

namespace qm::matches::testing {
namespace {

constexpr std::uint64_t kMatch = 900;
constexpr std::uint32_t kBannedHeroesType = 366;
// Both paths are built from the match id and a salt: 900 with replay salt 6, as insert_known
// stores it, and 900 with metadata salt 5, as put_meta_url stores it. Changing a salt in one place
// breaks the match with the other.
const std::string kReplayPath = "/1422450/900_6.dem.bz2";
const std::string kMetaPath = "/1422450/900_5.meta.bz2";

class DetailsSweepTest : public SweepsTest {
 protected:
  // The result is the time to sleep before the next pass. `first` marks the first pass, which also
  // reaches old records that later passes skip.
  Millis pass(bool first = false) { return match_details_sweep_pass(matches::match_work(app_), first); }

  // A record whose replay salts are known, stored `age` ago.
  void insert_known(const std::string& id, std::int64_t age, const std::string& more = "") {
    // `more` is spliced in as raw JSON members without a leading comma. A negative `age` puts
    // storedAt in the future, which the due-time cases use.
    insert_raw(id, fmt::format(R"({{"matchId":"{}","storedAt":{},"clusterId":"4","replaySalt":"6"{}}})", id,
                               now_ms() - age, more.empty() ? "" : "," + more));
  }
  // A missing counter gives nothing rather than 0, so a test can tell "never retried" from a
  // stored number.
  std::optional<std::int64_t> attempts(const std::string& id) {
    const Json r = record(id);
    if (!r.contains("replayRetryAttempts")) return std::nullopt;
    return r["replayRetryAttempts"].get<std::int64_t>();
  }
  // Without this call a bans retry for match 900 ends in HTTP 404.
  void serve_demo(const fixture::NetMessages& messages) {
    const fixture::ByteVec compressed = fixture::bzip2_compress(fixture::DemoWriter().packet(messages).bytes());
    replay_.reply(kReplayPath, 200, std::string(compressed.begin(), compressed.end()), "application/octet-stream");
  }
  // Leaves bans null and both completion flags false, so bans and paths are both still open, and
  // points meta_url at the fake replay server so that the paths retry can be seen there.
  void put_meta_url() {
    put_enrich(kMatch, fmt::format(R"({{"salts":{{"cluster":4,"metadata_salt":5,"replay_salt":6,"meta_url":"{}{}"}},)"
                                   R"("bans":null,"complete":{{"paths":false,"bans":false}}}})",
                                   replay_.origin(), kMetaPath));
  }
};

TEST_F(DetailsSweepTest, AMonthOldRecordGetsTheSidecarSaltsOnTheFirstPassOnly) {
  insert_raw("900", fmt::format(R"({{"matchId":"900","storedAt":{}}})", now_ms() - 30 * kDay));
  put_enrich(kMatch, R"({"salts":{"cluster":4,"metadata_salt":5,"replay_salt":6,"valid_through":1700000600,)"
                     R"("processing_through":-3,"meta_url":null}})");
  // Thirty days is too old for an ordinary pass, so the salts lying ready in the enrich record
  // stay uncopied.
  EXPECT_EQ(pass(false), kSweepIdleSleep);
  EXPECT_FALSE(record("900").contains("replaySalt"));

  // The copied salts turn into strings while validThrough stays a number. The negative
  // processing_through and the null meta_url leave no key behind. saltsSent comes from the one
  // details upload that the same pass makes.
  EXPECT_EQ(pass(true), kSweepBusySleep);
  EXPECT_EQ(json_dump(record("900")),
            R"({"matchId":"900","storedAt":)" + std::to_string(now_ms() - 30 * kDay) +
                R"(,"clusterId":"4","metadataSalt":"5","replaySalt":"6","validThrough":1700000600,"saltsSent":true})");
  EXPECT_EQ(log_.matching(log::Level::Info, "match 900: salts backfilled from sidecar").size(), 1u);
  EXPECT_EQ(details_requests(), 1u);
}

// One timing case: how long ago the record was stored, what else it holds, and whether the pass
// must retry. The sleep is checked in both outcomes.
struct DueCase {
  std::string name;
  std::int64_t stored_age;                        // ms before now
  std::function<std::string(std::int64_t)> more;  // further keys, from now in ms
  std::optional<std::int64_t> attempt;            // written by a retry; nothing: no retry
  Millis sleep;
};

// DetailsSweepTest is already a gtest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DueTimesTest : public DetailsSweepTest, public ::testing::WithParamInterface<DueCase> {};

TEST_P(DueTimesTest, RetriesExactlyWhenDue) {
  const DueCase& c = GetParam();
  const std::int64_t now = now_ms();
  // A case without further keys holds an empty std::function, and calling that would throw.
  insert_known("900", c.stored_age, c.more ? c.more(now) : "");
  EXPECT_EQ(pass(), c.sleep);
  if (c.attempt) {
    EXPECT_EQ(attempts("900"), c.attempt);
    EXPECT_EQ(record("900")["replayRetryLastAt"], now);
    EXPECT_EQ(log_.matching(log::Level::Info, fmt::format("match 900: bans retry (attempt {}): HTTP 404", *c.attempt))
                  .size(),
              1u);
  } else {
    // The record may hold the time of an earlier retry, so only a time equal to now would show
    // that this pass retried.
    EXPECT_FALSE(record("900").contains("replayRetryLastAt") &&
                 record("900")["replayRetryLastAt"] == now);
    EXPECT_TRUE(replay_.requests().empty());
  }
}

constexpr std::int64_t kMin = 60'000;
// The returned function runs when the test does, long after this call has ended, so it captures
// its arguments by copy. The format is known only at run time, hence fmt::runtime. A format may
// use {ms}, {s} or neither.
std::function<std::string(std::int64_t)> keys(std::string format, std::int64_t offset = 0) {
  return [format, offset](std::int64_t now) {
    return fmt::format(fmt::runtime(format), fmt::arg("ms", now + offset), fmt::arg("s", (now + offset) / 1000));
  };
}

// A retry is due ten minutes after storedAt or after the last retry, or a minute after
// processingThrough, and reaching the exact millisecond counts as due. When nothing is due yet,
// the sleep is the time left, held between ten minutes and an hour. Stored 7 minutes ago leaves 3
// minutes, so it sleeps 10; an age of -15 minutes leaves 15 + 10 = 25 and sleeps 25; an age of
// -110 minutes leaves 120 and sleeps 60. Eight attempts, a passed validThrough or an age of eight
// days end the retries.
INSTANTIATE_TEST_SUITE_P(
    Cases, DueTimesTest,
    ::testing::Values(
        DueCase{"ProcessingThroughPlusAMinuteAhead", 60 * kMin, keys(R"("processingThrough":{s})", 19 * kMin), {},
                Millis(20 * kMin)},
        DueCase{"ProcessingThroughPlusAMinuteReached", 60 * kMin, keys(R"("processingThrough":"{s}")", -kMin), 1,
                Millis(3'600'000)},
        DueCase{"StoredAtPlusTenMinutesAhead", 10 * kMin - 1, {}, {}, Millis(600'000)},
        DueCase{"StoredAtPlusTenMinutesReached", 10 * kMin, {}, 1, Millis(3'600'000)},
        DueCase{"LastRetryTooRecent", 60 * kMin, keys(R"("replayRetryLastAt":{ms},"replayRetryAttempts":2)", -599'999),
                {}, Millis(600'000)},
        DueCase{"LastRetryTenMinutesAgo", 60 * kMin, keys(R"("replayRetryLastAt":{ms},"replayRetryAttempts":2)", -10 * kMin),
                3, Millis(3'600'000)},
        DueCase{"LastRetryBeatsProcessingThrough", 60 * kMin,
                keys(R"("replayRetryLastAt":{ms},"processingThrough":1)", -5 * kMin), {}, Millis(600'000)},
        DueCase{"AttemptSevenBecomesEight", 60 * kMin, keys(R"("replayRetryAttempts":7)"), 8, Millis(3'600'000)},
        DueCase{"AttemptEightEndsTheRetries", 60 * kMin, keys(R"("replayRetryAttempts":8)"), {}, Millis(3'600'000)},
        DueCase{"ValidThroughPassed", 60 * kMin, keys(R"("validThrough":{s})", -1000), {}, Millis(3'600'000)},
        DueCase{"EightDaysOld", 8 * 24 * 60 * kMin, {}, {}, Millis(3'600'000)},
        DueCase{"ThreeMinutesAheadSleepsTenMinutes", 7 * kMin, {}, {}, Millis(600'000)},
        DueCase{"TwentyFiveMinutesAheadSleepsTwentyFive", -15 * kMin, {}, {}, Millis(25 * kMin)},
        DueCase{"TwoHoursAheadSleepsAnHour", -110 * kMin, {}, {}, Millis(3'600'000)}),
    [](const auto& info) { return info.param.name; });

TEST_F(DetailsSweepTest, TwoRetriesAPassAndTheThirdWaits) {
  for (const char* id : {"901", "902", "903"}) insert_known(id, kHour);
  // The busy sleep brings the next pass round soon, because one due record is left over.
  EXPECT_EQ(pass(), kSweepBusySleep);
  // The newest first: all were stored at once, so the query's order decides.
  int retried = 0;
  for (const char* id : {"901", "902", "903"}) retried += attempts(id).has_value();
  EXPECT_EQ(retried, 2);
  EXPECT_EQ(replay_.requests().size(), 2u);
}

TEST_F(DetailsSweepTest, BansFoundOrNoneAreWrittenAndRaiseTheFlag) {
  struct Case {
    const char* name;
    fixture::NetMessages messages;
    std::string line;
    std::string bans;
  };
  // The second demo can be read but carries no banned-heroes message. That resolves to an empty
  // list, which is an answer, unlike null, which keeps the bans open.
  const std::vector<Case> cases = {
      {"found", fixture::NetMessages().add(kBannedHeroesType, fixture::banned_heroes_message({5, 9}, true)),
       "match 900: bans resolved on retry (attempt 1): [5, 9]", "[5,9]"},
      {"none", fixture::NetMessages().add(4, fixture::ByteVec{1, 2, 3}), "match 900: bans resolved on retry (attempt 1): []",
       "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh record, or the counter of the first would make the second log
    // attempt 2. put_meta_url likewise sets the bans back to null.
    ASSERT_TRUE(store_->exec("DELETE FROM match_history"));
    log_.clear();
    insert_known("900", kHour, R"("saltsSent":true)");
    put_meta_url();
    serve_demo(c.messages);
    EXPECT_EQ(pass(), kSweepIdleSleep);
    EXPECT_EQ(log_.matching(log::Level::Info, c.line).size(), 1u);
    EXPECT_EQ(json_dump(reader::enrich_record_load(kMatch)["bans"]), c.bans);
    EXPECT_EQ(record("900")["bansOk"], true);
    // The metadata file is not served, so the paths stay open although the bans were resolved.
    EXPECT_FALSE(record("900").contains("pathsOk"));
  }
  // A retry counts: the details go up with the bans.
  EXPECT_EQ(details_requests(), 2u);
}

TEST_F(DetailsSweepTest, AMissingReplayIsLoggedAndThePathsRetryStillRuns) {
  insert_known("900", kHour);
  put_meta_url();
  EXPECT_EQ(pass(), kSweepIdleSleep);
  const auto lines = log_.matching(log::Level::Info, "match 900: bans retry (attempt 1): HTTP 404");
  EXPECT_EQ(lines.size(), 1u);
  // The failed bans retry does not end the work on the record: the metadata file is still asked
  // for in the same pass.
  EXPECT_EQ(replay_.requests_to(kMetaPath).size(), 1u);
  EXPECT_EQ(json_dump(reader::enrich_record_load(kMatch)["bans"]), "null");
  EXPECT_FALSE(record("900").contains("bansOk"));
}

TEST_F(DetailsSweepTest, BothResolvedRaisesTheFlagsWithoutAnAttempt) {
  // saltsSent is already set and no retry is made, so there is no reason left to upload details;
  // the test expects no request at all.
  insert_known("900", kHour, R"("saltsSent":true)");
  put_enrich(kMatch, R"({"bans":[1],"complete":{"paths":true,"bans":true}})");
  EXPECT_EQ(pass(), kSweepIdleSleep);
  EXPECT_EQ(record("900")["pathsOk"], true);
  EXPECT_EQ(record("900")["bansOk"], true);
  EXPECT_FALSE(attempts("900"));
  EXPECT_TRUE(replay_.requests().empty());
  EXPECT_EQ(details_requests(), 0u);
}

TEST_F(DetailsSweepTest, PausedDetailsStillReachTheUploadWhichReturnsAtOnce) {
  UploadPauses& pauses = tracking_->pauses();
  pauses.details_endpoint_misses = 3;
  // One millisecond short of an hour, so the pause still holds in the first pass and ends with the
  // one-millisecond step below.
  pauses.details_pause_started_at = now_ms() - kHour + 1;
  insert_raw("901", fmt::format(R"({{"matchId":"901","storedAt":{}}})", now_ms() - kHour));
  put_enrich(901, R"({"salts":{"cluster":4,"metadata_salt":5,"replay_salt":6}})");
  insert_known("900", kHour);
  insert_known("902", kHour, R"("bansOk":true)");

  EXPECT_EQ(pass(true), kSweepBusySleep);  // salts copied
  EXPECT_EQ(record("901")["replaySalt"], "6");
  EXPECT_TRUE(attempts("900"));
  EXPECT_EQ(details_requests(), 0u);
  // An upload turned away by the pause does not count as a further miss.
  EXPECT_EQ(pauses.details_endpoint_misses.load(), 3u);

  // An hour after the pause began the sweep lowers the misses, and the
  // details go again.
  clock_.advance(Millis(1));
  EXPECT_EQ(pass(), kSweepBusySleep);  // the next retries are ten minutes off
  EXPECT_EQ(pauses.details_endpoint_misses.load(), 0u);  // a success resets them
  // Three requests, as many as there are records: what the pause held back is sent once it is
  // over.
  EXPECT_EQ(details_requests(), 3u);
}

TEST_F(DetailsSweepTest, PausedBuildsAreNotUploaded) {
  insert_raw("900", R"({"matchId":"900","buildsResolved":true,"heroBuilds":{"players":[{"a":1}]}})");
  // The pause began a second ago. Advancing the clock by an hour takes it past its end, and the
  // next pass sends the builds.
  tracking_->pauses().builds_pause_started_at = now_ms() - 1000;
  EXPECT_EQ(pass(), kSweepIdleSleep);
  EXPECT_EQ(builds_requests(), 0u);
  clock_.advance(Millis(kHour));
  EXPECT_EQ(pass(), kSweepIdleSleep);
  EXPECT_EQ(builds_requests(), 1u);
  EXPECT_EQ(record("900")["buildsSent"], true);
}

TEST_F(DetailsSweepTest, ACorruptRowOrAVanishedRecordStopsNothing) {
  insert_raw("899", "{not json", now_ms());
  // The newest record's builds upload deletes the next one before its turn.
  insert_raw("898", fmt::format(R"({{"matchId":"898","playedAt":{},"buildsResolved":true,)"
                                R"("heroBuilds":{{"players":[{{"a":1}}]}}}})",
                                now_ms()));
  // playedAt sets the order of the pass: 898 now, 900 a second earlier, 901 two seconds earlier.
  // So 900 is deleted after the pass has begun but before its turn, and 901 shows that the pass
  // goes on.
  insert_known("900", kHour, fmt::format(R"("playedAt":{})", now_ms() - 1000));
  insert_known("901", kHour, fmt::format(R"("playedAt":{})", now_ms() - 2000));
  MatchEndpoints::backend().on(MatchEndpoints::kBuilds, [this](const httplib::Request&, httplib::Response& res) {
    (void)store_->exec("DELETE FROM match_history WHERE match_id = '900'");
    res.status = 200;
    res.set_content("{}", "application/json");
  });
  EXPECT_EQ(pass(), kSweepIdleSleep);
  EXPECT_EQ(attempts("901"), 1);
  EXPECT_EQ(data_text("899"), "{not json");
  EXPECT_EQ(data_text("900"), "<none>");
  // A record that vanished must leave no trace: no replay is fetched for it and no enrich file is
  // written.
  EXPECT_TRUE(replay_.requests_to(kReplayPath).empty());
  EXPECT_FALSE(reader::metadata_cache_read(reader::enrich_record_file(kMatch)));
}

}  // namespace
}  // namespace qm::matches::testing
