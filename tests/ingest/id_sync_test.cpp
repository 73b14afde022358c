// The id sync against the fake backend and the fake public service.
#include <condition_variable>
#include <mutex>

#include "backend/request.h"
#include "ingest/id_lists.h"
#include "ingest/id_sync.h"
#include "ingest/sync_state.h"
#include "ingest_fixture.h"

namespace qm::ingest::testing {
namespace {

using namespace std::chrono_literals;

// Ids count down from `from`, so the last one is the smallest: id_page(195'000, 3, true) lists
// 195000, 194999, 194998. A count of 0 gives an empty array and `from` goes unused.
std::string id_page(MatchId from, std::size_t count, bool truncated) {
  Json ids = Json::array();
  for (std::size_t i = 0; i < count; ++i) ids.push_back(from - i);
  return json_dump(Json{{"matchIds", ids}, {"truncated", truncated}});
}

class IdSyncTest : public IngestTest {
 protected:
  // Answers each page by its cursor; records the cursors in order.
  void serve_pages(std::function<std::string(std::optional<MatchId> cursor)> page) {
    // `page` is captured by value because the handler is called after serve_pages has returned.
    backend().on(ids_path(kAccount), [page](const httplib::Request& req, httplib::Response& res) {
      std::optional<MatchId> cursor;
      // A request without the parameter leaves the cursor empty, which is how the page functions
      // recognise the first request of a sync.
      if (req.has_param("beforeMatchId")) cursor = std::stoull(req.get_param_value("beforeMatchId"));
      res.set_content(page(cursor), "application/json");
    });
  }
  // Checks the fixed start of the target, then cuts out what follows "&beforeMatchId=", which is
  // 15 characters long. The cut runs to the end of the target, so the cursor has to be the last
  // parameter. "-" stands for a request without one.
  std::vector<std::string> cursors() {
    std::vector<std::string> out;
    for (const auto& request : backend().requests_to(ids_path(kAccount))) {
      EXPECT_EQ(request.target.find("/api/rarivuzaz/match-ids/123?limit=5000"), 0u) << request.target;
      auto at = request.target.find("&beforeMatchId=");
      out.push_back(at == std::string::npos ? "-" : request.target.substr(at + 15));
    }
    return out;
  }
  // match_id is stored as text, so the cast is what gives numeric order; as text, "11" would come
  // before "9".
  std::vector<std::string> stored_ids() {
    return column("SELECT match_id FROM ingest_backend_ids WHERE account_id = '123' ORDER BY CAST(match_id AS INTEGER)");
  }
  // The status comes from the shared state, not from the event payloads. The events are read just
  // to check that something was sent.
  IngestSyncStatus final_status() {
    auto sent = events("history_sync");
    EXPECT_FALSE(sent.empty());
    return shared_->state.get().last_sync;
  }
  // Runs the sync on the test's own thread, so its results can be checked as soon as the call
  // returns. The running flag is set by hand because ingest_sync_spawn is bypassed.
  void sync() {
    shared_->sync_running = true;
    ingest_id_sync(*shared_, kAccount);
  }
};

TEST_F(IdSyncTest, PagesFollowTheSmallestIdUntilAPageDoesNotMoveDown) {
  serve_pages([](std::optional<MatchId> cursor) {
    if (!cursor) return id_page(200'000, 5000, true);              // 195001..200000
    if (*cursor == 195'001) return id_page(195'000, 3, true);      // 194998..195000
    // This page holds 195000 and 194999. The smallest is above the cursor 194998, so the fetch
    // stops although the page says truncated; following it would move the cursor back up.
    return id_page(195'000, 2, true);                               // smallest not below the cursor
  });
  sync();
  EXPECT_EQ(cursors(), (std::vector<std::string>{"-", "195001", "194998"}));
  const IngestSyncStatus status = final_status();
  EXPECT_TRUE(status.ok);
  EXPECT_EQ(status.total, 5003u);  // the last page only repeats ids
  EXPECT_EQ(status.added, 5003u);
  EXPECT_EQ(stored_ids().front(), "194998");
}

TEST_F(IdSyncTest, AnEmptyPageEndsTheFetchAndTwentyRequestsAreTheMost) {
  serve_pages([](std::optional<MatchId> cursor) {
    // The first page holds 1000 and 999, the second nothing. The empty page ends the fetch even
    // though it too claims to be truncated.
    return cursor ? id_page(0, 0, true) : id_page(1000, 2, true);
  });
  sync();
  EXPECT_EQ(cursors().size(), 2u);
  EXPECT_EQ(final_status().total, 2u);

  // Drops the recorded requests, so the count of 20 below belongs to the second sync alone.
  backend().clear();
  // The pages run 999999..999990, then 999989..999980 and so on. They keep moving down and stay
  // truncated, so nothing but the request limit ends the fetch: 20 pages of 10 ids are 200.
  serve_pages([](std::optional<MatchId> cursor) { return id_page(cursor.value_or(1'000'000) - 1, 10, true); });
  sync();
  EXPECT_EQ(cursors().size(), 20u);
  EXPECT_EQ(final_status().added, 200u);
  EXPECT_EQ(final_status().total, 202u);  // the first list's rows are young and stay
}

TEST_F(IdSyncTest, OnlyPositiveIntegersAndDecimalTextsAreIds) {
  // A bad element is dropped without failing the page. "+123" is read as 123 and stored without
  // its sign, while "7 " is refused for its trailing space.
  backend().reply(ids_path(kAccount), 200, R"({"matchIds":["+123","0",-5,12.5,"abc",456,0,true,null,"7 ",[1]]})");
  sync();
  EXPECT_EQ(stored_ids(), (std::vector<std::string>{"123", "456"}));
  const IngestSyncStatus status = final_status();
  EXPECT_EQ(status.total, 2u);
  EXPECT_EQ(status.synced_at, now_ms());
  // The time of a successful sync is also kept in settings under a key per account. The failure
  // test below plants its own value there.
  EXPECT_EQ(column("SELECT value FROM settings WHERE key = 'history_backend_synced_at_123'"),
            (std::vector<std::string>{std::to_string(now_ms())}));
}

TEST_F(IdSyncTest, FailuresShowTheUsersTextAndLeaveTheTableAlone) {
  // The row is an hour old and in none of the replies, so a list wrongly taken as valid would
  // delete it. The total of 1 in the loop shows that it stays.
  ASSERT_TRUE(store_->exec("INSERT INTO ingest_backend_ids VALUES ('9', '123', ?1)", {now_ms() - 3'600'000}));
  // A failed sync reports the time saved by the last good one. The text "+42" comes back as the
  // number 42.
  ASSERT_TRUE(store_->exec("INSERT INTO settings VALUES ('history_backend_synced_at_123', '+42')"));
  struct Case {
    int status;
    const char* body;
    const char* text;
  };
  const Case cases[] = {
      {401, "no", "Quillmarsh rejected the request. Sign in again and retry."},
      {403, "no", "Quillmarsh rejected the request. Sign in again and retry."},
      {404, "", "Quillmarsh does not support this check yet. Try again after the next update."},
      {503, "busy", "Quillmarsh is having trouble right now. Try again in a minute."},
      {400, "bad", "Quillmarsh returned an unexpected response. Try again."},
      {200, "{not json", "Could not reach Quillmarsh. Check your connection and try again."},
      {200, R"({"ids":[1]})", "Could not reach Quillmarsh. Check your connection and try again."},
      {200, R"({"matchIds":{"a":1}})", "Could not reach Quillmarsh. Check your connection and try again."},
      {200, R"([1,2,3])", "Could not reach Quillmarsh. Check your connection and try again."},
  };
  for (const Case& c : cases) {
    backend().reply(ids_path(kAccount), c.status, c.body);
    // Without this the warnings of earlier cases would add up and the count of one per case would
    // fail.
    log_.clear();
    sync();
    const IngestSyncStatus status = final_status();
    EXPECT_FALSE(status.ok) << c.status << " " << c.body;
    EXPECT_EQ(status.error, c.text) << c.status << " " << c.body;
    EXPECT_EQ(status.added, 0u);
    EXPECT_EQ(status.total, 1u);
    EXPECT_EQ(status.synced_at, 42);
    EXPECT_EQ(log_.matching(log::Level::Warn, "ingest sync: account 123: failed: ").size(), 1u);
  }
  // The log was cleared before each case, so this warning is from the last one: a top-level array
  // counts as a reply without matchIds.
  EXPECT_EQ(log_.matching(log::Level::Warn, "failed: missing matchIds").size(), 1u);

  // A refused connection, as the HTTP client words it.
  auto refused = backend::backend_request("GET", "http://127.0.0.1:1/x", std::nullopt, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(sync_error_user_text(refused.error()), "Could not reach Quillmarsh. Check your connection and try again.");
  EXPECT_EQ(sync_error_user_text("bad JSON: x"), "Could not reach Quillmarsh. Check your connection and try again.");
}

TEST_F(IdSyncTest, RowsYoungerThanTenMinutesOutliveAListThatLacksThem) {
  const std::int64_t now = now_ms();
  // With ten minutes as the limit, 5 and 3 are young, 11 and 2 are old. The list 1, 2, 3 then
  // removes 11, keeps the unlisted 5 and adds 1.
  ASSERT_TRUE(store_->exec("INSERT INTO ingest_backend_ids VALUES ('5', '123', ?1), ('11', '123', ?2), "
                           "('2', '123', ?2), ('3', '123', ?1), ('11', '999', ?2)",
                           {now - 5 * 60'000, now - 11 * 60'000}));
  backend().reply(ids_path(kAccount), 200, R"({"matchIds":[1,2,3]})");
  sync();
  EXPECT_EQ(stored_ids(), (std::vector<std::string>{"1", "2", "3", "5"}));
  EXPECT_EQ(final_status().added, 1u);  // 2 and 3 were stored before
  // The old row of a listed id is written again; the young one keeps its time.
  EXPECT_EQ(column("SELECT synced_at FROM ingest_backend_ids WHERE account_id = '123' AND match_id IN ('2', '3') "
                   "ORDER BY match_id"),
            (std::vector<std::string>{std::to_string(now), std::to_string(now - 5 * 60'000)}));
  // The other account's row 11 is as old as the one deleted above; the delete must be limited to
  // the synced account.
  EXPECT_EQ(column("SELECT COUNT(*) FROM ingest_backend_ids WHERE account_id = '999'"), (std::vector<std::string>{"1"}));
}

TEST_F(IdSyncTest, ThePublicListIsFetchedWithoutCredentialsAtMostEveryTwentySeconds) {
  backend().reply(ids_path(kAccount), 200, R"({"matchIds":[]})");
  // Leaves 30 and 31: the text "+31" is accepted, the repeated 30 counts once, and the zero, the
  // bare 7 and the entry without match_id are skipped.
  service().reply(kPublicPath, 200, R"([{"match_id":30},{"match_id":"+31"},{"match_id":0},7,{"id":8},{"match_id":30}])");
  ASSERT_TRUE(store_->exec("INSERT INTO ingest_community_ids VALUES ('1', '123', 0)"));
  sync();
  auto requests = service().requests_to(kPublicPath);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/v1/matches/metadata?account_ids=123&include_info=true&limit=10000");
  EXPECT_FALSE(requests[0].has("X-API-Key"));
  EXPECT_FALSE(requests[0].has("Authorization"));
  EXPECT_EQ(column("SELECT match_id FROM ingest_community_ids ORDER BY match_id"),
            (std::vector<std::string>{"30", "31"}));
  IngestSyncStatus status = final_status();
  EXPECT_EQ(status.community_total, 2u);
  EXPECT_TRUE(status.community_ok);
  EXPECT_EQ(log_.matching(log::Level::Info, "2 ids with metadata on the public match-data service, 2 new (").size(), 1u);

  // One millisecond short of twenty seconds the fetch is skipped, yet the status still carries the
  // total and success of the previous one.
  clock_.advance(19'999ms);
  sync();
  EXPECT_EQ(service().requests_to(kPublicPath).size(), 1u);
  EXPECT_EQ(final_status().community_total, 2u);
  EXPECT_TRUE(final_status().community_ok);

  clock_.advance(1ms);
  // At exactly 20'000 ms the list is fetched again. This reply is no array, so the stored rows
  // stay and the total remains 2.
  service().reply(kPublicPath, 200, R"({"not":"a list"})");
  sync();
  EXPECT_EQ(service().requests_to(kPublicPath).size(), 2u);
  EXPECT_EQ(log_.matching(log::Level::Warn, "ingest sync: account 123: public match-data service list failed: not a list")
                .size(),
            1u);
  status = final_status();
  EXPECT_TRUE(status.ok);  // the public list never fails the sync
  EXPECT_EQ(status.community_total, 2u);
}

TEST_F(IdSyncTest, EachSyncSendsTwoEventsAndASecondRequestIsDropped) {
  std::mutex gate_mutex;
  std::condition_variable gate;
  bool open = false;
  backend().on(ids_path(kAccount), [&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock lock(gate_mutex);
    // Holds the first sync inside its backend request until the test opens the gate. The predicate
    // lets later requests straight through, since `open` stays true.
    gate.wait(lock, [&] { return open; });
    res.set_content(R"({"matchIds":[5]})", "application/json");
  });
  ASSERT_TRUE(store_->exec("INSERT INTO ingest_backend_ids VALUES ('1', '456', 0)"));

  EXPECT_TRUE(ingest_sync_request(shared_, kAccount, SyncRequest::PageOpen));
  // Once the request has arrived the sync is surely under way, so the checks up to the opening of
  // the gate see it running.
  ASSERT_TRUE(backend().wait_for(ids_path(kAccount), 1));
  // Another account asks while A syncs: its status comes from the tables.
  const IngestSyncStatus other = ingest_sync_status_current(*shared_, store_.get(), 456);
  // `running` is true although it is account 123 that syncs: the flag covers the whole process of
  // syncing, not one account. The total of 1 is the row inserted for 456 above.
  EXPECT_EQ(record::interface_text(other),
            R"({"accountId":"456","total":1,"added":0,"syncedAt":0,"ok":true,"error":null,"running":true,)"
            R"("communityTotal":0,"communityOk":false})");
  ingest_sync_spawn(shared_, 456);  // dropped: one sync at a time
  EXPECT_FALSE(ingest_sync_request(shared_, kAccount, SyncRequest::PageOpen));  // within 60 s
  {
    std::lock_guard lock(gate_mutex);
    open = true;
  }
  gate.notify_all();
  ASSERT_TRUE(eventually([&] { return !shared_->sync_running.load(); }));
  ASSERT_TRUE(eventually([&] { return events("history_sync").size() == 2; }));
  auto sent = events("history_sync");
  EXPECT_EQ(sent[0]["running"], true);
  EXPECT_EQ(sent[0]["accountId"], "123");
  EXPECT_EQ(sent[1]["running"], false);
  EXPECT_EQ(sent[1]["total"], 1);
  EXPECT_EQ(backend().requests_to(ids_path(456)).size(), 0u);

  clock_.advance(59'999ms);
  EXPECT_FALSE(ingest_sync_request(shared_, kAccount, SyncRequest::PageOpen));
  // Exactly 60 s after the first accepted request. The refusals in between, the last one a
  // millisecond ago, did not restart the wait.
  clock_.advance(1ms);
  EXPECT_TRUE(ingest_sync_request(shared_, kAccount, SyncRequest::PageOpen));
  // The sync has to end first, so that the explicit request is not dropped because another one is
  // still running.
  ASSERT_TRUE(eventually([&] { return !shared_->sync_running.load(); }));
  EXPECT_TRUE(ingest_sync_request(shared_, kAccount, SyncRequest::Explicit));  // no 60 s rule
}

TEST_F(IdSyncTest, ASyncThatThrowsDoesNotBlockTheNextOne) {
  backend().reply(ids_path(kAccount), 200, R"({"matchIds":[1]})");
  auto listener = app_.listen("history_sync", [](const Json& payload) {
    // Throws on the start event, before the sync has asked the backend for anything. The running
    // flag must be cleared on this path too, or later syncs would be dropped.
    if (payload["running"] == true) throw std::runtime_error("listener failed");
  });
  ingest_sync_spawn(shared_, kAccount);
  ASSERT_TRUE(eventually([&] { return !shared_->sync_running.load(); }));
  // The listener has to go before the second spawn, or that sync would throw at its start event as
  // well.
  app_.unlisten(listener);
  EXPECT_TRUE(backend().requests().empty());
  ingest_sync_spawn(shared_, kAccount);
  EXPECT_TRUE(backend().wait_for(ids_path(kAccount), 1));
}

TEST_F(IdSyncTest, WithoutAStoreTheSyncEndsEmpty) {
  IngestWork storeless = work_of_test();
  storeless.matches.store.reset();
  // A separate shared state is built from work without a store, as the fixture's own one has a
  // store.
  IngestShared shared(std::move(storeless), clock_);
  shared.sync_running = true;
  ingest_id_sync(shared, kAccount);
  EXPECT_FALSE(shared.sync_running);
  const std::vector<Json> sent = events("history_sync");
  ASSERT_EQ(sent.size(), 2u);
  // Start and end events are sent even without a store. The end reports ok as false with a null
  // error, so a failed status need not carry a text.
  EXPECT_EQ(json_dump(sent[1]),
            R"({"accountId":"123","total":0,"added":0,"syncedAt":0,"ok":false,"error":null,"running":false,)"
            R"("communityTotal":0,"communityOk":false})");
  EXPECT_TRUE(backend().requests().empty());
}

}  // namespace
}  // namespace qm::ingest::testing
