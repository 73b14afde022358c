// The update commands through the real dispatcher, as the interface calls
// them, with a host whose game reader the test attaches and detaches.
#include <future>
#include <thread>

#include "fixtures/dispatch.h"
#include "fixtures/eventually.h"
#include "install_fixture.h"
#include "support/test_host.h"
#include "updater/commands.h"

namespace qm::updater::test {
namespace {

using qm::testing::CommandAnswer;
using qm::testing::dispatch_and_wait;

class UpdateCommands : public InstallFixture {
 protected:
  // The base fixture is built first, so `state` and `host` are ready to be handed to the app. The
  // host is a member of the fixture, hence the shared pointer with an empty deleter: it must not
  // free it.
  UpdateCommands() {
    register_update_commands(table);
    app.manage(state);
    app.manage(std::shared_ptr<UpdaterHost>(&host, [](UpdaterHost*) {}));
  }
  CommandAnswer call(const std::string& name, shell::Payload payload = Json::object()) {
    return dispatch_and_wait(table, app, name, std::move(payload));
  }
  // A refusal is a failed answer whose value is a plain JSON string, which lets tests compare
  // whole answers.
  static CommandAnswer refused(std::string text) { return {false, Json(std::move(text))}; }

  commands::CommandTable table;
  shell::AppHandle app = qm::test::test_app_handle();
};

// With the game attached and nothing staged, both refusals would apply. The game one wins, and
// forcing past it brings out the other.
TEST_F(UpdateCommands, TheGameRefusalComesBeforeTheStagedCheckUnlessForced) {
  attached = true;
  EXPECT_EQ(call("update_install"), refused(kGameRunningRefusal));
  EXPECT_EQ(call("update_install", Json{{"force", false}}), refused(kGameRunningRefusal));
  EXPECT_EQ(call("update_install", Json{{"force", true}}), refused(kNothingStaged));

  stage_release();
  // A null `force` counts as absent, so the game refusal stands. The refusal must also leave the
  // staged entry in place and emit no status, or the later forced install would have nothing to
  // take.
  EXPECT_EQ(call("update_install", Json{{"force", nullptr}}), refused(kGameRunningRefusal));
  EXPECT_TRUE(staged());
  EXPECT_TRUE(states().empty());
  EXPECT_EQ(call("update_install", Json{{"force", true}}), (CommandAnswer{true, nullptr}));
  EXPECT_EQ(exec_calls().size(), 1u);
}

// The attached game makes the outcome readable: the game refusal means the payload was accepted as
// "no force", while a bad argument fails earlier with its own text. An array or a bare string has
// no `force` key and so passes as absent; 1 and "true" are not converted to a boolean.
TEST_F(UpdateCommands, ForceIsABooleanOrNothing) {
  attached = true;
  struct Case {
    shell::Payload payload;
    CommandAnswer answer;
  } cases[] = {
      {Json::object(), refused(kGameRunningRefusal)},
      {Json::array({true}), refused(kGameRunningRefusal)},
      {Json("force"), refused(kGameRunningRefusal)},
      {Json{{"force", 1}}, refused("invalid args `force` for command `update_install`: "
                                   "invalid type: integer `1`, expected a boolean")},
      {Json{{"force", "true"}}, refused("invalid args `force` for command `update_install`: "
                                        "invalid type: string \"true\", expected a boolean")},
      {shell::Bytes{1, 2}, refused("invalid args `force` for command `update_install`: command update_install "
                                   "expected a value for key force but the IPC call used a bytes payload")},
  };
  for (auto& c : cases) EXPECT_EQ(call("update_install", c.payload), c.answer) << json_dump(c.answer.value);
}

TEST_F(UpdateCommands, ADeletedStagedFileIsAnErrorAndTheEntryIsGone) {
  // Removes the archive from disk while the entry in the state still points to it.
  fs::remove(stage_release());
  EXPECT_EQ(call("update_install"), refused("staged read: No such file or directory"));
  CommandAnswer status = call("update_status_get");
  ASSERT_TRUE(status.ok);
  EXPECT_EQ(status.value["state"], "error");
  EXPECT_EQ(status.value["error"], "staged read: No such file or directory");
  EXPECT_EQ(logs.matching(log::Level::Warn, "staged read"),
            std::vector<std::string>{"updater: staged read: No such file or directory"});
  // The first call took the entry out of the state before reading the file, so a retry finds
  // nothing staged instead of failing on the same missing file.
  EXPECT_EQ(call("update_install"), refused(kNothingStaged));
  // The read fails before the marker is stored and before the exit routine runs, so the program
  // carries on undisturbed.
  EXPECT_TRUE(markers.empty());
  EXPECT_EQ(shutdowns.load(), 0);
}

TEST_F(UpdateCommands, OfTwoInstallsAtOnceOneTakesTheEntry) {
  stage_release();
  // `std::launch::async` forces real threads; the default policy could defer both calls and run
  // them one after the other in `get`.
  auto first = std::async(std::launch::async, [&] { return call("update_install"); });
  auto second = std::async(std::launch::async, [&] { return call("update_install"); });
  std::vector<CommandAnswer> answers = {first.get(), second.get()};
  // Either call may win, so the answers are counted and not matched to a caller. One success, one
  // program start and one marker show that the entry was handed out once.
  EXPECT_EQ(std::count(answers.begin(), answers.end(), CommandAnswer{true, nullptr}), 1);
  EXPECT_EQ(std::count(answers.begin(), answers.end(), refused(kNothingStaged)), 1);
  EXPECT_EQ(exec_calls().size(), 1u);
  EXPECT_EQ(markers.size(), 1u);
}

// The stamp is in milliseconds since 1970. A clock set five seconds before that gives 0 and not
// -5000.
TEST_F(UpdateCommands, TheMarkerIsOneLineStampedWithTheClock) {
  using namespace std::chrono;
  struct Case {
    system_clock::time_point now;
    std::string marker;
  } cases[] = {
      {system_clock::time_point(milliseconds(1'700'000'000'123)), R"({"target":"1.0.5","from":"1.0.4","ts":1700000000123})"},
      {system_clock::time_point(-seconds(5)), R"({"target":"1.0.5","from":"1.0.4","ts":0})"},
  };
  for (const auto& c : cases) {
    // The capture refers to the element of `cases`, which outlives the loop.
    host.wall_clock = [&] { return c.now; };
    stage_release();
    ASSERT_EQ(call("update_install"), (CommandAnswer{true, nullptr}));
    // An install leaves the new release in the program folder and the earlier one beside it as
    // app.old-1.0.4. Moving that back gives the next round the same starting point.
    fs::remove_all(install_dir());
    fs::rename(sibling(".old-1.0.4"), install_dir());
  }
  EXPECT_EQ(markers, (std::vector<std::string>{cases[0].marker, cases[1].marker}));

  // Without a settings store there is no marker, and the install goes on.
  host.store_pending_update = nullptr;
  stage_release();
  EXPECT_EQ(call("update_install"), (CommandAnswer{true, nullptr}));
  // Still the two markers from the loop, so the third install stored none.
  EXPECT_EQ(markers.size(), 2u);
}

// The marker is a record and not a condition of the install, so a failing store costs a warning
// while the command still succeeds.
TEST_F(UpdateCommands, AMarkerThatCannotBeStoredIsOnlyLogged) {
  host.store_pending_update = [](const std::string&) -> Result<void> { return Err("database is locked"); };
  stage_release();
  EXPECT_EQ(call("update_install"), (CommandAnswer{true, nullptr}));
  EXPECT_EQ(logs.matching(log::Level::Warn, "pending-update"),
            std::vector<std::string>{"updater: could not persist pending-update marker: database is locked"});
}

TEST_F(UpdateCommands, StatusAndCheck) {
  CommandAnswer status = call("update_status_get");
  EXPECT_TRUE(status.ok);
  // Compares the raw text, which also fixes the order of the keys and the nulls for values that
  // are not known yet.
  EXPECT_EQ(status.text, R"({"state":"idle","apply":"install","currentVersion":"1.0.4","version":null,)"
                                     R"("notes":null,"downloaded":null,"total":null,"error":null})");
  // The check answers at once; its failure (no feed configured) arrives as
  // a status.
  EXPECT_EQ(call("update_check"), (CommandAnswer{true, nullptr}));
  // Polls because the command returns before the check has finished.
  ASSERT_TRUE(qm::testing::eventually([&] { return call("update_status_get").value["state"] == "error"; }));
  EXPECT_EQ(call("update_status_get").value["error"], "the updater has no feed address");
  EXPECT_FALSE(state->busy.load());
}

// Reading the status needs the managed state alone, so an app without an updater host still gets
// "idle" and not an error.
TEST_F(UpdateCommands, WithoutAHostTheStateStillAnswers) {
  shell::AppHandle bare = qm::test::test_app_handle();
  bare.manage(state);
  EXPECT_EQ(dispatch_and_wait(table, bare, "update_status_get", Json::object()).value["state"], "idle");
}

// The test shell counts restart requests, so the test process itself keeps running. The exit
// routine must run once, not be skipped or repeated.
TEST_F(UpdateCommands, RestartRunsTheExitRoutineThenAsksTheShellToRestart) {
  EXPECT_EQ(call("update_restart"), (CommandAnswer{true, nullptr}));
  EXPECT_EQ(shutdowns.load(), 1);
  EXPECT_EQ(qm::test::test_host_of(app)->restart_requests(), 1);
}

}  // namespace
}  // namespace qm::updater::test
