// The ingestion page's commands sent through the real dispatcher against a
// real app.db: the copy walk, the page state and its selection, the page's
// opening, the check, the pause and the retirement of a match.
#include "commands/dispatcher.h"
#include "fixtures/dispatch.h"
#include "history/manager.h"
#include "ingest/commands.h"
#include "ingest/pause_setting.h"
#include "ingest_fixture.h"
#include "reader/attachment_stand_in.h"
#include "reader/core/reader_core.h"
#include "reader/roster/live_snapshot.h"
#include "store/history_queries.h"
#include "store/settings.h"

namespace qm::ingest::testing {
namespace {

using namespace std::chrono_literals;
using qm::testing::CommandAnswer;

// Sends the ingestion page's commands by name with a JSON payload and compares the answer, the
// stored rows, the events and the log. call() waits for the command's answer, and ok() and
// rejected() build the expected one. The account comes from sign_in() or live_player(), the
// matches from history(), store_record() and waiting(). The copy session and the sync and check
// flags live in shared_. A sync goes on after its command has answered, so tests call
// wait_for_sync() before they count requests.
class IngestCommandsTest : public IngestTest {
 protected:
  static constexpr std::int32_t kRanked = 4;  // the match mode labelled "Ranked"

  IngestCommandsTest() {
    register_ingest_commands(table_);
    // The commands get the reader and the history manager from app_, so both are handed over
    // before the first call.
    app_.manage(reader_);
    app_.manage(history_);
  }

  CommandAnswer call(const std::string& name, Json payload = Json::object()) {
    return qm::testing::dispatch_and_wait(table_, app_, name, std::move(payload));
  }
  static CommandAnswer ok(Json value) { return {true, std::move(value)}; }
  static CommandAnswer rejected(std::string text) { return {false, std::move(text)}; }

  void sign_in(AccountId account) {
    ASSERT_TRUE(store::settings_set(*store_, "steam_account_id", std::to_string(account)));
  }
  // The running game's local player is `account`.
  void live_player(AccountId account) {
    auto snapshot = std::make_shared<reader::LiveSnapshot>();
    auto& local = snapshot->players.emplace_back();
    // Builds the 64-bit id that resolving reduces again: account 456 becomes 76561197960266184.
    // The ull suffix keeps the sum unsigned and 64 bits wide.
    local.steam_id = std::to_string(76561197960265728ull + account);
    local.is_local = true;
    qm::test::kept_roster_set(*reader_, snapshot);
  }
  // A tracked match flagged for the game's own history: "waiting".
  void waiting(std::initializer_list<MatchId> ids) {
    // Waiting takes both a history row and a record with needsHistoryOpen; the Ranked mode lets
    // these matches pass the mode filter.
    history(ids, kRanked);
    for (MatchId id : ids)
      ASSERT_TRUE(matches::match_record_store(
          *store_, Json{{"matchId", std::to_string(id)}, {"status", "played"}, {"needsHistoryOpen", true}}));
  }
  // The copy session as pairs of account and match. Being a set, it does not grow when a match is
  // copied again.
  std::set<std::pair<AccountId, MatchId>> owed() {
    return shared_->state.get().owed;
  }
  // Counts requests for the test account's id list, so a sync for another account does not show
  // here.
  std::size_t backend_syncs() { return backend().requests_to(ids_path(kAccount)).size(); }
  void wait_for_sync() { ASSERT_TRUE(eventually([&] { return !shared_->sync_running.load(); })); }

