/*
 * Checks how a match's salts are submitted to the service and how the availability poll then waits
 * for the backend to finish the match. A submission fills blank salts in the record, posts them
 * unless they were already accepted, and on success marks the record; unless the match is already
 * available, it also starts a poll in the background. The poll asks the backend until the match is
 * complete, or until its deadline. Both share the record in the store and the in-flight set, so
 * tests wait for the match id to leave that set before reading results a background poll may still
 * change.
 */
#include <future>
#include <thread>

#include "avail_fixture.h"
#include "backend/response_cache.h"
#include "matches/avail_poll.h"
#include "matches/availability.h"
#include "matches/retry_backoff.h"
#include "matches/salts_submit.h"

namespace qm::matches::testing {
namespace {

constexpr std::uint64_t kMatch = 123;
constexpr auto kWait = std::chrono::seconds(10);

class SaltsTest : public AvailTest {
 protected:
  // The poll a submission starts finds the match at once and ends.
  SaltsTest() { MatchEndpoints::answer_match(kMatch, 200, MatchEndpoints::finished_match(kMatch)); }
  // A successful submission leaves a poll running on app_, so it has to end before the base
  // fixture goes away. When none was started the id is absent and the wait succeeds.
  ~SaltsTest() override { EXPECT_TRUE(tracking_->avail_inflight().wait_absent(kMatch, kWait)); }

