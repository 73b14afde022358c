/*
 * Runs the party commands through the real dispatcher and checks both the answer given to the page
 * and the message queued for the worker. No worker runs: the test takes the manager's receiver and
 * reads the queue itself, and it plays the worker's other part by publishing documents into
 * ui_state. A command takes the account from the settings and the connection status from the last
 * published document, so a test sets these up before it calls. The state command queues nothing
 * and returns that document.
 */
#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "fixtures/dispatch.h"
#include "support/test_host.h"
#include "lfg/commands.h"
#include "lfg/manager.h"
#include "lfg/state.h"
#include "store/app_store.h"
#include "store/settings.h"
#include "support/scoped_env.h"

namespace qm::lfg {
namespace {

using Answer = qm::testing::CommandAnswer;

// The table, store and manager are new for each test, so the account starts unset and the queue
// empty.
class LfgCommandsTest : public ::testing::Test {
 protected:
  LfgCommandsTest() {
    register_lfg_commands(table);
    app.manage(store);
    app.manage(manager);
  }

  Answer call(const std::string& name, const char* args) {
    return qm::testing::dispatch_and_wait(table, app, name, Json::parse(args));
  }
  // Every message the commands sent, as the frame text the worker writes.
  std::vector<std::string> sent() {
    // Reading empties the queue, so a call returns only what was queued since the one before. The
    // checks after each command rely on this.
    std::vector<std::string> out;
    while (auto command = rx->try_recv()) {
      if (auto* send = std::get_if<Send>(&*command)) out.push_back(json_dump(send->message));
      else if (auto* active = std::get_if<SetActive>(&*command)) out.push_back(active->active ? "on" : "off");
      else out.push_back("other");
    }
    return out;
  }
  void sign_in(const char* account) { (void)store::settings_set(*store, store::kSteamAccountIdKey, account); }
  // The worker's last document, as it publishes it.
  void link_is(const char* status) { manager->ui_state->replace(LfgDocument{.connection_status = status}); }

