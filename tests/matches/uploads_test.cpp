/*
 * Drives the details and hero-builds uploads of one match against a stub backend, with a clock
 * moved by hand. A test stores a raw match record, and bans come separately from the enrich record
 * in the metadata cache. The upload call turns these into a request, and the test then reads the
 * request body, the flags written to the record and the log. The two uploads pause independently,
 * and their pause state lasts from call to call, so the order of calls and clock steps within a
 * test matters. An upload returns false when its request failed, and true also when there was
 * nothing to send or it was paused.
 */
#include "matches/uploads.h"

#include "avail_fixture.h"
#include "reader/metadata/cache_files.h"

namespace qm::matches::testing {
namespace {

constexpr std::uint64_t kMatch = 800;

class UploadsTest : public AvailTest {
 protected:
  void put_bans(const std::string& bans) {
    // The argument is spliced in as JSON text, so "null" becomes a JSON null and "[]" an empty
    // array. Text that does not parse makes value() throw.
    ASSERT_TRUE(reader::metadata_cache_write_json(reader::enrich_record_file(kMatch),
                                                  json_parse(R"({"bans":)" + bans + "}").value()));
  }
  std::vector<qm::testing::RecordedRequest> details() const {
    return MatchEndpoints::backend().requests_to(MatchEndpoints::kDetails);
  }
  std::vector<qm::testing::RecordedRequest> builds() const {
    return MatchEndpoints::backend().requests_to(MatchEndpoints::kBuilds);
  }
  // Reads the record afresh from the store on each call, so it shows the flags as the last upload
  // left them.
  Json record() { return json_parse(data_text("800")).value(); }
};

struct DetailsCase {
  std::string name;
  std::string record;  // the keys after matchId
  std::string bans;    // the enrich record's `bans`; "" for no enrich record
  std::string entry;   // the one entry sent; "" for no request
  std::vector<std::string> flags;
};

// Inherits the fixture and the parameter separately, so the table runs with the same helpers as
// the plain tests.
class DetailsCasesTest : public UploadsTest, public ::testing::WithParamInterface<DetailsCase> {};

TEST_P(DetailsCasesTest, SendsWhatIsStillUnsent) {
  const DetailsCase& c = GetParam();
  MatchEndpoints::backend().reply(MatchEndpoints::kDetails, 200, "{}");
  // The comma is added only when there are further keys, since a trailing comma would make the
  // record invalid JSON.
  insert_raw("800", R"({"matchId":"800")" + (c.record.empty() ? "" : "," + c.record) + "}");
  // An empty string means no enrich record is written at all, which differs from "null" (a record
  // whose bans are null) and from "[]" (bans known to be none).
  if (!c.bans.empty()) put_bans(c.bans);
  EXPECT_TRUE(match_details_upload(matches::match_work(app_), kMatch));
  auto sent = details();
  if (c.entry.empty()) {
    EXPECT_TRUE(sent.empty());
    return;
  }
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, R"({"matches":[{"matchId":"800")" + c.entry + "}]}");
  EXPECT_EQ(sent[0].header("Authorization"), kInstallAuth);
  std::vector<std::string> raised;
  // Flags are collected in this fixed order, so a case must list its flags in the same order. A
  // flag missing from the record counts as false.
  for (const char* flag : {"saltsSent", "bansSent", "swapsSent"})
    if (record().value(flag, false)) raised.push_back(flag);
  EXPECT_EQ(raised, c.flags);
}

// Salts, bans and swaps are judged separately, and one request carries whichever are ready and
// unsent. Ids may be stored as text or number: "4" and 4 both go out as 4. A replaySalt of "0"
// counts as missing and holds back all salt fields, while missing times and a missing metadataSalt
// go out as 0. From ["5",7,-1,2.5,9] only 7 and 9 survive, because text, negative numbers and
// fractions are dropped. An empty ban list is an answer and is sent, but a null one is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, DetailsCasesTest,
    ::testing::Values(
        DetailsCase{"EverythingInOrder",
                    R"("clusterId":"4","metadataSalt":"5","replaySalt":"6","validThrough":100,"processingThrough":200,)"
                    R"("swapsResolved":true,"heroSwaps":[{"from":1,"to":2}])",
                    "[3,1]",
                    R"(,"clusterId":4,"metadataSalt":5,"replaySalt":6,"validThrough":100,"processingThrough":200,)"
                    R"("bannedHeroIds":[3,1],"bansResolved":true,"heroSwaps":[{"from":1,"to":2}],"swapsResolved":true)",
                    {"saltsSent", "bansSent", "swapsSent"}},
        DetailsCase{"MissingSaltTimesAreZero", R"("clusterId":4,"replaySalt":6)", "",
                    R"(,"clusterId":4,"metadataSalt":0,"replaySalt":6,"validThrough":0,"processingThrough":0)",
                    {"saltsSent"}},
        DetailsCase{"NoReplaySaltWithholdsTheSalts", R"("clusterId":"4","metadataSalt":"5","replaySalt":"0")", "",
                    "", {}},
        DetailsCase{"OnlyValidBans", "", R"(["5",7,-1,2.5,9])", R"(,"bannedHeroIds":[7,9],"bansResolved":true)",
                    {"bansSent"}},
        DetailsCase{"EmptyBansAreResolved", "", "[]", R"(,"bannedHeroIds":[],"bansResolved":true)", {"bansSent"}},
        DetailsCase{"NullBansWithheld", R"("clusterId":"4","replaySalt":"6","saltsSent":true)", "null", "", {}},
        DetailsCase{"SwapsWithoutTheKey", R"("swapsResolved":true)", "",
                    R"(,"heroSwaps":[],"swapsResolved":true)", {"swapsSent"}},
        DetailsCase{"AllSent", R"("clusterId":"4","replaySalt":"6","saltsSent":true,"bansSent":true,)"
                               R"("swapsSent":true,"swapsResolved":true)",
                    "[1]", "", {}}),
    [](const auto& info) { return info.param.name; });

