/*
 * Calls the match history commands the way the page does: a name and a JSON payload go through the
 * command table, and a value or an error text comes back. Each call waits for its answer, so the
 * calls of a test run in order and later ones see what earlier ones stored. Most records are
 * written with the upsert command. Where a test needs exact times, many rows or broken text, it
 * writes to the table directly. Lists are mostly compared by their match ids, single records by
 * their full text.
 */
#include "matches/commands.h"

#include "commands/owners.h"
#include "fixtures/dispatch.h"
#include "matches_fixture.h"

namespace qm::matches::testing {
namespace {

using Answer = qm::testing::CommandAnswer;

class HistoryCommandsTest : public MatchesTest {
 protected:
  HistoryCommandsTest() { register_match_history_commands(table_); }

  Answer call(const std::string& name, const std::string& payload = "{}") {
    return qm::testing::dispatch_and_wait(table_, app_, name, Json::parse(payload));
  }
  // For calls that must succeed. A refusal fails the test here but its value is still returned, so
  // the caller's own comparison usually fails as well. Refusals are tested through `call`.
  Json ok(const std::string& name, const std::string& payload = "{}") {
    Answer answer = call(name, payload);
    EXPECT_TRUE(answer.ok) << name << " " << payload << ": " << answer.value.dump();
    return answer.value;
  }
  // Reads matchId as text, so the rows listed with it have to hold text ids; a row without one
  // shows as "?".
  std::vector<std::string> ids(const Json& rows) {
    std::vector<std::string> out;
    for (const Json& row : rows) out.push_back(row.value("matchId", "?"));
    return out;
  }
  // ASSERT needs a function that returns void, and on failure it leaves only this helper, not the
  // test that called it.
  void upsert(const std::string& record) { ASSERT_EQ(ok("match_history_upsert", R"({"record":)" + record + "}"), true); }