  // Declared first so that it is destroyed last, after the store that has app.db open inside it.
  test::TempDir dir;
  std::shared_ptr<store::AppStore> store = store::app_store_open_at(dir / "app.db");
  std::shared_ptr<LfgManager> manager = lfg_manager_new();
  // The test holds the receiving end that the worker would otherwise read from.
  std::optional<Receiver<LfgCommand>> rx = manager->take_receiver();
  shell::AppHandle app = qm::test::test_app_handle();
  commands::CommandTable table;
};

TEST_F(LfgCommandsTest, EachArmSendsItsMessageWithFieldsInOrder) {
  // A 64-bit Steam id is the account number plus 76561197960265728, and 76561197960269970 less
  // that is 4242. The frames below must carry the short number.
  sign_in("76561197960269970");  // a 64-bit id: account 4242
  link_is("connected");
  struct Case {
    const char* command;
    const char* args;
    const char* frame;
  };
  // The page's own fields override the defaults but keep the default's place: "x" replaces 4242
  // right after the type, and partyId 6 replaces 5. A config or filters value that isn't an object
  // adds nothing, leaving for instance the default pageSize of 12. Ids are passed on as whatever
  // JSON they are, even null or an object.
  const Case cases[] = {
      {"lfg_publish_party", R"({"config":{"title":"t","accountId":"x","size":3}})",
       R"({"type":"PUBLISH_PARTY","accountId":"x","title":"t","size":3})"},
      {"lfg_publish_party", R"({"config":[1,2]})", R"({"type":"PUBLISH_PARTY","accountId":4242})"},
      {"lfg_publish_party", R"({"config":null})", R"({"type":"PUBLISH_PARTY","accountId":4242})"},
      {"lfg_update_party", R"({"partyId":"p1","updates":{}})", R"({"type":"UPDATE_PARTY","partyId":"p1","accountId":4242})"},
      {"lfg_update_party", R"({"partyId":5,"updates":{"partyId":6,"note":"n"}})",
       R"({"type":"UPDATE_PARTY","partyId":6,"accountId":4242,"note":"n"})"},
      {"lfg_close_party", R"({"partyId":5})", R"({"type":"CLOSE_PARTY","partyId":5,"accountId":4242})"},
      {"lfg_apply", R"({"partyId":"p","heroes":[1,2]})",
       R"({"type":"APPLY_TO_PARTY","partyId":"p","applicantAccountId":4242,"heroes":[1,2]})"},
      {"lfg_get_my_party", "{}", R"({"type":"GET_MY_PARTY","accountId":4242})"},
      {"lfg_fetch_parties", R"({"filters":{"region":"eu","pageSize":50},"page":-1})",
       R"({"type":"FETCH_PARTIES","accountId":4242,"page":-1,"pageSize":50,"region":"eu"})"},
      {"lfg_fetch_parties", R"({"filters":"none","page":2})", R"({"type":"FETCH_PARTIES","accountId":4242,"page":2,"pageSize":12})"},
      {"lfg_accept_application", R"({"applicationId":{"id":1}})", R"({"type":"ACCEPT_APPLICATION","applicationId":{"id":1}})"},
      {"lfg_reject_application", R"({"applicationId":null})", R"({"type":"REJECT_APPLICATION","applicationId":null})"},
      {"lfg_get_pending_applications", R"({"partyId":1.5})", R"({"type":"GET_PENDING_APPLICATIONS","partyId":1.5})"},
      {"lfg_add_match_id", R"({"partyId":"p","matchId":"123"})", R"({"type":"ADD_MATCH_ID","partyId":"p","matchId":"123"})"},
      {"lfg_set_active", R"({"active":true})", "on"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.command, c.args), (Answer{true, nullptr})) << c.command;
    // Comparing with a list of one also shows that no command queues a second message.
    EXPECT_EQ(sent(), (std::vector<std::string>{c.frame})) << c.command << " " << c.args;
  }
}

// These commands need an account number for their message. Without one they still answer with
// success and queue nothing, so the page sees no error.
TEST_F(LfgCommandsTest, TheAccountArmsAreSilentWithoutAnAccount) {
  link_is("connected");
  const std::pair<const char*, const char*> account_arms[] = {
      {"lfg_publish_party", R"({"config":{}})"}, {"lfg_update_party", R"({"partyId":1,"updates":{}})"},
      {"lfg_close_party", R"({"partyId":1})"},   {"lfg_apply", R"({"partyId":1,"heroes":[]})"},
      {"lfg_fetch_parties", R"({"filters":{},"page":0})"}, {"lfg_get_my_party", "{}"}};
  for (const auto& [command, args] : account_arms) {
    EXPECT_EQ(call(command, args), (Answer{true, nullptr})) << command;
    EXPECT_TRUE(sent().empty()) << command;
  }
  // Accepting names only the application and needs no account, so it is sent even now.
  EXPECT_EQ(call("lfg_accept_application", R"({"applicationId":"a"})"), (Answer{true, nullptr}));
  EXPECT_EQ(sent(), (std::vector<std::string>{R"({"type":"ACCEPT_APPLICATION","applicationId":"a"})"}));
}

// The worker drops what it cannot send: the player's own input is refused
// as not sent instead, so the page can offer it again; reads, which the page
// asks again once connected, go quietly.
TEST_F(LfgCommandsTest, ThePlayersInputIsNotSentWhileTheServiceIsNotConnected) {
  sign_in("4242");
  const std::pair<const char*, const char*> inputs[] = {
      {"lfg_apply", R"({"partyId":"p","heroes":[1,2,3]})"}, {"lfg_publish_party", R"({"config":{}})"},
      {"lfg_update_party", R"({"partyId":1,"updates":{}})"}, {"lfg_close_party", R"({"partyId":1})"},
      {"lfg_accept_application", R"({"applicationId":"a"})"}, {"lfg_reject_application", R"({"applicationId":"a"})"}};
  // Every status other than "connected" refuses the input, including "connecting", where the
  // service might be reachable a moment later.
  for (const char* status : {"disconnected", "connecting", "error"}) {
    link_is(status);
    for (const auto& [command, args] : inputs) {
      EXPECT_EQ(call(command, args), (Answer{false, "not sent: the party service cannot be reached"})) << command << status;
      EXPECT_TRUE(sent().empty()) << command;
    }
  }
  link_is("error");
  // Both reads are queued and answered with success although the status is "error".
  EXPECT_EQ(call("lfg_fetch_parties", R"({"filters":{},"page":0})"), (Answer{true, nullptr}));
  EXPECT_EQ(call("lfg_get_pending_applications", R"({"partyId":1})"), (Answer{true, nullptr}));
  EXPECT_EQ(sent().size(), 2u);
  link_is("connected");
  // The same command that was refused goes through once the status changes, and the queue holds
  // only this one, so the refused attempts left nothing behind.
  EXPECT_EQ(call("lfg_apply", R"({"partyId":"p","heroes":[1,2,3]})"), (Answer{true, nullptr}));
  EXPECT_EQ(sent(), (std::vector<std::string>{R"({"type":"APPLY_TO_PARTY","partyId":"p","applicantAccountId":4242,"heroes":[1,2,3]})"}));
}

// Each case has one fault: a number that isn't whole, a value of the wrong type or a missing key.
// The error names the argument and the command, and the page gets to see this text, so it is
// compared in full.
TEST_F(LfgCommandsTest, BadArgumentsAreRefusedWithTheDispatcherTextsAndSendNothing) {
  sign_in("4242");
  struct Case {
    const char* command;
    const char* args;
    const char* error;
  };
  const Case cases[] = {
      {"lfg_fetch_parties", R"({"filters":{},"page":1.5})",
       "invalid args `page` for command `lfg_fetch_parties`: invalid type: floating point `1.5`, expected i64"},
      {"lfg_fetch_parties", R"({"filters":{},"page":"2"})",
       "invalid args `page` for command `lfg_fetch_parties`: invalid type: string \"2\", expected i64"},
      {"lfg_fetch_parties", R"({"page":1})",
       "invalid args `filters` for command `lfg_fetch_parties`: command lfg_fetch_parties missing required key filters"},
      {"lfg_close_party", "{}",
       "invalid args `partyId` for command `lfg_close_party`: command lfg_close_party missing required key partyId"},
      {"lfg_update_party", R"({"partyId":1})",
       "invalid args `updates` for command `lfg_update_party`: command lfg_update_party missing required key updates"},
      {"lfg_set_active", R"({"active":null})",
       "invalid args `active` for command `lfg_set_active`: invalid type: null, expected a boolean"},
      {"lfg_add_match_id", R"({"partyId":1})",
       "invalid args `matchId` for command `lfg_add_match_id`: command lfg_add_match_id missing required key matchId"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.command, c.args), (Answer{false, c.error})) << c.command;
    // The arguments are checked before anything is queued, so a refused command leaves no partial
    // message.
    EXPECT_TRUE(sent().empty()) << c.command;
  }
}

