/*
 * Runs match_metadata_ingest against a scripted backend and a real database, and checks what is
 * uploaded, what the match record then says, and what is logged and written to the events table.
 * The ingest returns true when the match is available afterwards, and false when the upload was
 * only accepted, failed or was skipped. An accepted upload without a finished match hands over to
 * a background poll, which is tracked in avail_inflight. Tests therefore wait for the match to
 * leave that set before they count poll requests or rewrite the record.
 */
#include "matches/metadata_ingest.h"

#include <future>
#include <thread>

#include "avail_fixture.h"
#include "backend/response_cache.h"
#include "matches/shape_fill.h"
#include "reader/metadata/gzip.h"

namespace qm::matches::testing {
namespace {

// The same id is written out as "700" in the record, the metadata and the queries here, so they
// have to change together.
constexpr std::uint64_t kMatch = 700;
// Upper bound for waits on background work: a poll that hangs fails the test instead of blocking
// it.
constexpr auto kWait = std::chrono::seconds(10);

// Splices info_extra into match_info as raw JSON members, without a leading comma: "game_mode":4
// gives ...}],"game_mode":4}}. The id is text here on purpose, as the upload has to turn it into a
// number.
Json metadata_with(const std::string& info_extra = "") {
  return json_parse(R"({"match_info":{"match_id":"700","duration_s":1800,"players":[{"account_id":77,"hero_id":3}])" +
                    (info_extra.empty() ? "" : "," + info_extra) + "}}")
      .value();
}

class IngestTest : public AvailTest {
 protected:
  // The record must exist before an ingest, because a match without one is not uploaded.
  IngestTest() {
    insert_raw("700", R"({"matchId":"700","status":"played","localPlayerAccountId":"77"})");
    // The poll an ingest may start finds the match at once.
    MatchEndpoints::answer_match(kMatch, 200, MatchEndpoints::finished_match(kMatch));
  }
  // A poll may still be using the store and the application handle. This destructor runs before
  // the base fixture's members are destroyed, so waiting here keeps them alive until the poll is
  // done.
  ~IngestTest() override { EXPECT_TRUE(tracking_->avail_inflight().wait_absent(kMatch, kWait)); }

  std::vector<qm::testing::RecordedRequest> uploads() const {
    return MatchEndpoints::backend().requests_to(MatchEndpoints::kMetadataIngest);
  }
  // Output is limited to 64 MiB. Bytes that do not decompress give a marker text, so a comparison
  // fails with a readable message.
  static std::string gunzip(const std::string& body) {
    auto bytes = reader::gzip_decompress(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()),
                                         64 << 20);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<not gzip>";
  }
  // Parsed from the database again on each call, so it shows the record as it is at that moment.
  Json record() { return json_parse(data_text("700")).value(); }
};

TEST_F(IngestTest, UploadsTheShapedMetadataAsGzip) {
  // The status is a success but the body is no finished match, which is why the ingest below
  // returns false.
  MatchEndpoints::backend().reply(MatchEndpoints::kMetadataIngest, 200, "accepted", "text/plain");
  const Json metadata = metadata_with();
  EXPECT_FALSE(match_metadata_ingest(matches::match_work(app_), kMatch, metadata));
  auto sent = uploads();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "/api/match/metadata-ingest?matchId=700");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/octet-stream");
  EXPECT_FALSE(sent[0].has("Content-Encoding"));
  EXPECT_EQ(sent[0].header("Authorization"), kInstallAuth);
  // The expected text comes from the same two steps: fill the shape first, then normalise the
  // 64-bit integers given as text.
  const reader::ReflectionOverlay compiled_only;
  const std::string expected = json_dump(json_int64_text_normalize(
      compiled_only, json_shape_fill(compiled_only, metadata, "CMsgMatchMetaDataContents", 24),
      "CMsgMatchMetaDataContents"));
  EXPECT_EQ(gunzip(sent[0].body), expected);
  // Guards against both sides being wrong in the same way: the id went in as the text "700" and
  // must come out as a number.
  EXPECT_NE(expected.find(R"("match_id":700,)"), std::string::npos);
  // A plain gzip header: no name, no comment, no time.
  ASSERT_GE(sent[0].body.size(), 10u);
  // In the gzip format byte 3 holds the flags and bytes 4 to 7 the modification time.
  EXPECT_EQ(sent[0].body[3], '\0');
  EXPECT_EQ(sent[0].body.substr(4, 4), std::string(4, '\0'));