  commands::CommandTable table_;
  std::shared_ptr<reader::GameReader> reader_ = std::make_shared<reader::GameReader>();
  std::shared_ptr<history::HistoryManager> history_ = history::history_manager_new();
};

// The id is Json, not a string, so that an exhausted walk can be written with null.
Json copy_reply(Json match_id, int index, int total) {
  return Json{{"matchId", std::move(match_id)}, {"index", index}, {"total", total}};
}

TEST_F(IngestCommandsTest, CopyNextWalksTheWaitingMatchesNewestFirst) {
  sign_in(kAccount);
  // Given out of order on purpose: the walk must hand out 30, 20, 10.
  waiting({10, 30, 20});
  // Compared as text, which also fixes the order of the keys.
  EXPECT_EQ(call("ingest_copy_next").text, R"({"matchId":"30","index":1,"total":3})");
  // A null id, an empty one and a missing one all ask for the next match.
  EXPECT_EQ(call("ingest_copy_next", {{"matchId", nullptr}}), ok(copy_reply("20", 2, 3)));
  EXPECT_EQ(call("ingest_copy_next", {{"matchId", ""}}), ok(copy_reply("10", 3, 3)));
  // None left: the id is null, never the whole reply.
  EXPECT_EQ(call("ingest_copy_next").text, R"({"matchId":null,"index":3,"total":3})");
  // A match handed out before comes again, and the session does not grow.
  EXPECT_EQ(call("ingest_copy_next", {{"matchId", "+20"}}), ok(copy_reply("20", 3, 3)));
  EXPECT_EQ(owed().size(), 3u);
  // Copying 20 again still makes it the last copied, although 10 was handed out after it the first
  // time.
  EXPECT_EQ(shared_->state.get().last_copied.at(kAccount), 20u);
}

TEST_F(IngestCommandsTest, CopyNextRequestsFiltersAndRefusals) {
  // Without an account the command is refused before the match is looked at.
  EXPECT_EQ(call("ingest_copy_next", {{"matchId", "42"}}), rejected("Sign in or launch Deadlock first."));
  sign_in(kAccount);
  waiting({42, 50});
  // 60 is in the history but already available, so it is not waiting.
  store_record(60, "available");
  history({60}, kRanked);

  // An empty list of modes matches nothing, unlike a missing one, which leaves the walk
  // unfiltered.
  EXPECT_EQ(call("ingest_copy_next", {{"modes", Json::array()}}), ok(copy_reply(nullptr, 0, 0)));
  EXPECT_EQ(call("ingest_copy_next", {{"modes", {"Street Brawl"}}}), ok(copy_reply(nullptr, 0, 0)));
  EXPECT_TRUE(owed().empty());
  // The plus sign is dropped in the reply. Index 1 is the one copied, total 2 is that one and 50.
  EXPECT_EQ(call("ingest_copy_next", {{"matchId", "+42"}, {"modes", {"Ranked"}}}), ok(copy_reply("42", 1, 2)));
  // The id must be a string; a JSON number is refused with the argument and command named.
  EXPECT_EQ(call("ingest_copy_next", {{"matchId", 42}}),
            rejected("invalid args `matchId` for command `ingest_copy_next`: invalid type: integer `42`, expected a string"));
  EXPECT_EQ(call("ingest_copy_next", {{"modes", "Ranked"}}),
            rejected("invalid args `modes` for command `ingest_copy_next`: invalid type: string \"Ranked\", expected a sequence"));
  // 18446744073709551616 is 2^64, one more than a 64-bit id can hold. The text is repeated as it
  // was sent.
  for (std::string bad : {"-42", "4x", "18446744073709551616", "+"})
    EXPECT_EQ(call("ingest_copy_next", {{"matchId", bad}}), rejected("invalid match_id: " + bad)) << bad;
  EXPECT_EQ(call("ingest_copy_next", {{"matchId", "60"}}), rejected("That match no longer needs action."));
  // 61 has no record at all and gets the same refusal as the available 60.
  EXPECT_EQ(call("ingest_copy_next", {{"matchId", "61"}}), rejected("That match no longer needs action."));
  // With one copied, an empty filter answers the session's count.
  EXPECT_EQ(call("ingest_copy_next", {{"modes", Json::array()}}), ok(copy_reply(nullptr, 1, 1)));
  // Nothing but the one successful copy is in the session; the refused requests left no entry.
  EXPECT_EQ(owed(), (std::set<std::pair<AccountId, MatchId>>{{kAccount, 42}}));
}

TEST_F(IngestCommandsTest, CopyResetForgetsOnlyTheResolvedAccountsSession) {
  // Two sessions, one for account 999 and one for the test account, show that a reset keeps them
  // apart.
  ingest_copy_record(*shared_, 999, 5);
  ingest_copy_record(*shared_, kAccount, 6);
  // With no account resolved there is no session to choose, so both entries stay.
  EXPECT_EQ(call("ingest_copy_reset"), ok(false));
  EXPECT_EQ(owed().size(), 2u);
  sign_in(kAccount);
  EXPECT_EQ(call("ingest_copy_reset"), ok(true));
  EXPECT_EQ(owed(), (std::set<std::pair<AccountId, MatchId>>{{999, 5}}));
  // The last copied match is forgotten together with the session, and again for this account
  // alone.
  EXPECT_EQ(ingest_last_copied(*shared_, kAccount), std::nullopt);
  EXPECT_EQ(ingest_last_copied(*shared_, 999), 5u);
}

TEST_F(IngestCommandsTest, PageStateSelectsOnlyAValidNonZeroId) {
  sign_in(kAccount);
  history({123, 7}, kRanked);
  auto selected = [&](Json text) {
    CommandAnswer answer = call("ingest_page_state", {{"page", 1}, {"selected", std::move(text)}});
    // Expected even for a bad id: the page state still answers, whereas ingest_copy_next rejects
    // such text.
    EXPECT_TRUE(answer.ok) << answer.value;
    return answer.value.value("selected", Json("<missing>"));
  };
  // The id comes back in its plain form, without the plus sign.
  EXPECT_EQ(selected("+123")["matchId"], "123");
  const std::string text = call("ingest_page_state", {{"page", 1}, {"selected", "123"}}).text;
  // The page reads the reply's text: a card with what nothing tells as null,
  // then the session's nested counts.
  EXPECT_EQ(text.substr(text.find(R"("selected":)")),
            R"("selected":{"matchId":"123","heroId":0,"outcome":"unknown","win":false,"mode":"Ranked","matchMode":4,)"
            R"("gameMode":0,"startTime":0,"durationS":0,"brawl":null,"kills":0,"deaths":0,"assists":0,"netWorth":0,)"
            R"("lowPri":false,"status":"not_ingested","stages":null,"mvpScore":null,"globalRank":null,"averageRank":null,)"
            R"("page":1,"slot":1,"copied":false,"awaitingGame":false},"copyNext":null,)"
            R"("session":{"copied":0,"awaiting":0,"processing":0,"ingested":0,"failed":0},"rateLimited":false})");
  EXPECT_EQ(selected("123")["matchId"], "123");
  // Zero parses as a number but selects nothing, just like the texts that do not parse.
  for (const char* text : {"0", "-5", "12a", "", "+", "18446744073709551616"}) EXPECT_EQ(selected(text), nullptr) << text;

  // The page number is required; leaving it out is an error, not page 1.
  CommandAnswer missing = call("ingest_page_state");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.value.get<std::string>().find("missing required key page"), std::string::npos);
  // Page 0 is not refused but answered as page 1.
  CommandAnswer first = call("ingest_page_state", {{"page", 0}, {"modes", {"Ranked"}}});
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(first.value["page"]["index"], 1);
  // Both matches were stored as Ranked, so the filter keeps the two of them.
  EXPECT_EQ(first.value["page"]["total"], 2);
  EXPECT_EQ(first.value["account"], (Json{{"accountId", "123"}, {"source", "signed_in"}, {"mismatch", false}}));
  // As in ingest_copy_next, the modes must be a list.
  EXPECT_FALSE(call("ingest_page_state", {{"page", 1}, {"modes", "Ranked"}}).ok);
}

TEST_F(IngestCommandsTest, OpeningThePageAsksForASyncAtMostOnceAMinute) {
  sign_in(kAccount);
  backend().reply(ids_path(kAccount), 200, R"({"matchIds":[]})");
  EXPECT_EQ(call("ingest_page_active", {{"open", true}}), ok(nullptr));
  wait_for_sync();
  EXPECT_EQ(backend_syncs(), 1u);
  // One second short of the minute, so this opening is logged but asks for no sync.
  clock_.advance(59s);
  EXPECT_EQ(call("ingest_page_active", {{"open", true}}), ok(nullptr));
  wait_for_sync();
  EXPECT_EQ(backend_syncs(), 1u);
  // Now 60 s after the sync but 1 s after the last opening. The second sync shows that the minute
  // runs from the sync, not from the opening that was turned down.
  clock_.advance(1s);
  EXPECT_EQ(call("ingest_page_active", {{"open", true}}), ok(nullptr));
  wait_for_sync();
  EXPECT_EQ(backend_syncs(), 2u);
  EXPECT_TRUE(history_->page_open);
  // One line for each opening, with or without a sync.
  EXPECT_EQ(log_.matching(log::Level::Info, "ingest page: ").size(), 3u);

  log_.clear();
  // Long enough for another sync, so if none follows, it is the closing that asks for none and not
  // the time limit.
  clock_.advance(120s);
  EXPECT_EQ(call("ingest_page_active", {{"open", false}}), ok(nullptr));
  EXPECT_FALSE(history_->page_open);
  EXPECT_TRUE(log_.matching(log::Level::Info, "ingest page: ").empty());
  wait_for_sync();
  EXPECT_EQ(backend_syncs(), 2u);

  // Every message reached the worker's channel, the close last.
  std::vector<bool> opens;
  // Reads the worker's end of the channel directly and empties it without waiting. std::get throws
  // on another kind of message, so this also proves that openings and closings were the only ones.
  history_->receiver.with([&](auto& receiver) {
    while (auto message = receiver->try_recv())
      opens.push_back(std::get<history::HistoryMsg::PageActive>(message->kind).open);
  });
  EXPECT_EQ(opens, (std::vector<bool>{true, true, true, false}));
}

TEST_F(IngestCommandsTest, ThePageLineSumsUpTheAccount) {
  sign_in(kAccount);
  // One match for each state: 1 stays not ingested, 2 is unavailable, 3 waits, and 4 is held by
  // the backend and so available.
  history({1, 2, 3, 4});
  store_record(2, "unavailable");
  waiting({3});
  ASSERT_TRUE(store_->exec("INSERT INTO ingest_backend_ids VALUES ('4', '123', 0)"));
  ASSERT_EQ(call("ingest_page_active", {{"open", true}}), ok(nullptr));
  EXPECT_EQ(log_.matching(log::Level::Info, "ingest page: "),
            (std::vector<std::string>{"ingest page: account 123 (signed_in): 4 canon rows / 1 pages, complete=false, "
                                      "quillmarsh ids 1; available=1 not_ingested=1 waiting=1 ingesting=0 unavailable=1"}));
  // Cleared so that the next comparison sees the second line alone.
  log_.clear();
  // The live 456 wins over the signed-in 123, hence the mismatch. The four matches belong to 123,
  // so every count drops to 0.
  live_player(456);
  ASSERT_EQ(call("ingest_page_active", {{"open", true}}), ok(nullptr));
  EXPECT_EQ(log_.matching(log::Level::Info, "ingest page: "),
            (std::vector<std::string>{"ingest page: account 456 (live, mismatch): 0 canon rows / 1 pages, "
                                      "complete=false, quillmarsh ids 0; available=0 not_ingested=0 waiting=0 "
                                      "ingesting=0 unavailable=0"}));
  // A sync started by opening the page may still be running; it has to end before the fixture
  // does.
  wait_for_sync();
}

TEST_F(IngestCommandsTest, SyncStatusWithNobodyIsTheEmptyStatus) {
  // With no account the answer is a status of empty values, not an error.
  EXPECT_EQ(call("history_sync_get"),
            ok(Json{{"accountId", ""}, {"total", 0}, {"added", 0}, {"syncedAt", 0}, {"ok", false}, {"error", nullptr},
                    {"running", false}, {"communityTotal", 0}, {"communityOk", false}}));
  // False says that no sync was started, and the backend sees no request.
  EXPECT_EQ(call("ingest_history_sync_backend"), ok(false));
  EXPECT_TRUE(backend().requests().empty());
  // The explicit sync still tells the history worker to sweep.
  auto message = history_->receiver.with([](auto& receiver) { return receiver->try_recv(); });
  // The message is sent even though no account was resolved and no sync began.
  ASSERT_TRUE(message);
  EXPECT_TRUE(std::holds_alternative<history::HistoryMsg::Refresh>(message->kind));
}

TEST_F(IngestCommandsTest, CheckStartsFinishedWhenNothingIsMissingAndAnswersARunningOne) {
  sign_in(kAccount);
  EXPECT_EQ(call("ingest_check_cancel"), ok(false));
  // A cancel with nothing to cancel must not leave its flag set.
  EXPECT_FALSE(shared_->check_cancel);
  // The account has no history here, so the check is over at once and one event equals the answer.
  CommandAnswer done = call("ingest_check_all");
  ASSERT_TRUE(done.ok) << done.value;
  EXPECT_EQ(done.value["running"], false);
  EXPECT_NE(done.value["startedAt"], 0);
  EXPECT_EQ(done.value["startedAt"], done.value["finishedAt"]);
  EXPECT_EQ(events("ingest_check"), (std::vector<Json>{done.value}));

  IngestCheckStatus stored;
  stored.account_id = "123";
  stored.total = 9;
  stored.done = 4;
  stored.started_at = 77;
  shared_->state.with([&](IngestState& state) { state.last_check = stored; });
  // Set by hand with no check behind it, so the command can only answer from the stored status and
  // must not begin a new check.
  shared_->check_running = true;
  // The start answers the stored status unchanged; ingest_check_get below answers it with running
  // set, in line with the flag.
  EXPECT_EQ(call("ingest_check_all").text, record::interface_text(stored));
  stored.running = true;
  EXPECT_EQ(call("ingest_check_get").text, record::interface_text(stored));
  EXPECT_EQ(call("ingest_check_cancel"), ok(true));
  EXPECT_TRUE(shared_->check_cancel);
  // No check is there to clear the flag, so the test does it before the fixture ends.
  shared_->check_running = false;
}

TEST_F(IngestCommandsTest, PauseAndResumeOutliveTheStoreAndResumeAlwaysSyncs) {
  // A pause belongs to an account, so without one it is refused.
  EXPECT_EQ(call("ingest_rate_limit_pause"), rejected("Sign in or launch Deadlock first."));
  sign_in(kAccount);
  backend().reply(ids_path(kAccount), 200, R"({"matchIds":[]})");
  EXPECT_EQ(call("ingest_rate_limit_resume"), ok(true));  // not paused: persisted and synced all the same
  wait_for_sync();
  EXPECT_EQ(backend_syncs(), 1u);
  // Read through a newly opened store, so the value must have been written and not just kept in
  // memory. An account that is not paused leaves no entry.
  EXPECT_EQ(store::settings_get(*store::app_store_open(), kPauseSettingKey), "{}");

  // Copied as 8, then 7; the stored drain list is in ascending order, 7 before 8.
  ingest_copy_record(*shared_, kAccount, 8);
  ingest_copy_record(*shared_, kAccount, 7);
  EXPECT_EQ(call("ingest_rate_limit_pause"), ok(true));
  // The two copied matches are what drains: they were handed out before the pause.
  EXPECT_EQ(log_.matching(log::Level::Info, "ingest pause: account 123: rate limit reported, 2 draining").size(), 1u);
  EXPECT_EQ(store::settings_get(*store::app_store_open(), kPauseSettingKey),
            R"({"123":{"paused":true,"drain":[7,8]}})");

  EXPECT_EQ(call("ingest_rate_limit_resume"), ok(true));
  wait_for_sync();
  // The clock has not moved since the first sync, so the once-a-minute limit of the page's opening
  // does not hold for a resume.
  EXPECT_EQ(backend_syncs(), 2u);
  EXPECT_EQ(store::settings_get(*store::app_store_open(), kPauseSettingKey), "{}");
  // Two lines, because the first resume, with nothing paused, is logged like the second.
  EXPECT_EQ(log_.matching(log::Level::Info, "ingest pause: account 123: resumed, running an id sync").size(), 2u);
  // After the pause and the resume the account's copy session is empty.
  EXPECT_TRUE(owed().empty());
}

TEST_F(IngestCommandsTest, MarkUnavailableRetiresOnlyWhatTheBackendDoesNotHold) {
  store_record(1, "available");
  store_record(2, "played");
  // What the backend already holds keeps its status, and the answer is false rather than an error.
  EXPECT_EQ(call("ingest_mark_unavailable", {{"matchId", "1"}}), ok(false));
  EXPECT_EQ(json_string(*matches::match_record_load(*store_, "1"), "status"), "available");
  // No record exists for 3; this is false as well, unlike the malformed ids below, which are
  // rejected.
  EXPECT_EQ(call("ingest_mark_unavailable", {{"matchId", "3"}}), ok(false));
  for (std::string bad : {"", "-2", "2x"})
    EXPECT_EQ(call("ingest_mark_unavailable", {{"matchId", bad}}), rejected("invalid match_id: " + bad));
  // Neither the false answers nor the rejections may announce a change of status.
  EXPECT_TRUE(events("match_status").empty());

  // The plus sign is accepted, and record, event and log all use the plain 2.
  EXPECT_EQ(call("ingest_mark_unavailable", {{"matchId", "+2"}}), ok(true));
  const Json record = *matches::match_record_load(*store_, "2");
  EXPECT_EQ(json_string(record, "status"), "unavailable");
  // Written out as false, not left absent.
  EXPECT_EQ(json_bool(record, "isIngested"), false);
  EXPECT_EQ(events("match_status"), (std::vector<Json>{Json{{"match_id", "2"}, {"status", "unavailable"}}}));
  EXPECT_EQ(log_.matching(log::Level::Info, "match 2: retired to `unavailable` (user reported the game cannot "
                                            "download this match)")
                .size(),
            1u);
  // The change is also kept as a row in the store's events table, apart from the event sent to
  // listeners.
  EXPECT_EQ(column("SELECT stage FROM events WHERE subject_kind = 'match' AND subject_id = '2'"), (std::vector<std::string>{"unavailable"}));
}

TEST_F(IngestCommandsTest, MarkUnavailableThatCannotStoreLeavesNoTrace) {
  // Stored before the triggers exist, since they would refuse this write too.
  store_record(2, "played");
  // Together the three triggers refuse an update, an insert and a delete, so the write fails
  // whichever statement the store uses.
  ASSERT_TRUE(store_->exec("CREATE TRIGGER refuse BEFORE UPDATE ON match_history BEGIN SELECT RAISE(FAIL, 'disk'); END"));
  ASSERT_TRUE(store_->exec("CREATE TRIGGER refuse_insert BEFORE INSERT ON match_history BEGIN SELECT RAISE(FAIL, 'disk'); END"));
  ASSERT_TRUE(store_->exec("CREATE TRIGGER refuse_delete BEFORE DELETE ON match_history BEGIN SELECT RAISE(FAIL, 'disk'); END"));
  // A failed write answers false, the same as a match that cannot be retired.
  EXPECT_EQ(call("ingest_mark_unavailable", {{"matchId", "2"}}), ok(false));
  EXPECT_EQ(json_string(*matches::match_record_load(*store_, "2"), "status"), "played");
  // Event, log line and history row must depend on the write having succeeded; otherwise the page
  // would show a status that the store does not hold.
  EXPECT_TRUE(events("match_status").empty());
  EXPECT_TRUE(log_.matching(log::Level::Info, "retired").empty());
  EXPECT_TRUE(column("SELECT stage FROM events WHERE subject_kind = 'match' AND subject_id = '2'").empty());
}

}  // namespace
}  // namespace qm::ingest::testing
