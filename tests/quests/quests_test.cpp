/*
 * Drives the quest fetch, the quest claim and their commands against a scripted backend, and
 * checks the answer, the document the manager holds, the events, the requests and the log. A fetch
 * asks the backend only when signed in and falls back to a locally built document when the answer
 * is unusable. A claim posts the quest id, then either stores the quests in the reply or fetches
 * again. The backend world is shared between tests, so the fixture resets it before each one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "backend/auth/keychain.h"
#include "fixtures/backend_world.h"
#include "fixtures/dispatch.h"
#include "fixtures/log_capture.h"
#include "quests/commands.h"
#include "quests/manager.h"
#include "quests/quests.h"
#include "support/event_recorder.h"
#include "util/record_codec.h"

namespace qm::quests {
namespace {

// The document as the interface reads it.
Json shown(const QuestState& document) { return Json::parse(record::interface_text(document)); }

using qm::testing::BackendWorld;

constexpr const char* kQuestsPath = "/api/quests/42";
constexpr const char* kClaimPath = "/api/quests/42/claim";
constexpr const char* kValidatePath = "/api/auth/token/validate";
// Has no `local` member, which is how the tests tell a backend answer from the locally built
// document.
constexpr const char* kBackendDocument = R"({"quests":[{"questId":"b1","progress":2}],"claimable":1})";

// Manages both a store and a quest manager on the application handle. The two have separate uses:
// without the store a fetch has nothing to build the local document from, and without the manager
// it still answers but keeps nothing.
class QuestsTest : public ::testing::Test {
 protected:
  QuestsTest() : w(BackendWorld::get()) {
    w.backend.clear();
    w.sign_out();
    app.manage(w.store);
    app.manage(manager);
  }

  Json held() { return shown(quests_state_snapshot(*manager)); }
  std::size_t quests_log_lines() {
    std::size_t n = 0;
    // The comparison adds 1 or 0. Lines of every level count, so a test that expects none also
    // rules out debug output under this target.
    for (const auto& e : log.events()) n += e.target == "quillmarsh_rarivuzaz_lib::quests";
    return n;
  }

  BackendWorld& w;
  shell::AppHandle app = test::test_app_handle();
  std::shared_ptr<QuestManager> manager = std::make_shared<QuestManager>();
  // Built from `app`, so it has to be declared after it: members are initialized in the order of
  // their declaration.
  test::EventRecorder events{app, {"quests"}};
  qm::testing::LogCapture log;
};

TEST_F(QuestsTest, SignedOutTheLocalDocumentIsStoredWithoutARequest) {
  EXPECT_EQ(json_dump(held()), R"({"quests":[],"claimable":0,"activeCount":0})");
  Json document = shown(quests_fetch(quests_context(app)));
  EXPECT_EQ(document["local"], true);
  EXPECT_EQ(document["quests"].size(), 3u);
  EXPECT_EQ(held(), document);
  ASSERT_EQ(events.payloads().size(), 1u);
  EXPECT_EQ(events.payloads()[0], document);

  // Signed out, a claim hands back the document already held. It sends no request and emits no
  // second event; the warning is its only trace.
  Json answer = shown(quest_claim(quests_context(app), "daily:2026-12-14:wins"));
  EXPECT_EQ(answer, document);
  EXPECT_EQ(log.matching(log::Level::Warn, "quests: claim 'daily:2026-12-14:wins' ignored \xE2\x80\x94 not signed in "
                                           "(no account id)")
                .size(),
            1u);
  EXPECT_TRUE(w.backend.requests().empty());
  EXPECT_EQ(events.payloads().size(), 1u);
}

TEST_F(QuestsTest, WithoutADatabaseTheInitialDocumentStandsIn) {
  // This handle manages neither a store nor a manager, so fetch and claim both answer with the
  // same empty document a new manager starts from.
  shell::AppHandle bare = test::test_app_handle();
  EXPECT_EQ(json_dump(shown(quests_fetch(quests_context(bare)))), R"({"quests":[],"claimable":0,"activeCount":0})");
  EXPECT_EQ(json_dump(shown(quest_claim(quests_context(bare), "q"))), R"({"quests":[],"claimable":0,"activeCount":0})");
  EXPECT_TRUE(w.backend.requests().empty());
}

TEST_F(QuestsTest, UnusableBackendAnswersFallBackToTheLocalDocument) {
  w.sign_in("42");
  struct Case {
    int status;
    const char* body;
    // Whether the fallback leaves a line in the log. An error status does, and so does a filled
    // quest list with a member of the wrong kind. A body that is no JSON, has no quests array or
    // has an empty one falls back silently, so a signed-in account without backend quests sees the
    // local document.
    bool logged;
  };
  // A document nested deeper than any the backend writes is refused whole.
  const std::string deep = R"({"quests":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
  // A member the page reads in another kind than it reads it refuses the
  // document whole, and says so.
  for (const Case& c : {Case{500, "boom", true}, Case{200, R"({"quests":[]})", false},
                        Case{200, "not json", false}, Case{200, R"({"quests":{"a":1}})", false},
                        Case{200, R"([{"quests":[1]}])", false}, Case{200, R"({"other":[1]})", false},
                        Case{200, deep.c_str(), false}, Case{200, R"({"quests":[{"questId":7}]})", true},
                        Case{200, R"({"quests":[{"questId":"a"}],"claimable":"1"})", true},
                        Case{200, R"({"quests":[1]})", true}}) {
    // Cleared for each case, since the count below is over all lines captured so far.
    log.clear();
    w.backend.reply(kQuestsPath, c.status, c.body);
    Json document = shown(quests_fetch(quests_context(app)));
    EXPECT_EQ(document["local"], true) << c.body;
    EXPECT_EQ(held(), document);
    EXPECT_EQ(quests_log_lines(), c.logged ? 1u : 0u) << c.body;
  }
  const auto gets = w.backend.requests_to(kQuestsPath);
  // One request for each of the ten cases: an unusable answer is not retried.
  ASSERT_EQ(gets.size(), 10u);
  EXPECT_EQ(gets[0].method, "GET");
}

TEST_F(QuestsTest, AFailedFetchLogsAtDebug) {
  w.sign_in("42");
  w.backend.reply(kQuestsPath, 503, "down");
  EXPECT_EQ(shown(quests_fetch(quests_context(app)))["local"], true);
  EXPECT_EQ(log.matching(log::Level::Debug,
                         "quests: backend fetch failed (HTTP 503: down) \xE2\x80\x94 using local fallback")
                .size(),
            1u);
}

TEST_F(QuestsTest, ABackendDocumentIsStoredUnchangedAndEmittedOnce) {
  w.sign_in("42");
  w.backend.reply(kQuestsPath, 200, R"({"claimable":1,"quests":[{"questId":"b1","progress":2}]})");
  Json first = shown(quests_fetch(quests_context(app)));
  EXPECT_EQ(json_dump(first), R"({"claimable":1,"quests":[{"questId":"b1","progress":2}]})");
  // The same document with its keys in another order is the same document.
  w.backend.reply(kQuestsPath, 200, R"({"quests":[{"progress":2,"questId":"b1"}],"claimable":1})");
  // The documents are compared by content, so this fetch emits nothing and the manager keeps the
  // first text with its key order. Replacing it would show in the held() check below.
  quests_fetch(quests_context(app));
  ASSERT_EQ(events.payloads().size(), 1u);
  EXPECT_EQ(json_dump(events.payloads()[0]), json_dump(first));
  EXPECT_EQ(json_dump(held()), json_dump(first));
  // A number of another kind is a change.
  w.backend.reply(kQuestsPath, 200, R"({"claimable":1.0,"quests":[{"questId":"b1","progress":2}]})");
  quests_fetch(quests_context(app));
  EXPECT_EQ(events.payloads().size(), 2u);
}

TEST_F(QuestsTest, WhatTheBackendSendsBeyondTheQuestsThePageReadsPassesWholeAndInItsOrder) {
  w.sign_in("42");
  const char* document =
      R"({"season":{"id":"S1","ends":1797724800000},"quests":[{"future":[1,{"x":null}],"questId":"b1","progress":2.5,)"
      R"("tiers":[{"threshold":10,"bonus":true,"essence":5}],"lastClaimed":null,"status":"active"}],"claimable":1,)"
      R"("claimError":null,"essenceBalance":1200.0})";
  w.backend.reply(kQuestsPath, 200, document);
  // Compared as text, not as parsed JSON, because key order, the null members and the difference
  // between 1200.0 and 1200 all have to survive the way through the typed document.
  EXPECT_EQ(record::interface_text(quests_fetch(quests_context(app))), document);
  ASSERT_EQ(events.payloads().size(), 1u);
  EXPECT_EQ(json_dump(events.payloads()[0]), document);
  EXPECT_EQ(record::interface_text(quests_state_snapshot(*manager)), document);
}

TEST_F(QuestsTest, ClaimRepliesAreStoredOrFollowedByAFetch) {
  w.sign_in("42");
  w.backend.reply(kQuestsPath, 200, kBackendDocument);
  // The id goes into the body as a JSON string, whatever it holds; the path
  // stays the account's.
  const std::string id = "weekly:2026-W51:kills\"/../../x?y=1";
  w.backend.reply(kClaimPath, 200, R"({"ok":true})");
  // The reply is a success but has no `quests`, so the claim fetches the document and answers with
  // that.
  Json answer = shown(quest_claim(quests_context(app), id));
  EXPECT_EQ(json_dump(answer), kBackendDocument);
  auto posts = w.backend.requests_to(kClaimPath);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].method, "POST");
  // The quotes, slashes and question mark in the id must not reach the request line.
  EXPECT_EQ(posts[0].target, kClaimPath);
  EXPECT_EQ(posts[0].header("Content-Type"), "application/json");
  EXPECT_EQ(Json::parse(posts[0].body), Json({{"questId", id}}));
  EXPECT_EQ(w.backend.requests_to(kQuestsPath).size(), 1u);  // the follow-up fetch
  EXPECT_EQ(json_dump(held()), kBackendDocument);

  // Only the presence of `quests` is checked: null is stored as it came.
  w.backend.reply(kClaimPath, 200, R"({"quests":null,"note":"claimed"})");
  answer = shown(quest_claim(quests_context(app), "daily:x"));
  EXPECT_EQ(json_dump(answer), R"({"quests":null,"note":"claimed"})");
  EXPECT_EQ(json_dump(held()), R"({"quests":null,"note":"claimed"})");
  EXPECT_EQ(w.backend.requests_to(kQuestsPath).size(), 1u);
  // One event for the document fetched after the first claim and one for the claim reply that was
  // stored directly.
  EXPECT_EQ(events.payloads().size(), 2u);

  // A reply with quests the page could not read is followed by a fetch too.
  w.backend.reply(kClaimPath, 200, R"({"quests":[{"title":"no id"}]})");
  answer = shown(quest_claim(quests_context(app), "daily:y"));
  EXPECT_EQ(json_dump(answer), kBackendDocument);
  EXPECT_EQ(w.backend.requests_to(kQuestsPath).size(), 2u);
}

TEST_F(QuestsTest, OnlyA401MarksTheReplyAndRevalidatesTheToken) {
  // Without a Secret Service the token lives in memory, which is all the
  // revalidation reads.
  (void)backend::app_token_sign_in("quest-token");
  w.sign_in("42");
  w.backend.reply(kQuestsPath, 200, kBackendDocument);
  // Puts a document in the manager first. The failed claims below answer with it, and its event is
  // the only one the test expects.
  quests_fetch(quests_context(app));
  w.backend.reply(kValidatePath, 200, R"({"success":true,"accountId":"42"})");

  // A refusal other than 401, and a connection that breaks mid-answer.
  w.backend.reply(kClaimPath, 403, "forbidden");
  EXPECT_EQ(json_dump(shown(quest_claim(quests_context(app), "q1"))), kBackendDocument);
  // Promises 100 bytes and then gives up before sending any, so the client sees a broken transfer
  // and not an HTTP status.
  w.backend.on(kClaimPath, [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(100, "application/json", [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
  });
  EXPECT_EQ(json_dump(shown(quest_claim(quests_context(app), "q2"))), kBackendDocument);

  w.backend.reply(kClaimPath, 401, "expired");
  Json answer = shown(quest_claim(quests_context(app), "q3"));
  // The expected text is the held document with the mark added as its last member: the insertion
  // point, size minus one, is just before the closing brace. The mark belongs to this answer
  // alone, so the held document stays without it and no event goes out.
  EXPECT_EQ(json_dump(answer), std::string(kBackendDocument).insert(std::string(kBackendDocument).size() - 1,
                                                                    R"(,"claimError":"auth")"));
  EXPECT_EQ(json_dump(held()), kBackendDocument);
  EXPECT_EQ(events.payloads().size(), 1u);  // the fetch only

  // The claim can return before the revalidation request has reached the backend, so the test
  // waits for it. The count of one then also shows that the 403 and the broken transfer asked for
  // none.
  ASSERT_TRUE(w.backend.wait_for(kValidatePath, 1));
  EXPECT_EQ(w.backend.requests_to(kValidatePath).size(), 1u);
  EXPECT_EQ(w.backend.requests_to(kValidatePath)[0].body, R"({"appToken":"quest-token"})");
  EXPECT_EQ(log.matching(log::Level::Warn, "quests: claim 'q1' failed: HTTP 403: forbidden").size(), 1u);
  EXPECT_EQ(log.matching(log::Level::Warn, "quests: claim 'q2' failed: ").size(), 1u);
  EXPECT_EQ(log.matching(log::Level::Warn, "quests: claim 'q2' failed: HTTP").size(), 0u);  // a transport failure
  EXPECT_EQ(log.matching(log::Level::Warn, "quests: claim 'q3' failed: HTTP 401: expired").size(), 1u);
  (void)backend::app_token_forget();
}

// The test is an exact prefix match: a leading space, lower case letters or a shorter text do not
// count. The claim's failure text is therefore part of the contract and must go on starting with
// the status.
TEST(QuestClaimAuthRefused, OnlyATextBeginningHttp401Counts) {
  for (const char* text : {"HTTP 401", "HTTP 401: expired"}) EXPECT_TRUE(quest_claim_auth_refused(text)) << text;
  for (const char* text : {"", "HTTP", "HTTP 40", "HTTP 403: no", "http 401: x", " HTTP 401", "Couldn't connect"})
    EXPECT_FALSE(quest_claim_auth_refused(text)) << text;
}

TEST_F(QuestsTest, TheCommandsAnswerThroughTheDispatcher) {
  commands::CommandTable table;
  register_quest_commands(table);
  using qm::testing::dispatch_and_wait;
  EXPECT_EQ(json_dump(dispatch_and_wait(table, app, "quests_get_state", Json::object()).value),
            R"({"quests":[],"claimable":0,"activeCount":0})");
  auto refreshed = dispatch_and_wait(table, app, "quests_refresh", Json::object());
  ASSERT_TRUE(refreshed.ok);
  EXPECT_EQ(refreshed.value["local"], true);
  // Reads the state back through its own command, which shows that the refresh stored what it
  // answered.
  EXPECT_EQ(dispatch_and_wait(table, app, "quests_get_state", Json::object()).value, refreshed.value);

  w.sign_in("42");
  w.backend.reply(kClaimPath, 200, R"({"quests":[{"questId":"b2"}]})");
  auto claimed = dispatch_and_wait(table, app, "quest_claim", Json{{"questId", "b2"}});
  EXPECT_EQ(claimed, (qm::testing::CommandAnswer{true, Json::parse(R"({"quests":[{"questId":"b2"}]})")}));

  // Without the managed state the refresh still answers, storing nothing.
  shell::AppHandle unmanaged = test::test_app_handle();
  // Only the store is managed here; the quest manager is left out on purpose.
  unmanaged.manage(w.store);
  w.backend.reply(kQuestsPath, 200, kBackendDocument);
  auto unstored = dispatch_and_wait(table, unmanaged, "quests_refresh", Json::object());
  EXPECT_EQ(json_dump(unstored.value), kBackendDocument);
}

}  // namespace
}  // namespace qm::quests