  commands::CommandTable table_;
};

TEST_F(HistoryCommandsTest, EveryMatchHistoryCommandIsTheTrackersAndRunsOnThePool) {
  // Going through the table's own names means a newly registered command is checked without being
  // listed here.
  for (const std::string& name : table_.names()) {
    const commands::CommandEntry* entry = table_.find(name);
    // Stops the test on failure, because the next line reads through the declaration.
    ASSERT_TRUE(entry->declaration) << name;
    EXPECT_EQ(entry->declaration->owner, commands::owners::kMatchTracker) << name;
    EXPECT_EQ(entry->mode, commands::Mode::Blocking) << name;
  }
  // Keeps the loop from passing on an empty table, and has to be raised with every command added.
  EXPECT_EQ(table_.size(), 16u);
}

TEST_F(HistoryCommandsTest, ArgumentsAreDecodedByKindBeforeTheBodyRuns) {
  // Each payload has a wrong kind or lacks an argument. The less obvious ones:
  // 18446744073709551615 is 2^64 - 1 and too large for a signed 64-bit limit, 1.0 is refused as a
  // time although it is whole, and update_metadata needs the metadataSalt key to be there.
  const std::pair<const char*, const char*> refused[] = {
      {"match_history_get", R"({"matchId":123})"},
      {"match_history_get_for_player", R"({"accountId":42})"},
      {"match_history_get_by_status", R"({})"},
      {"match_history_list", R"({"limit":1.5})"},
      {"match_history_list", R"({"limit":"10"})"},
      {"match_history_list_played", R"({"limit":18446744073709551615})"},
      {"match_history_since", R"({"since":1})"},
      {"match_history_since", R"({"since":1.0,"until":2})"},
      {"match_history_upsert", R"({})"},
      {"match_history_update_metadata", R"({"matchId":"1","clusterId":"2"})"},
      {"match_history_update_status", R"({"matchId":"1"})"},
      {"match_history_mark_available", R"({"matchId":1})"},
  };
  for (const auto& [name, payload] : refused) {
    Answer answer = call(name, payload);
    EXPECT_FALSE(answer.ok) << name << " " << payload;
    EXPECT_TRUE(answer.value.is_string() && answer.value.get<std::string>().starts_with("invalid args `"))
        << answer.value.dump();
  }
  EXPECT_EQ(call("match_history_get_for_player", R"({"accountId":42})").value,
            "invalid args `accountId` for command `match_history_get_for_player`: invalid type: integer `42`, "
            "expected a string");
  // The refused upsert and updates never reached their bodies, so the table is still empty.
  EXPECT_EQ(row_count(), 0);

  // An app without the managed state must give an error that names the missing field, even for a
  // command that takes no arguments.
  shell::AppHandle bare = test::test_app_handle();
  Answer unmanaged = qm::testing::dispatch_and_wait(table_, bare, "match_history_stats", Json::object());
  EXPECT_FALSE(unmanaged.ok);
  EXPECT_EQ(unmanaged.value,
            "state not managed for field `state` on command `match_history_stats`. You must call `.manage()` before "
            "using this command");
}

TEST_F(HistoryCommandsTest, WriteReadAndDeleteOneRecord) {
  // The id is stored as the number 123 and yet found below by the text "123"; the record itself
  // keeps the number.
  EXPECT_EQ(ok("match_history_upsert", R"({"record":{"matchId":123,"status":"played"}})"), true);
  // A record without an id, or null in its place, is answered with false. Only a missing `record`
  // argument is an error.
  EXPECT_EQ(ok("match_history_upsert", R"({"record":{"status":"played"}})"), false);
  EXPECT_EQ(ok("match_history_upsert", R"({"record":null})"), false);
  EXPECT_EQ(ok("match_history_has", R"({"matchId":"123"})"), true);
  EXPECT_EQ(ok("match_history_has", R"({"matchId":"124"})"), false);
  EXPECT_EQ(ok("match_history_get", R"({"matchId":"123"})").dump(), R"({"matchId":123,"status":"played"})");
  EXPECT_EQ(ok("match_history_get", R"({"matchId":"124"})"), nullptr);

  EXPECT_EQ(ok("match_history_update_status", R"({"matchId":"123","status":"available"})"), true);
  EXPECT_EQ(ok("match_history_get", R"({"matchId":"123"})").dump(),
            R"({"matchId":123,"status":"available","isIngested":true})");
  // Going back from available sets isIngested to false; the key is not removed.
  EXPECT_EQ(ok("match_history_update_status", R"({"matchId":"123","status":"played"})"), true);
  EXPECT_EQ(ok("match_history_get", R"({"matchId":"123"})")["isIngested"], false);
  EXPECT_EQ(ok("match_history_update_status", R"({"matchId":"9","status":"played"})"), false);

  EXPECT_EQ(ok("match_history_delete", R"({"matchId":"123"})"), true);
  EXPECT_EQ(ok("match_history_delete", R"({"matchId":"123"})"), false);
  upsert(R"({"matchId":"1"})");
  EXPECT_EQ(ok("match_history_clear"), nullptr);
  // Clearing an empty table gives the same null as clearing a filled one.
  EXPECT_EQ(ok("match_history_clear"), nullptr);
  EXPECT_EQ(row_count(), 0);
  EXPECT_TRUE(recorder_.events().empty());  // these commands send no event
}

TEST_F(HistoryCommandsTest, UpdateMetadataTakesTextsAndNumbersAndFillsOnlyBlanks) {
  // "0" counts as blank, just like an empty or missing value, so clusterId may be filled while the
  // known salt must stay.
  upsert(R"({"matchId":"1","clusterId":"0","metadataSalt":"known"})");
  // The number 12 is stored as the text "12". The result is true because one of the two values was
  // written.
  EXPECT_EQ(ok("match_history_update_metadata", R"({"matchId":"1","clusterId":12,"metadataSalt":"new"})"), true);
  EXPECT_EQ(ok("match_history_get", R"({"matchId":"1"})").dump(),
            R"({"matchId":"1","clusterId":"12","metadataSalt":"known"})");
  // Both values are known by now, so nothing changes and the answer is false.
  EXPECT_EQ(ok("match_history_update_metadata", R"({"matchId":"1","clusterId":"13","metadataSalt":"x"})"), false);
  EXPECT_EQ(ok("match_history_update_metadata", R"({"matchId":"1","clusterId":null,"metadataSalt":[1]})"), false);
  upsert(R"({"matchId":"2","clusterId":""})");
  // A salt of true is neither text nor number and is passed over without an error, while the
  // cluster id beside it is still written.
  EXPECT_EQ(ok("match_history_update_metadata", R"({"matchId":"2","clusterId":"5","metadataSalt":true})"), true);
  EXPECT_EQ(ok("match_history_get", R"({"matchId":"2"})").dump(), R"({"matchId":"2","clusterId":"5"})");
}

TEST_F(HistoryCommandsTest, MarkAvailableCopiesExtraLastAndRefusesAnotherMatchsId) {
  upsert(R"({"matchId":"1","status":"played","a":1})");
  // The extra members are copied after the status and isIngested have been set, so the extra
  // status "played" wins over "available". The existing `a` changes in place to 3, and `b` goes to
  // the end behind isIngested.
  EXPECT_EQ(ok("match_history_mark_available", R"({"matchId":"1","extra":{"status":"played","b":[2],"a":3}})"), true);
  EXPECT_EQ(ok("match_history_get", R"({"matchId":"1"})").dump(),
            R"({"matchId":"1","status":"played","a":3,"isIngested":true,"b":[2]})");
  // An extra that is no object is ignored and the match is still marked.
  EXPECT_EQ(ok("match_history_mark_available", R"({"matchId":"1","extra":"ignored"})"), true);
  EXPECT_EQ(ok("match_history_get", R"({"matchId":"1"})")["status"], "available");
  // The number 1 names the same match as the text "1", so this id is accepted.
  EXPECT_EQ(ok("match_history_mark_available", R"({"matchId":"1","extra":{"matchId":1}})"), true);
  EXPECT_EQ(ok("match_history_mark_available", R"({"matchId":"2"})"), false);

  upsert(R"({"matchId":"3","status":"played"})");
  // A null id is refused like a foreign one, since copying either would leave a record whose id
  // does not fit its row.
  for (const char* extra : {R"({"matchId":"2","status":"x"})", R"({"matchId":null})"}) {
    // The doubled braces are fmt's escape for single ones; only the inner pair takes `extra`.
    Answer refused = call("match_history_mark_available", fmt::format(R"({{"matchId":"3","extra":{}}})", extra));
    EXPECT_FALSE(refused.ok) << extra;
    EXPECT_TRUE(refused.value.get<std::string>().find("names another match than 3") != std::string::npos)
        << refused.value.dump();
  }
  // The refusal comes before any write: match 3 keeps its status, and no row for match 2 appears.
  EXPECT_EQ(ok("match_history_get", R"({"matchId":"3"})").dump(), R"({"matchId":"3","status":"played"})");
  EXPECT_EQ(ok("match_history_has", R"({"matchId":"2"})"), false);
}

TEST_F(HistoryCommandsTest, ListsSelectAndOrderAsTheirStatementsSay) {
  // The rows are built so that the orders differ: `a` has the oldest stored time, 10, but was
  // played at 500.
  insert_raw("a", R"({"matchId":"a","status":"played","playedAt":500})", 10, "played", "7");
  insert_raw("b", R"({"matchId":"b","status":"unavailable"})", 20, "unavailable", "7");
  insert_raw("c", R"({"matchId":"c","status":"deadlock_ingested","clusterId":"1","metadataSalt":"2"})", 30,
             "deadlock_ingested", "8");
  // The cluster and salt also stand in columns of their own, which are set by hand here. That
  // makes `c` the one row the retryable list returns.
  ASSERT_TRUE(store_->exec("UPDATE match_history SET cluster_id = '1', metadata_salt = '2' WHERE match_id = 'c'"));
  insert_raw("d", R"({"matchId":"d"})", 40);
  insert_raw("e", R"({"matchId":"e"})", 700, std::nullopt, "7");

  // Sorted by play time, or by stored time where there is none: 700, 500, 40, 30, 20.
  EXPECT_EQ(ids(ok("match_history_list")), (std::vector<std::string>{"e", "a", "d", "c", "b"}));
  EXPECT_EQ(ids(ok("match_history_list", R"({"limit":2})")), (std::vector<std::string>{"e", "a"}));
  EXPECT_EQ(ids(ok("match_history_list", R"({"limit":0})")), std::vector<std::string>{});
  // `d` is left out because it has no account and `b` because it is unavailable. A null limit is
  // treated like a missing one.
  EXPECT_EQ(ids(ok("match_history_list_played", R"({"limit":null})")), (std::vector<std::string>{"e", "a", "c"}));
  EXPECT_EQ(ids(ok("match_history_get_by_status", R"({"status":"played"})")), std::vector<std::string>{"a"});
  EXPECT_EQ(ids(ok("match_history_get_pending")), (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(ids(ok("match_history_get_retryable")), std::vector<std::string>{"c"});
  // Here the stored time alone decides, 700, 20, 10, so `a` comes last despite its later play
  // time.
  EXPECT_EQ(ids(ok("match_history_get_for_player", R"({"accountId":"7"})")),
            (std::vector<std::string>{"e", "b", "a"}));
  // Both ends belong to the range, so 20, 30 and 40 all count. A reversed range gives an empty
  // list, not an error.
  EXPECT_EQ(ids(ok("match_history_since", R"({"since":20,"until":40})")).size(), 3u);
  EXPECT_EQ(ids(ok("match_history_since", R"({"since":40,"until":20})")), std::vector<std::string>{});
}

// The page reads the stored records as they stand: nested members, nulls
// and floats reach it in the text they were stored with.
TEST_F(HistoryCommandsTest, RecordsAndCountsReachThePageAsExactText) {
  const std::string record = R"({"matchId":"1","status":"played","summary":{"heroId":null,"items":[1,{"itemId":2}]},)"
                             R"("mvpScore":0.5,"brawlScore":null})";
  upsert(record);
  // Compares the answer's raw text, since comparing parsed values could hide a number written in
  // another form.
  EXPECT_EQ(call("match_history_get", R"({"matchId":"1"})").text, record);
  EXPECT_EQ(call("match_history_get", R"({"matchId":"2"})").text, "null");
  EXPECT_EQ(call("match_history_list").text, "[" + record + "]");
  EXPECT_EQ(call("match_history_get_pending").text, "[" + record + "]");
  EXPECT_EQ(call("match_history_since", R"({"since":0,"until":0})").text, "[]");
  EXPECT_EQ(call("match_history_stats").text,
            R"({"total":1,"played":1,"deadlock_ingested":0,"available":0,"ingested":0,"pending":1})");
  EXPECT_EQ(call("match_history_clear").text, "null");
}

TEST_F(HistoryCommandsTest, ListTakesAHundredUnlessTheLimitIsNegative) {
  // 105 rows are just enough to go past the default of 100. They are inserted in one transaction,
  // without going through the upsert command.
  ASSERT_TRUE(store_->transaction([&](store::Connection& db) -> Result<int> {
    for (int i = 0; i < 105; ++i)
      TRY(db.exec("INSERT INTO match_history (match_id, stored_at, data) VALUES (?1, ?2, ?3)",
                  {std::to_string(i), i, fmt::format(R"({{"matchId":"{}"}})", i)}));
    return 0;
  }));
  EXPECT_EQ(ok("match_history_list").size(), 100u);
  EXPECT_EQ(ok("match_history_list", R"({"limit":-1})").size(), 105u);
  EXPECT_EQ(ok("match_history_list_played", R"({"limit":-1})").size(), 0u);  // no account on any
}

TEST_F(HistoryCommandsTest, StatsCountByStatusInOneGo) {
  EXPECT_EQ(ok("match_history_stats").dump(),
            R"({"total":0,"played":0,"deadlock_ingested":0,"available":0,"ingested":0,"pending":0})");
  upsert(R"({"matchId":"1","status":"available"})");
  upsert(R"({"matchId":"2","status":"played"})");
  upsert(R"({"matchId":"3","status":"played","needsHistoryOpen":true})");
  upsert(R"({"matchId":"4","status":"deadlock_ingested","needsHistoryOpen":false})");
  upsert(R"({"matchId":"5","status":"played"})");
  ASSERT_TRUE(store_->exec("INSERT INTO ingest_backend_ids (match_id, account_id, synced_at) VALUES ('5', '9', 0)"));
  // Match 5 has a row in ingest_backend_ids, so it counts as played and as ingested but no longer
  // as pending. Match 3 is not pending either, because needsHistoryOpen is true. That leaves 2 and
  // 4, where a false flag works like a missing one.
  EXPECT_EQ(ok("match_history_stats").dump(),
            R"({"total":5,"played":3,"deadlock_ingested":1,"available":1,"ingested":1,"pending":2})");
}

TEST_F(HistoryCommandsTest, ACorruptRowAmongGoodOnesLeavesListsAndStatsAnswering) {
  upsert(R"({"matchId":"1","status":"played","localPlayerAccountId":"7","playedAt":10})");
  // The JSON text breaks off, but the row's columns are sound, and its time of 50 would put it
  // first in the lists.
  insert_raw("2", R"({"matchId":"2","needsHistoryOpen":)", 50, "played", "7");
  upsert(R"({"matchId":"3","status":"played","localPlayerAccountId":"7","playedAt":20})");

  // The broken row is skipped and the others keep their order, by play time 20 before 10.
  EXPECT_EQ(ids(ok("match_history_list")), (std::vector<std::string>{"3", "1"}));
  EXPECT_EQ(ids(ok("match_history_list_played")), (std::vector<std::string>{"3", "1"}));
  EXPECT_EQ(ids(ok("match_history_get_pending")).size(), 2u);
  // Total and played still count the broken row by its columns. Pending leaves it out, in line
  // with the two rows of the pending list.
  EXPECT_EQ(ok("match_history_stats").dump(),
            R"({"total":3,"played":3,"deadlock_ingested":0,"available":0,"ingested":0,"pending":2})");
  EXPECT_EQ(ok("match_history_get", R"({"matchId":"2"})"), nullptr);
  // A record that cannot be read is not updated either: the answer is false, not an error.
  EXPECT_EQ(ok("match_history_update_status", R"({"matchId":"2","status":"available"})"), false);
}

}  // namespace
}  // namespace qm::matches::testing