  // Taken, not finished yet: the record says so and the poll takes over.
  EXPECT_EQ(record()["quillmarshIngested"], true);
  EXPECT_EQ(record()["summary"]["heroId"], 3);  // enriched from the metadata on the way
  // The poll runs in the background, so its requests can be counted only once it has ended.
  ASSERT_TRUE(tracking_->avail_inflight().wait_absent(kMatch, kWait));
  EXPECT_EQ(MatchEndpoints::backend().requests_to(MatchEndpoints::match(kMatch)).size(), 1u);
  // The compressed body is under 1024 bytes, and the size is rounded down, hence 0 KiB.
  EXPECT_EQ(log_.matching(log::Level::Info, "match 700: instant metadata ingest ok (0 KiB gz)").size(), 1u);
  auto rows = store_->query("SELECT ok, detail FROM events WHERE stage = 'quillmarsh_ingest'");
  ASSERT_TRUE(rows && rows->size() == 1);
  EXPECT_EQ((*rows)[0][0].integer(), 1);
  // Doubled braces are fmt's escape for literal ones; the size in the event is that of the
  // compressed body as sent.
  EXPECT_EQ(*(*rows)[0][1].text(), fmt::format(R"({{"gzBytes":{}}})", sent[0].body.size()));
}

TEST_F(IngestTest, AFinishedMatchAnswerMakesTheRecordAvailable) {
  const std::string answer = MatchEndpoints::finished_match(kMatch);
  MatchEndpoints::backend().reply(MatchEndpoints::kMetadataIngest, 200, answer);
  EXPECT_TRUE(match_metadata_ingest(matches::match_work(app_), kMatch, metadata_with()));
  EXPECT_EQ(record()["status"], "available");
  // The upload's answer is stored under the key of the match request, so a later read of the match
  // finds it without asking the backend.
  EXPECT_EQ(backend::response_cache().lookup("GET:/match/700?version=3"), answer);
  // With the finished match already in hand no poll is started.
  EXPECT_TRUE(MatchEndpoints::backend().requests_to(MatchEndpoints::match(kMatch)).empty());

  // Available now: nothing more goes out.
  EXPECT_TRUE(match_metadata_ingest(matches::match_work(app_), kMatch, metadata_with()));
  EXPECT_EQ(uploads().size(), 1u);
}

TEST_F(IngestTest, AFailedUploadIsReportedWithItsSize) {
  MatchEndpoints::backend().reply(MatchEndpoints::kMetadataIngest, 502, "gateway");
  EXPECT_FALSE(match_metadata_ingest(matches::match_work(app_), kMatch, metadata_with()));
  EXPECT_EQ(log_.matching(log::Level::Warn, "match 700: instant metadata ingest failed: HTTP 502: gateway").size(), 1u);
  auto rows = store_->query("SELECT ok, detail FROM events WHERE stage = 'quillmarsh_ingest'");
  ASSERT_TRUE(rows && rows->size() == 1);
  EXPECT_EQ((*rows)[0][0].integer(), 0);
  EXPECT_EQ(*(*rows)[0][1].text(),
            fmt::format(R"({{"error":"HTTP 502: gateway","gzBytes":{}}})", uploads()[0].body.size()));
  // After a failure the record carries no ingested mark and no poll is left running.
  EXPECT_FALSE(record().contains("quillmarshIngested"));
  EXPECT_FALSE(tracking_->avail_inflight().contains(kMatch));
}

TEST_F(IngestTest, OneIngestPerMatchAtATime) {
  // The backend holds back its answer until this promise is set, which keeps the first ingest in
  // flight for as long as the test needs.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  MatchEndpoints::backend().on(MatchEndpoints::kMetadataIngest, [released](const httplib::Request&, httplib::Response& res) {
    released.wait();
    res.set_content("{}", "application/json");
  });
  std::thread first([&] { match_metadata_ingest(matches::match_work(app_), kMatch, metadata_with()); });
  // Without this wait the second call could start before the first and become the one that
  // uploads.
  ASSERT_TRUE(MatchEndpoints::backend().wait_for(MatchEndpoints::kMetadataIngest, 1));
  EXPECT_FALSE(match_metadata_ingest(matches::match_work(app_), kMatch, metadata_with()));
  EXPECT_EQ(log_.matching(log::Level::Debug, "match 700: metadata ingest already in flight, skipping duplicate").size(),
            1u);
  // Must come before the join: the first ingest cannot return while its answer is held back.
  release.set_value();
  first.join();
  // The poll may still write to the record, and would undo the reset below if it ran later.
  ASSERT_TRUE(tracking_->avail_inflight().wait_absent(kMatch, kWait));
  // Puts the record back to played, since an ingest for an available match returns without an
  // upload.
  ASSERT_TRUE(store_->exec("UPDATE match_history SET data = ?1 WHERE match_id = '700'",
                           {R"({"matchId":"700","status":"played"})"}));
  // A second upload shows that the first ingest gave up its claim on the match when it ended.
  match_metadata_ingest(matches::match_work(app_), kMatch, metadata_with());
  EXPECT_EQ(uploads().size(), 2u);
}

