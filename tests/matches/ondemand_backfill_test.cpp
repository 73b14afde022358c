// The bans and paths backfills and the metadata cache's capture on request:
// what reaches each job, which follow-ups run after it, and the scripted
// jobs beside the real ones over the data folder's metadata cache.
#include <gtest/gtest.h>

#include "ondemand_fixture.h"
#include "reader/metadata/cache_files.h"
#include "reader/metadata/metadata_test_support.h"

namespace qm::matches::testing {
namespace {

using Calls = std::vector<std::string>;

// The follow-ups depend on "attempted" being the boolean true. The text "true", a missing key and
// a document that is no object all count as not attempted, yet each document reaches the caller
// unchanged.
TEST_F(OndemandTest, BansFollowUpsRunOnlyAfterAnAttemptedBackfill) {
  use(scripted());
  struct Case {
    std::string document;
    Calls calls;
  };
  // An attempt that found no bans still syncs and uploads: the attempt decides, not the number of
  // bans.
  const Case cases[] = {
      {R"({"attempted":false,"bans":null,"note":"salts not resolved yet"})", {"bans 123"}},
      {R"({"attempted":false,"bans":null,"note":"replay download failed: HTTP 404"})", {"bans 123"}},
      {R"({"attempted":true,"bans":[],"note":"replay has no ban phase"})", {"bans 123", "sync 123", "upload 123"}},
      {R"({"attempted":true,"bans":[7,12],"note":"bans found"})", {"bans 123", "sync 123", "upload 123"}},
      {R"({"attempted":"true","bans":null,"note":"odd"})", {"bans 123"}},
      {R"({"bans":[1]})", {"bans 123"}},
      {R"([true])", {"bans 123"}},
  };
  for (const Case& c : cases) {
    // The scripted bans job answers with whatever reply holds at the time of the call.
    reply = json_parse(c.document).value();
    EXPECT_EQ(call("backfill_match_bans", {{"matchId", "123"}}), (Answer{true, reply})) << c.document;
    // take() also empties the log, so each case sees just its own calls.
    EXPECT_EQ(calls_.take(), c.calls) << c.document;
  }
}

TEST_F(OndemandTest, MatchIdsAreTheParsedNumberOrRejectedAsReceived) {
  use(scripted());
  for (const std::string name : {"backfill_match_bans", "backfill_match_paths", "cache_match_metadata"}) {
    for (const std::string text : {"0123", "+123", "123"}) {
      EXPECT_TRUE(call(name, {{"matchId", text}}).ok) << name << " " << text;
      const Calls calls = calls_.take();
      // Guards the front() below, which must not be called on an empty list.
      ASSERT_FALSE(calls.empty()) << name;
      // Only the end is compared because the label before the id differs by command: "bans 123",
      // "paths 123", "cached 123".
      EXPECT_TRUE(calls.front().ends_with(" 123")) << name << " " << text << ": " << calls.front();
    }
    // 18446744073709551616 is 2 to the 64th, one more than an unsigned 64-bit id can hold. The
    // error repeats the text as it came, blanks included, and no job is run.
    for (const std::string text : {"", "-1", "12a", " 12", "+", "18446744073709551616"}) {
      EXPECT_EQ(call(name, {{"matchId", text}}), (Answer{false, "invalid match_id: " + text})) << name;
      EXPECT_EQ(calls_.take(), Calls{}) << name << " " << text;
    }
  }
}

// The job's bool is wrapped as "backfilled" and alone decides on the sync. Unlike bans, paths are
// never followed by a details upload here.
TEST_F(OndemandTest, PathsSyncTheRecordOnlyWhenBackfilled) {
  use(scripted());
  paths_reply = true;
  EXPECT_EQ(call("backfill_match_paths", {{"matchId", "55"}}), (Answer{true, Json{{"backfilled", true}}}));
  EXPECT_EQ(calls_.take(), (Calls{"paths 55", "sync 55"}));
  paths_reply = false;
  EXPECT_EQ(call("backfill_match_paths", {{"matchId", "55"}}), (Answer{true, Json{{"backfilled", false}}}));
  EXPECT_EQ(calls_.take(), (Calls{"paths 55"}));
}

// The cache is asked first in each case, and the capture runs only if that finds nothing and a
// game is attached. A failure to find the match is a successful answer holding an "error" member,
// not a rejected command.
TEST_F(OndemandTest, MetadataFromTheCacheWithoutTheReaderElseCapturedWhileAttached) {
  use(scripted());
  EXPECT_EQ(call("cache_match_metadata", {{"matchId", "123"}}),
            (Answer{true, Json{{"error", "not attached and not cached"}}}));
  EXPECT_EQ(calls_.take(), (Calls{"cached 123"}));

  // In the middle of a match the capture still runs: the user asked for it.
  attach();
  roster("GameInProgress", "999");
  reply = Json{{"error", "match 123 not resident — open its scoreboard, then scan"}};
  EXPECT_EQ(call("cache_match_metadata", {{"matchId", "123"}}), (Answer{true, reply}));
  EXPECT_EQ(calls_.take(), (Calls{"cached 123", "capture 4242 0x180000000 123"}));

  // Still attached, but a cached copy makes the capture unnecessary.
  cached_reply = Json{{"match_info", {{"match_id", 123}}}};
  EXPECT_EQ(call("cache_match_metadata", {{"matchId", "123"}}), (Answer{true, cached_reply}));
  EXPECT_EQ(calls_.take(), (Calls{"cached 123"}));
}

TEST_F(OndemandTest, APanickingJobRejectsWithTheTaskFailureText) {
  use(scripted());
  throw_from_jobs = true;
  attach();
  for (const std::string name : {"backfill_match_bans", "cache_match_metadata"}) {
    EXPECT_EQ(call(name, {{"matchId", "1"}}), (Answer{false, "command " + name + " failed unexpectedly"}));
  }
  // The bans job threw, so neither sync nor upload follows it. The cache lookup let the command go
  // on to the capture, so there it is the capture's exception that rejects the command.
  EXPECT_EQ(calls_.take(), (Calls{"bans 1", "cached 1", "capture 4242 0x180000000 1"}));
}

// The real bans and paths jobs and the real record sync over app.db and the
// metadata cache; only the details upload stays scripted.
class OndemandRealJobsTest : public OndemandTest {
 protected:
  // Takes the real jobs and replaces two: besides the upload, the capture is scripted as well, so
  // a test can see from the log whether either was called. The real jobs do not write to that log.
  OndemandJobs with_real_sources() {
    OndemandJobs jobs = ondemand_jobs_real();
    OndemandJobs noted = scripted();
    jobs.details_upload_spawn = noted.details_upload_spawn;
    jobs.metadata_capture = noted.metadata_capture;
    return jobs;
  }
  // Stores a sample match the way the cache keeps it, encoded and then gzipped, under the file
  // name for its id. The paths argument decides whether the copy already holds path data.
  void put_cached(std::uint64_t match_id, bool paths) {
    const auto bytes = reader::gzip_compress(reader::test::encoded(reader::test::sample_match(match_id, 2, paths)));
    ASSERT_TRUE(reader::metadata_cache_write(reader::metadata_pb_file(match_id), bytes.value()));
  }
};

TEST_F(OndemandRealJobsTest, WithoutSaltsNothingIsAttemptedSyncedOrUploaded) {
  use(with_real_sources());
  insert_raw("123", R"({"matchId":"123","status":"played"})");
  // Complete bans would raise a flag, if the sync ran.
  ASSERT_TRUE(reader::metadata_cache_write_json(reader::enrich_record_file(123), Json{{"complete", {{"bans", true}}}}));
  EXPECT_EQ(json_dump(call("backfill_match_bans", {{"matchId", "0123"}}).value),
            R"({"attempted":false,"bans":null,"note":"salts not resolved yet"})");
  // Only the upload and the capture could appear here. That the real sync did not run is shown by
  // the unchanged record and the missing event below.
  EXPECT_EQ(calls_.take(), Calls{});
  EXPECT_EQ(data_text("123"), R"({"matchId":"123","status":"played"})");
  EXPECT_TRUE(recorder_.payloads().empty());
}

TEST_F(OndemandRealJobsTest, AnAttemptedBackfillRaisesTheCompleteFlagsOnce) {
  OndemandJobs jobs = with_real_sources();
  // Only the bans job is replaced, with a fixed answer, so the sync that follows is the real one.
  jobs.bans_backfill = [](std::uint64_t) {
    return json_parse(R"({"attempted":true,"bans":[],"note":"replay has no ban phase"})").value();
  };
  use(std::move(jobs));
  insert_raw("123", R"({"matchId":"123","status":"played"})");
  ASSERT_TRUE(reader::metadata_cache_write_json(reader::enrich_record_file(123), Json{{"complete", {{"bans", true}}}}));
  EXPECT_EQ(call("backfill_match_bans", {{"matchId", "+123"}}).value["note"], "replay has no ban phase");
  EXPECT_EQ(calls_.take(), Calls{"upload 123"});
  // The flag comes from the "complete" entry stored above and not from the job's answer, whose
  // list of bans is empty. Exactly one event is expected.
  EXPECT_EQ(json_dump(Json(recorder_.payloads())),
            R"([{"match_id":"123","status":"played","stage":"bansOk"}])");
}

TEST_F(OndemandRealJobsTest, PathsAlreadyCachedAreNoBackfill) {
  use(with_real_sources());
  insert_raw("123", R"({"matchId":"123","status":"played"})");
  // Complete paths are stored so that a sync, if it ran by mistake, would raise a flag and send an
  // event.
  const Json complete_paths = {{"complete", {{"paths", true}}}};
  ASSERT_TRUE(reader::metadata_cache_write_json(reader::enrich_record_file(123), complete_paths));
  // This copy already includes the paths, so the job has nothing to add and answers false.
  put_cached(123, true);
  EXPECT_EQ(call("backfill_match_paths", {{"matchId", "0123"}}), (Answer{true, Json{{"backfilled", false}}}));
  // No sync: the flag the record would gain stays down.
  EXPECT_TRUE(recorder_.payloads().empty());
  // Nor without any salts or cached copy.
  EXPECT_EQ(call("backfill_match_paths", {{"matchId", "77"}}), (Answer{true, Json{{"backfilled", false}}}));
}

TEST_F(OndemandRealJobsTest, ACachedMatchIsAnsweredWhileDetached) {
  use(with_real_sources());
  put_cached(123, false);
  const Answer answer = call("cache_match_metadata", {{"matchId", "0123"}});
  ASSERT_TRUE(answer.ok) << answer.value;
  // The id was stored as a number and is answered as text.
  EXPECT_EQ(answer.value["match_info"]["match_id"], "123") << json_dump(answer.value);
  EXPECT_EQ(call("cache_match_metadata", {{"matchId", "124"}}),
            (Answer{true, Json{{"error", "not attached and not cached"}}}));
  // Being detached, the miss on 124 did not lead to a capture.
  EXPECT_EQ(calls_.take(), Calls{});
}

}  // namespace
}  // namespace qm::matches::testing