// Before anything is published the answer equals the document of a default state. After that it is
// the published document, with its fields in a fixed order.
TEST_F(LfgCommandsTest, TheStateIsTheFreshDocumentUntilTheWorkerPublishes) {
  auto fresh = call("lfg_get_state", "{}");
  EXPECT_EQ(fresh.text, record::interface_text(lfg_document(LfgState{})));
  LfgState state;
  state.connection_status = "connected";
  state.total_party_count = 3;
  // The state is filled through the worker's own message handling, so the expected text also
  // covers how a party list and a submitted application are stored, the latter under its party's
  // id and as PENDING.
  lfg_handle_message(state, Json::parse(R"({"type":"PARTIES_LIST","parties":[{"partyId":"p1","n":null}],"totalCount":3})"));
  lfg_handle_message(state, Json::parse(R"({"type":"APPLICATION_SUBMITTED","partyId":"p1","applicationId":7})"));
  manager->ui_state->replace(lfg_document(state));
  // The total of 3 stands beside a single party because it counts matches of the search, not
  // entries in the list, and the party's null member is kept.
  EXPECT_EQ(call("lfg_get_state", "{}").text,
            R"({"connectionStatus":"connected","myParty":null,"joinedParty":null,"pendingApplications":[],)"
            R"("myApplications":{"p1":{"status":"PENDING","applicationId":7}},"acceptedPartyCode":null,)"
            R"("parties":[{"partyId":"p1","n":null}],"totalPartyCount":3,"currentPage":0,"error":null,)"
            R"("connectionError":null,"nextAttemptAt":null})");
}

// Only the table is set up and nothing is given to the app, so each command has to fail with an
// error answer rather than reach for a manager that isn't there.
TEST(LfgCommandsUnmanaged, EveryArmNeedsTheManager) {
  commands::CommandTable table;
  register_lfg_commands(table);
  shell::AppHandle app = qm::test::test_app_handle();
  EXPECT_EQ(table.size(), 12u);
  for (const std::string& name : table.names()) {
    // The arguments are empty although many commands require keys, so the expected text also shows
    // that the manager is looked up before the arguments are read.
    auto answer = qm::testing::dispatch_and_wait(table, app, name, Json::object());
    EXPECT_EQ(answer, (Answer{false, "state not managed for field `mgr` on command `" + name +
                                         "`. You must call `.manage()` before using this command"}));
  }
}

}  // namespace
}  // namespace qm::lfg
