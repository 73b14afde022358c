/*
 * Sends the game commands through the command table as the page would and checks what comes out at
 * the other end. The fixture takes the manager's receiver itself, so no worker runs and each
 * decoded command can be read straight from the channel. Good arguments must arrive unchanged, bad
 * ones must give a fixed error and leave the channel empty. The last test leaves the manager out
 * to check the error for that.
 */
#include <gtest/gtest.h>

#include "c4/commands.h"
#include "c4/manager.h"
#include "c4/state.h"
#include "commands/dispatcher.h"
#include "fixtures/dispatch.h"
#include "support/test_host.h"

namespace qm::c4 {
namespace {

using Answer = qm::testing::CommandAnswer;

class C4CommandsTest : public ::testing::Test {
 protected:
  C4CommandsTest() {
    register_c4_commands(table);
    app.manage(manager);
  }
  // The arguments are JSON text so that a case can tell 3 from 3.0, "3" and 1e1. The answer is
  // awaited, so sent() can be read right after the call.
  Answer call(const std::string& name, const char* args) {
    return qm::testing::dispatch_and_wait(table, app, name, Json::parse(args));
  }
  // Empties the channel without waiting, so a command left over from one case cannot show up in
  // the next.
  std::vector<C4Command> sent() {
    std::vector<C4Command> out;
    while (auto command = rx->try_recv()) out.push_back(*command);
    return out;
  }

  std::shared_ptr<C4Manager> manager = c4_manager_new();
  // Depends on the manager declared above it, since members are initialised in the order of
  // declaration.
  std::optional<Receiver<C4Command>> rx = manager->take_receiver();
  shell::AppHandle app = qm::test::test_app_handle();
  commands::CommandTable table;
};

// The cases include spaces around a code, a negative hero and columns -1 and 99: this layer checks
// types but not ranges, and does not trim.
TEST_F(C4CommandsTest, EachArmSendsItsCommandAsDecoded) {
  struct Case {
    const char* command;
    const char* args;
    C4Command sent;
  };
  const Case cases[] = {
      {"c4_set_active", R"({"active":false})", SetActive{false}},
      {"c4_create", R"({"displayName":"Ann","heroId":7,"preferredPlayer":2,"persistent":true})", Create{"Ann", 7, 2, true}},
      {"c4_join", R"({"code":"  ab c ","displayName":"Bo","heroId":-3})", Join{"  ab c ", "Bo", -3}},
      {"c4_make_move", R"({"column":3})", MakeMove{3}},
      {"c4_make_move", R"({"column":-1})", MakeMove{-1}},
      {"c4_make_move", R"({"column":99})", MakeMove{99}},
      {"c4_update_hero", R"({"heroId":2})", UpdateHero{2}},
      {"c4_request_swap", "{}", RequestSwap{}},
      {"c4_rematch", "{}", Rematch{}},
      {"c4_leave", "{}", Leave{}},
      {"c4_queue_ranked", R"({"displayName":"Cy","heroId":1})", QueueRanked{"Cy", 1}},
      {"c4_cancel_queue", "{}", CancelQueue{}},
      {"c4_clear_ranked_result", "{}", ClearRankedResult{}},
      {"c4_refresh_active_games", "{}", RefreshActiveGames{}},
      {"c4_rejoin", R"({"code":" r "})", Rejoin{" r "}},
      {"c4_abandon", R"({"code":"x"})", Abandon{"x"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.command, c.args), (Answer{true, nullptr})) << c.command;
    // Comparing the whole list also proves that exactly one command was sent.
    EXPECT_EQ(sent(), std::vector<C4Command>{c.sent}) << c.command << " " << c.args;
  }
}

// A null is not the same as a missing key, and each has its own message. A number with a fraction
// or an exponent is refused even when it is whole, and 1e1 is reported as 10.0.
TEST_F(C4CommandsTest, BadArgumentsAreRefusedAndNothingReachesTheWorker) {
  struct Case {
    const char* command;
    const char* args;
    const char* error;
  };
  const Case cases[] = {
      {"c4_create", R"({"displayName":"Ann","heroId":7,"preferredPlayer":2})",
       "invalid args `persistent` for command `c4_create`: command c4_create missing required key persistent"},
      {"c4_create", R"({"displayName":"Ann","heroId":7,"preferredPlayer":null,"persistent":true})",
       "invalid args `preferredPlayer` for command `c4_create`: invalid type: null, expected i64"},
      {"c4_make_move", R"({"column":3.0})",
       "invalid args `column` for command `c4_make_move`: invalid type: floating point `3.0`, expected i64"},
      {"c4_make_move", R"({"column":"3"})",
       "invalid args `column` for command `c4_make_move`: invalid type: string \"3\", expected i64"},
      {"c4_make_move", R"({"column":1e1})",
       "invalid args `column` for command `c4_make_move`: invalid type: floating point `10.0`, expected i64"},
      {"c4_join", R"({"code":5,"displayName":"a","heroId":1})",
       "invalid args `code` for command `c4_join`: invalid type: integer `5`, expected a string"},
      {"c4_rejoin", "{}", "invalid args `code` for command `c4_rejoin`: command c4_rejoin missing required key code"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.command, c.args), (Answer{false, c.error})) << c.command;
    EXPECT_TRUE(sent().empty()) << c.command;
  }
}

TEST_F(C4CommandsTest, TheStateIsTheFreshDocumentUntilTheWorkerPublishes) {
  auto fresh = call("c4_get_state", "{}");
  // The raw text is compared, not just the parsed value, so the order and form of the members are
  // fixed as well.
  EXPECT_EQ(fresh.text, record::interface_text(c4_document(C4State{}, "")));
  EXPECT_EQ(fresh.value["connectionStatus"], "disconnected");
}

TEST(C4CommandsUnmanaged, EveryArmNeedsTheManager) {
  commands::CommandTable table;
  register_c4_commands(table);
  shell::AppHandle app = qm::test::test_app_handle();
  EXPECT_EQ(table.size(), 15u);
  // Names come from the table itself, so a newly registered command is covered too, once the count
  // above is raised. The arguments are empty, yet the error is about the manager, so the manager
  // is looked up before the arguments are decoded.
  for (const std::string& name : table.names())
    EXPECT_EQ(qm::testing::dispatch_and_wait(table, app, name, Json::object()),
              (Answer{false, "state not managed for field `mgr` on command `" + name +
                                 "`. You must call `.manage()` before using this command"}));
}

}  // namespace
}  // namespace qm::c4