  std::size_t posts() const { return MatchEndpoints::service().requests_to(MatchEndpoints::kSalts).size(); }
  std::size_t polls() const { return MatchEndpoints::backend().requests_to(MatchEndpoints::match(kMatch)).size(); }
};

TEST_F(SaltsTest, PostsTheOneEntryUnauthenticated) {
  // The body is an array even for one match, and the ids are JSON numbers here although the record
  // keeps the salts as text.
  EXPECT_EQ(salts_submission_body(123, 4, 5),
            R"([{"match_id":123,"cluster_id":4,"metadata_salt":5,"username":"quillmarsh-standalone-ingest"}])");
  MatchEndpoints::service().reply(MatchEndpoints::kSalts, 200, "{}");
  insert_raw("123", R"({"matchId":"123","status":"played"})");
  match_salts_submit_public(matches::match_work(app_), kMatch, 4, 5);
  auto requests = MatchEndpoints::service().requests_to(MatchEndpoints::kSalts);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body,
            R"([{"match_id":123,"cluster_id":4,"metadata_salt":5,"username":"quillmarsh-standalone-ingest"}])");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  // The submission must carry neither key nor install credentials, unlike the backend requests,
  // which send Authorization.
  EXPECT_FALSE(requests[0].has("X-API-Key"));
  EXPECT_FALSE(requests[0].has("Authorization"));
  EXPECT_EQ(ledger_rows("salts"), 1);
  EXPECT_EQ(log_.matching(log::Level::Info, "match 123: deadlock-api salts ingest ok").size(), 1u);
}

// One starting record and what a submission should do with it. `posted` and `polled` are separate
// because an available match is still posted but needs no poll.
struct StatusCase {
  std::string name;
  std::string record;
  bool posted;
  std::vector<std::string> events;  // up to the poll's own
  bool polled;
};

class SaltsStatusTest : public SaltsTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(SaltsStatusTest, MovesThePlayedAndTheRetired) {
  const StatusCase& c = GetParam();
  MatchEndpoints::service().reply(MatchEndpoints::kSalts, 200, "");
  insert_raw("123", c.record);
  match_salts_submit_public(matches::match_work(app_), kMatch, 4, 5);
  // The poll sends its event from the background, so both the counts and the event list are
  // complete only after this wait.
  ASSERT_TRUE(tracking_->avail_inflight().wait_absent(kMatch, kWait));
  EXPECT_EQ(posts(), c.posted ? 1u : 0u);
  EXPECT_EQ(polls(), c.polled ? 1u : 0u);
  auto events = sent();
  if (c.polled) {
    // The poll's event must come last; it is checked and removed so that the rest can be compared,
    // in order, with the case's own list.
    ASSERT_EQ(events.size(), c.events.size() + 1);
    EXPECT_EQ(events.back(), R"({"match_id":"123","status":"available"})");
    events.pop_back();
  }
  EXPECT_EQ(events, c.events);
}

// The stage event comes first and still carries the old status; the status event follows once the
// record has moved. For example, an unavailable record sends "unavailable" with the stage, then
// "deadlock_ingested". Either that status or a true deadlockIngested flag means the salts were
// accepted before, so nothing is posted. An available record gets the stage event but is not moved
// back.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaltsStatusTest,
    ::testing::Values(
        StatusCase{"Played", R"({"matchId":"123","status":"played","localPlayerAccountId":"77"})", true,
                   {R"({"match_id":"123","status":"played","stage":"deadlockIngested"})",
                    R"({"match_id":"123","status":"deadlock_ingested"})"},
                   true},
        StatusCase{"NoStatusCountsAsPlayed", R"({"matchId":"123"})", true,
                   {R"({"match_id":"123","status":"played","stage":"deadlockIngested"})",
                    R"({"match_id":"123","status":"deadlock_ingested"})"},
                   true},
        StatusCase{"Unavailable", R"({"matchId":"123","status":"unavailable"})", true,
                   {R"({"match_id":"123","status":"unavailable","stage":"deadlockIngested"})",
                    R"({"match_id":"123","status":"deadlock_ingested"})"},
                   true},
        StatusCase{"DeadlockIngested", R"({"matchId":"123","status":"deadlock_ingested"})", false, {}, false},
        StatusCase{"FlagAlreadySet", R"({"matchId":"123","status":"played","deadlockIngested":true})", false, {},
                   false},
        StatusCase{"AvailableKeepsItsStatus", R"({"matchId":"123","status":"available"})", true,
                   {R"({"match_id":"123","status":"available","stage":"deadlockIngested"})"}, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(SaltsTest, FillsBlankSaltsEvenWhenThePostFails) {
  MatchEndpoints::service().reply(MatchEndpoints::kSalts, 500, "boom");
  insert_raw("123", R"({"matchId":"123","status":"played","clusterId":null,"metadataSalt":null})");
  match_salts_submit_public(matches::match_work(app_), kMatch, 4, 5);
  // The salts are stored as text in the places the nulls held. Status is unchanged and there is no
  // deadlockIngested flag, so a later call is free to post again.
  EXPECT_EQ(data_text("123"), R"({"matchId":"123","status":"played","clusterId":"4","metadataSalt":"5"})");
  EXPECT_EQ(log_.matching(log::Level::Warn, "match 123: deadlock-api salts POST failed: HTTP 500: boom").size(), 1u);
  auto rows = store_->query("SELECT ok, detail FROM events WHERE stage = 'salts'");
  ASSERT_TRUE(rows && rows->size() == 1);
  EXPECT_EQ((*rows)[0][0].integer(), 0);
  EXPECT_EQ(*(*rows)[0][1].text(), R"({"error":"HTTP 500: boom"})");
  // Events and the poll depend on an accepted post, so a failure must produce neither.
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(polls(), 0u);

  // Nothing was recorded, so it goes out again once the first wait is over.
  match_salts_submit_public(matches::match_work(app_), kMatch, 4, 5);
  // This call came with no time passed since the failure, so it was held back without a request.
  EXPECT_EQ(posts(), 1u);
  clock_.advance(kRetryFirstPause);
  match_salts_submit_public(matches::match_work(app_), kMatch, 4, 5);
  EXPECT_EQ(posts(), 2u);
}

TEST_F(SaltsTest, AServiceThatRefusesIsAskedLessAndLessOften) {
  MatchEndpoints::service().reply(MatchEndpoints::kSalts, 404, "not found");
  insert_raw("123", R"({"matchId":"123","status":"played"})");
  // A caller on a 3 s cycle for a minute: tries at 0, 6, 18 and 39 s (waits
  // of 5, 10, 20 and then 40 s).
  for (int second = 0; second < 60; second += 3) {
    match_salts_submit_public(matches::match_work(app_), kMatch, 4, 5);
    clock_.advance(std::chrono::seconds(3));
  }
  EXPECT_EQ(posts(), 4u);
  // The waits stop growing at five minutes.
  for (int i = 0; i < 12; ++i) {
    clock_.advance(kRetryLongestPause);
    match_salts_submit_public(matches::match_work(app_), kMatch, 4, 5);
  }
  EXPECT_EQ(posts(), 16u);
  // No time has passed since the last refusal, so this one is not sent.
  match_salts_submit_public(matches::match_work(app_), kMatch, 4, 5);
  EXPECT_EQ(posts(), 16u);

  // Accepted at last: recorded, so no caller posts it again.
  MatchEndpoints::service().reply(MatchEndpoints::kSalts, 200, "{}");
  clock_.advance(kRetryLongestPause);
  match_salts_submit_public(matches::match_work(app_), kMatch, 4, 5);
  // The accepted post starts a poll that also writes the record, so the flag is read after it
  // ends.
  ASSERT_TRUE(tracking_->avail_inflight().wait_absent(kMatch, kWait));
  EXPECT_EQ(posts(), 17u);
  EXPECT_EQ(json_parse(data_text("123")).value()["deadlockIngested"], true);
}

TEST_F(SaltsTest, CallersThatMeetSendOnePost) {
  std::promise<void> release;
  // The handler captures this by value and has to be copyable, which a plain std::future is not.
  std::shared_future<void> released = release.get_future().share();
  MatchEndpoints::service().on(MatchEndpoints::kSalts, [released](const httplib::Request&, httplib::Response& res) {
    released.wait();
    res.status = 503;
  });
  insert_raw("123", R"({"matchId":"123","status":"played"})");
  std::thread first([&] { match_salts_submit_public(matches::match_work(app_), kMatch, 4, 5); });
  // Only once the request has reached the service is the first post certain to be under way when
  // the second call is made.
  ASSERT_TRUE(MatchEndpoints::service().wait_for(MatchEndpoints::kSalts, 1));
  // This must return without waiting for the first post: the release comes on the next line of the
  // same thread, so a blocking call would hang the test.
  match_salts_submit_public(matches::match_work(app_), kMatch, 4, 5);  // meets the one under way
  release.set_value();
  first.join();
  EXPECT_EQ(posts(), 1u);
}

// Zero means unknown for the cluster, the salt and the match id alike. The record is compared as
// text to show that not even the non-zero value of a pair is stored.
TEST_F(SaltsTest, AZeroClusterOrSaltDoesNothing) {
  insert_raw("123", R"({"matchId":"123","status":"played"})");
  match_salts_submit_public(matches::match_work(app_), kMatch, 0, 5);
  match_salts_submit_public(matches::match_work(app_), kMatch, 4, 0);
  match_salts_submit_public(matches::match_work(app_), 0, 4, 5);
  EXPECT_EQ(data_text("123"), R"({"matchId":"123","status":"played"})");
  EXPECT_EQ(posts(), 0u);
}

// Unlike SaltsTest it scripts no reply up front, so a test decides how the backend answers.
class PollTest : public AvailTest {
 protected:
  std::size_t polls() const { return MatchEndpoints::backend().requests_to(MatchEndpoints::match(kMatch)).size(); }
  // storedAt is what a record's age is measured from when a poll reaches its deadline.
  void insert_stored(std::int64_t stored_at) {
    insert_raw("123", R"({"matchId":"123","status":"deadlock_ingested","storedAt":)" + std::to_string(stored_at) + "}");
  }
};

TEST_F(PollTest, OnePollPerMatchAtATime) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  MatchEndpoints::backend().on(MatchEndpoints::match(kMatch), [released](const httplib::Request&, httplib::Response& res) {
    released.wait();
    res.set_content(MatchEndpoints::finished_match(kMatch), "application/json");
  });
  insert_raw("123", R"({"matchId":"123","status":"deadlock_ingested"})");
  match_avail_poll_spawn(matches::match_work(app_), kMatch);
  // The handler now holds the first poll open, so the second start finds the id in flight and does
  // nothing.
  ASSERT_TRUE(MatchEndpoints::backend().wait_for(MatchEndpoints::match(kMatch), 1));
  match_avail_poll_spawn(matches::match_work(app_), kMatch);
  EXPECT_TRUE(tracking_->avail_inflight().contains(kMatch));
  release.set_value();
  ASSERT_TRUE(tracking_->avail_inflight().wait_absent(kMatch, kWait));
  EXPECT_EQ(polls(), 1u);
  EXPECT_EQ(json_parse(data_text("123")).value()["status"], "available");

  // Once ended, a new start polls again.
  ASSERT_TRUE(store_->exec("UPDATE match_history SET data = ?1 WHERE match_id = '123'",
                           {R"({"matchId":"123","status":"played"})"}));
  match_avail_poll_spawn(matches::match_work(app_), kMatch);
  // The server counts requests from the start of the test, so 2 means one from each poll. The
  // handler no longer blocks, because the shared future stays ready.
  ASSERT_TRUE(MatchEndpoints::backend().wait_for(MatchEndpoints::match(kMatch), 2));
  ASSERT_TRUE(tracking_->avail_inflight().wait_absent(kMatch, kWait));
}

TEST_F(PollTest, AnAvailableOrMissingRecordEndsWithoutARequest) {
  // There is no row yet, so this covers the missing record. The wait that follows keeps this poll
  // from seeing the row inserted next.
  match_avail_poll_spawn(matches::match_work(app_), kMatch);
  ASSERT_TRUE(tracking_->avail_inflight().wait_absent(kMatch, kWait));
  insert_raw("123", R"({"matchId":"123","status":"available"})");
  match_avail_poll_spawn(matches::match_work(app_), kMatch);
  ASSERT_TRUE(tracking_->avail_inflight().wait_absent(kMatch, kWait));
  match_avail_poll_spawn(matches::match_work(app_), 0);
  EXPECT_EQ(polls(), 0u);
}

TEST_F(PollTest, IncompleteRepliesAreAskedEveryThirtySecondsUntilTheDeadline) {
  // A 200 reply is not enough: with no players and a duration of zero the match counts as
  // unfinished and is asked for again.
  MatchEndpoints::answer_match(kMatch, 200, R"({"players":[],"matchDurationSeconds":0})");
  insert_stored(now_ms());
  match_avail_poll(matches::match_work(app_), kMatch);
  // One request at the start and one after each of the 40 pauses makes 41. Here the poll is called
  // directly and returns when done, so no wait is needed.
  EXPECT_EQ(polls(), 41u);
  EXPECT_EQ(sleeps(), std::vector<Millis>(40, kAvailPollPause));
  auto request = MatchEndpoints::backend().requests_to(MatchEndpoints::match(kMatch)).at(0);
  EXPECT_EQ(request.target, "/api/match/123?version=3");
  EXPECT_EQ(request.header("Authorization"), kInstallAuth);
  EXPECT_EQ(log_.matching(log::Level::Info,
                          "match 123: Quillmarsh availability poll timed out (will re-sweep on next launch)")
                .size(),
            1u);
  // The record is still young at the deadline, so it keeps its status and a later sweep can pick
  // it up.
  EXPECT_EQ(json_parse(data_text("123")).value()["status"], "deadlock_ingested");
}

TEST_F(PollTest, AtTheDeadlineAWeekOldRecordRetiresQuietly) {
  MatchEndpoints::answer_match(kMatch, 503, "later");
  // The record is younger than the retirement age by exactly the poll's length, so it reaches that
  // age just as the deadline arrives. This tests the boundary: an age equal to the limit already
  // retires.
  insert_stored(now_ms() + kAvailPollDeadline.count() - kRetirementAgeMs);
  match_avail_poll(matches::match_work(app_), kMatch);
  EXPECT_EQ(json_parse(data_text("123")).value()["status"], "unavailable");
  EXPECT_EQ(log_.matching(log::Level::Info, "retired to `unavailable`").size(), 1u);
  // Retiring takes the place of the timeout message, which announces a later sweep that would not
  // apply.
  EXPECT_TRUE(log_.matching(log::Level::Info, "timed out").empty());
}

TEST_F(PollTest, AMergedReplyIsCachedForTheInterface) {
  const std::string reply = MatchEndpoints::finished_match(kMatch);
  MatchEndpoints::answer_match(kMatch, 200, reply);
  insert_raw("123", R"({"matchId":"123","status":"deadlock_ingested","localPlayerAccountId":"77"})");
  match_avail_poll(matches::match_work(app_), kMatch);
  EXPECT_EQ(polls(), 1u);
  // The first reply was complete, so the poll ended before any pause.
  EXPECT_TRUE(sleeps().empty());
  EXPECT_EQ(backend::response_cache().lookup("GET:/match/123?version=3"), reply);
  // The account id comes from the record's localPlayerAccountId, so the insert above must include
  // it.
  EXPECT_EQ(backend_ids_rows("match_id = '123' AND account_id = '77'"), 1);
}

}  // namespace
}  // namespace qm::matches::testing