TEST_F(UploadsTest, ThreeMissingEndpointRepliesPauseDetailsForAnHour) {
  MatchEndpoints::backend().reply(MatchEndpoints::kDetails, 404, "no such route");
  insert_raw("800", R"({"matchId":"800","clusterId":"4","replaySalt":"6"})");
  const std::string pause_line =
      "match details endpoint not available (HTTP 404: no such route) — backend deploy is behind this client; "
      "pausing uploads for an hour";
  // The first two misses return false without a line at Info or Debug. Only the third starts the
  // pause and logs it, which makes three requests in all.
  EXPECT_FALSE(match_details_upload(matches::match_work(app_), kMatch));
  EXPECT_FALSE(match_details_upload(matches::match_work(app_), kMatch));
  EXPECT_TRUE(log_.matching(log::Level::Info, "details").empty());
  EXPECT_TRUE(log_.matching(log::Level::Debug, "details").empty());
  EXPECT_FALSE(match_details_upload(matches::match_work(app_), kMatch));
  EXPECT_EQ(log_.matching(log::Level::Info, pause_line).size(), 1u);
  EXPECT_EQ(details().size(), 3u);

  // One millisecond before the end the pause still holds: the call returns true, yet the request
  // count stays at 3.
  clock_.advance(Millis(kUploadPauseMs - 1));
  EXPECT_TRUE(match_details_upload(matches::match_work(app_), kMatch));
  EXPECT_EQ(details().size(), 3u);

  // At exactly kUploadPauseMs the pause is over and a fourth request goes out. The count of misses
  // was not cleared by the pause, so this single 404 starts the next one.
  clock_.advance(Millis(1));
  EXPECT_FALSE(match_details_upload(matches::match_work(app_), kMatch));
  EXPECT_EQ(details().size(), 4u);
  EXPECT_EQ(log_.matching(log::Level::Info, pause_line).size(), 2u);  // one more miss pauses again

  // Builds go on meanwhile.
  MatchEndpoints::backend().reply(MatchEndpoints::kBuilds, 200, "{}");
  // The details pause from the last miss is still running here, so a builds request getting
  // through shows that the two pauses are separate.
  insert_raw("801", R"({"matchId":"801","buildsResolved":true,"heroBuilds":{"players":[{"a":1}]}})");
  EXPECT_TRUE(match_builds_upload(matches::match_work(app_), 801));
  EXPECT_EQ(builds().size(), 1u);
}