TEST_F(IngestTest, NoUploadWithoutPlayersOfThisMatch) {
  EXPECT_FALSE(match_metadata_ingest(matches::match_work(app_), kMatch, json_parse(R"({"match_info":{"players":[]}})").value()));
  EXPECT_FALSE(match_metadata_ingest(matches::match_work(app_), kMatch, json_parse(R"({"players":[{"account_id":1}]})").value()));
  EXPECT_FALSE(match_metadata_ingest(matches::match_work(app_), 999, metadata_with()));  // no record
  // The three refusals above, for an empty player list, no match_info and no record, are silent.
  // This has to be checked before the next call, which does warn.
  EXPECT_TRUE(log_.matching(log::Level::Warn, "").empty());
  // Metadata of another match would reach the backend as this one.
  Json other = metadata_with();
  other["match_info"]["match_id"] = 701;
  EXPECT_FALSE(match_metadata_ingest(matches::match_work(app_), kMatch, other));
  EXPECT_EQ(log_.matching(log::Level::Warn, "match 700: the metadata is of match 701").size(), 1u);
  EXPECT_TRUE(uploads().empty());
  // Metadata that is refused before the upload leaves no event either, unlike an upload that
  // failed.
  EXPECT_EQ(ledger_rows("quillmarsh_ingest"), 0);
}

// The detail is the complete JSON text of the expected event, compared character for character, so
// the order of its keys counts too.
struct ProblemCase {
  std::string name;
  std::string info_extra;
  std::string detail;  // "" when no problem is reported
};

class IngestProblemsTest : public IngestTest, public ::testing::WithParamInterface<ProblemCase> {};

TEST_P(IngestProblemsTest, HollowArraysAreReportedAndStillUploaded) {
  const ProblemCase& c = GetParam();
  // Answering with the finished match keeps the poll out of these cases.
  MatchEndpoints::backend().reply(MatchEndpoints::kMetadataIngest, 200, MatchEndpoints::finished_match(kMatch));
  match_metadata_ingest(matches::match_work(app_), kMatch, metadata_with(c.info_extra));
  // Problems are only reported; the payload goes out all the same.
  EXPECT_EQ(uploads().size(), 1u);
  auto rows = store_->query("SELECT detail FROM events WHERE stage = 'payload_arrays' AND ok = 0");
  ASSERT_TRUE(rows);
  if (c.detail.empty()) {
    EXPECT_TRUE(rows->empty());
    EXPECT_TRUE(log_.matching(log::Level::Warn, "hollow").empty());
    return;
  }
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(*(*rows)[0][0].text(), c.detail);
  // The log line is built from the problems in the expected detail, joined by "; ", so a case
  // states them only once.
  const Json problems = json_parse(c.detail).value()["problems"];
  std::string joined;
  for (const Json& p : problems) joined += (joined.empty() ? "" : "; ") + p.get<std::string>();
  EXPECT_EQ(log_.matching(log::Level::Warn, "match 700: ingest payload has hollow numeric arrays (" + joined +
                                                ") — CC score / MVP will be wrong for this match")
                .size(),
            1u);
}

// In AllFour the two dealers have no sample times, 2 stat types face 1 source name, a damage
// series of 3 faces 0 samples, and game mode 4 has 3 team scores. Missing arrays count as 0, but
// damageSeries is null when no dealer has a series, and then no series problem is raised. Sound
// passes because its series of 2 matches its 2 sample times.
INSTANTIATE_TEST_SUITE_P(
    Cases, IngestProblemsTest,
    ::testing::Values(
        ProblemCase{"Sound",
                    R"("damage_matrix":{"sample_time_s":[1,2],"damage_dealers":[{"damage_sources":[{"damage_to_players":[{"damage":[5,6]}]}]}],)"
                    R"("source_details":{"stat_type":[1],"source_name":["a"]}},"game_mode":4,"team_score":[1,2])",
                    ""},
        ProblemCase{"AllFour",
                    R"("damage_matrix":{"damage_dealers":[{"damage_sources":[{"damage_to_players":[{"damage":[1,2,3]}]}]},{}],)"
                    R"("source_details":{"stat_type":[1,2],"source_name":["a"]}},"game_mode":4,"team_score":[1,2,3])",
                    R"({"dealers":2,"sampleTimes":0,"statTypes":2,"sourceNames":1,"damageSeries":3,"teamScores":3,)"
                    R"("problems":["2 damage dealers but no sample_time_s","stat_type 2 != source_name 1",)"
                    R"("damage series 3 != sample_time_s 0","brawl with 3 team_score entries"]})"},
        ProblemCase{"NoSeriesWithoutSources",
                    R"("damage_matrix":{"damage_dealers":[{},{},{},{},{},{},{},{},{},{}]})",
                    R"({"dealers":10,"sampleTimes":0,"statTypes":0,"sourceNames":0,"damageSeries":null,"teamScores":0,)"
                    R"("problems":["10 damage dealers but no sample_time_s"]})"},
        ProblemCase{"ThreeTeamScoresOutsideBrawl", R"("game_mode":1,"team_score":[1,2,3])", ""},
        ProblemCase{"BrawlModeAsTextIsNoBrawl", R"("game_mode":"4","team_score":[1])", ""}),
    [](const auto& info) { return info.param.name; });

// Whole division by 1024: 2047 still gives 1 and 1023 gives 0.
TEST(IngestSizes, KibAreRoundedDown) {
  EXPECT_EQ(gz_kib(2047), 1u);
  EXPECT_EQ(gz_kib(1023), 0u);
  EXPECT_EQ(gz_kib(1024), 1u);
}

}  // namespace
}  // namespace qm::matches::testing