TEST_F(UploadsTest, AServerErrorIsOnlyDebugAndNeverPauses) {
  MatchEndpoints::backend().reply(MatchEndpoints::kDetails, 500, "oops");
  MatchEndpoints::backend().reply(MatchEndpoints::kBuilds, 500, "oops");
  insert_raw("800", R"({"matchId":"800","clusterId":"4","replaySalt":"6","buildsResolved":true,)"
                    R"("heroBuilds":{"players":[{"a":1}]}})");
  // Four rounds are one more than the three misses that pause details, so a 500 counted as a miss
  // would leave fewer than four requests.
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(match_details_upload(matches::match_work(app_), kMatch));
    EXPECT_FALSE(match_builds_upload(matches::match_work(app_), kMatch));
  }
  EXPECT_EQ(details().size(), 4u);
  EXPECT_EQ(builds().size(), 4u);
  EXPECT_EQ(log_.matching(log::Level::Debug, "match 800: details upload failed: HTTP 500: oops").size(), 4u);
  EXPECT_EQ(log_.matching(log::Level::Debug, "match 800: hero builds upload failed: HTTP 500: oops").size(), 4u);
  EXPECT_TRUE(log_.matching(log::Level::Info, "pausing").empty());
}

TEST_F(UploadsTest, BuildsPauseOnTheFirstMissWhileDetailsGoOn) {
  MatchEndpoints::backend().reply(MatchEndpoints::kBuilds, 501, "not implemented");
  MatchEndpoints::backend().reply(MatchEndpoints::kDetails, 200, "{}");
  insert_raw("800", R"({"matchId":"800","clusterId":"4","replaySalt":"6","buildsResolved":true,)"
                    R"("heroBuilds":{"matchMode":"ranked","players":[{"a":1},{"b":2}]}})");
  // For builds a single 501 is enough to pause, unlike the three misses that details needs.
  EXPECT_FALSE(match_builds_upload(matches::match_work(app_), kMatch));
  EXPECT_EQ(log_.matching(log::Level::Info, "match player-builds endpoint not available (HTTP 501: not implemented); "
                                            "pausing uploads for an hour")
                .size(),
            1u);
  // This call falls within the pause: it returns true without a request, so the count stays at 1.
  EXPECT_TRUE(match_builds_upload(matches::match_work(app_), kMatch));
  EXPECT_EQ(builds().size(), 1u);
  // The body is the matchId followed by the keys of heroBuilds at the same level, not nested under
  // heroBuilds.
  EXPECT_EQ(builds()[0].body, R"({"matchId":"800","matchMode":"ranked","players":[{"a":1},{"b":2}]})");
  EXPECT_TRUE(match_details_upload(matches::match_work(app_), kMatch));
  EXPECT_EQ(details().size(), 1u);

  // After the hour it asks again, and a success is written down.
  clock_.advance(Millis(kUploadPauseMs));
  MatchEndpoints::backend().reply(MatchEndpoints::kBuilds, 200, "{}");
  EXPECT_TRUE(match_builds_upload(matches::match_work(app_), kMatch));
  EXPECT_EQ(builds().size(), 2u);
  EXPECT_EQ(record()["buildsSent"], true);
  EXPECT_EQ(log_.matching(log::Level::Info, "match 800: hero builds sent to Quillmarsh (2 player(s))").size(), 1u);
  // Zero stands for no pause, so the success has also cleared the start time left by the earlier
  // miss.
  EXPECT_EQ(tracking_->pauses().builds_pause_started_at.load(), 0);
}

TEST_F(UploadsTest, BuildsWithoutPlayersAreMarkedSentWithoutARequest) {
  // Resolved builds with no players are final, so the flag is raised to keep the match from being
  // tried again, although nothing was sent.
  insert_raw("800", R"({"matchId":"800","buildsResolved":true,"heroBuilds":{"players":[]}})");
  EXPECT_TRUE(match_builds_upload(matches::match_work(app_), kMatch));
  EXPECT_EQ(log_.matching(log::Level::Info, "match 800: no hero builds recorded; nothing to upload").size(), 1u);
  EXPECT_EQ(record()["buildsSent"], true);
  // Here the builds are not resolved yet, so the call succeeds without a request and without
  // raising the flag. That is why the only event below belongs to match 800.
  insert_raw("802", R"({"matchId":"802","buildsResolved":false,"heroBuilds":{"players":[{"a":1}]}})");
  EXPECT_TRUE(match_builds_upload(matches::match_work(app_), 802));
  EXPECT_TRUE(builds().empty());
  EXPECT_EQ(sent(), std::vector<std::string>{R"({"match_id":"800","status":"played","stage":"buildsSent"})"});
}

}  // namespace
}  // namespace qm::matches::testing
