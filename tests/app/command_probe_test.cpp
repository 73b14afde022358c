// Every command body the program registers, sent through the real
// dispatcher what a careless page could send: each one answers, with a
// value or a text, and decodes its managed state and its arguments as its
// row declares them, in the row's order.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "adsurface/manager.h"
#include "app/app_commands.h"
#include "buildlab/catalog/catalog_cache.h"
#include "c4/manager.h"
#include "capture/manager.h"
#include "commands/command_rows.h"
#include "commands/row_probe.h"
#include "fixtures/dispatch.h"
#include "fixtures/fake_opener.h"
#include "friends/manager.h"
#include "history/manager.h"
#include "lfg/manager.h"
#include "quests/manager.h"
#include "reader/core/game_reader.h"
#include "recorder/field_log.h"
#include "store/app_store.h"
#include "support/scoped_diag_state.h"
#include "support/scoped_env.h"
#include "support/test_host.h"

namespace qm::app {
namespace {

using commands::ArgSpec;
using commands::CommandRow;
using qm::testing::CommandAnswer;

// Bodies that take neither state nor arguments act whatever the payload
// holds; these few act beyond this process (the system keyring, the
// browser's sign-in, the release server) and are left to their own tests.
const std::set<std::string> kActBeyondTheProcess = {"auth_login", "auth_logout", "auth_status", "update_check"};

class CommandProbe : public ::testing::Test {
 protected:
  CommandProbe()
      : home_("HOME", dir_.path().string()),
        data_("XDG_DATA_HOME", (dir_ / "data").string()),
        config_("XDG_CONFIG_HOME", (dir_ / "config").string()),
        cache_("XDG_CACHE_HOME", (dir_ / "cache").string()),
        local_app_data_("LOCALAPPDATA", std::nullopt),
        game_assets_("QUILLMARSH_GAME_ASSETS_BASE", "http://127.0.0.1:9"),
        opener_(dir_ / "opener") {
    register_command_bodies(bodies_);
    managed_.manage(store::app_store_open_at(dir_ / "app.db"));
    managed_.manage(std::make_shared<buildlab::BuildLabState>());
    managed_.manage(lfg::lfg_manager_new());
    managed_.manage(c4::c4_manager_new());
    managed_.manage(friends::friends_manager_new());
    managed_.manage(std::make_shared<quests::QuestManager>());
    managed_.manage(std::make_shared<adsurface::AdSurfaceManager>());
    managed_.manage(std::make_shared<recorder::FieldLogRecorder>());
    // A reconnect must find no game: fake games of other tests may be running.
    managed_.manage(std::make_shared<reader::GameReader>(
        reader::GameSource{.processes = [] { return std::vector<platform::ProcessInfo>{}; }}));
    managed_.manage(history::history_manager_new());
    auto capture = std::make_shared<capture::CaptureManager>();
    capture->clip_store = capture::clip_store_open_at(dir_ / "clips.db");
    managed_.manage(capture);
  }

  CommandAnswer call(const shell::AppHandle& app, const std::string& name, Json payload) {
    CommandAnswer answer = qm::testing::dispatch_and_wait(bodies_, app, name, std::move(payload));
    EXPECT_NE(answer.value, "timeout") << name;
    EXPECT_NE(answer.value, "not dispatched") << name;
    return answer;
  }

  test::TempDir dir_;
  // The game-assets maps download from a port where nothing listens.
  test::ScopedEnv home_, data_, config_, cache_, local_app_data_, game_assets_;
  qm::testing::FakeOpener opener_;
  test::ScopedDiagState diag_;
  commands::CommandTable bodies_;
  shell::AppHandle bare_ = test::test_app_handle();
  shell::AppHandle managed_ = test::test_app_handle();
};

// No command of the table is left to the "not available yet" placeholder:
// a registration lost in a merge shows here, not in front of a user.
TEST_F(CommandProbe, EveryCommandOfTheTableHasABodyOfItsOwn) {
  commands::check_against_rows(bodies_);
  std::vector<std::string_view> without;
  for (const CommandRow& row : commands::command_rows())
    if (!bodies_.find(row.name)) without.push_back(row.name);
  EXPECT_TRUE(without.empty()) << fmt::format("{}", fmt::join(without, ", "));
  EXPECT_EQ(bodies_.size(), commands::command_rows().size());
}

TEST_F(CommandProbe, EveryBodyAnswersAndDecodesInItsRowsOrder) {
  commands::check_against_rows(bodies_);
  for (const std::string& name : bodies_.names()) {
    const CommandRow& row = *commands::find_row(name);
    if (!row.states.empty()) {
      CommandAnswer bare = call(bare_, name, Json::object());
      EXPECT_EQ(bare, (CommandAnswer{false, qm::testing::state_missing_answer(row.states.front().param, name)}))
          << name << ": " << bare.value;
    }
    if (const ArgSpec* required = qm::testing::first_required_arg(row)) {
      EXPECT_EQ(call(managed_, name, Json::object()),
                (CommandAnswer{false, qm::testing::missing_key_answer(required->key, name)}));
    }
    if (!row.args.empty()) {
      const ArgSpec& first = row.args.front();
      if (auto wrong = qm::testing::wrong_typed_value(first.type)) {
        CommandAnswer refused = call(managed_, name, Json{{std::string(first.key), *wrong}});
        EXPECT_FALSE(refused.ok) << name;
        ASSERT_TRUE(refused.value.is_string()) << name;
        EXPECT_TRUE(refused.value.get<std::string>().starts_with(qm::testing::wrong_type_answer_start(first.key, name)))
            << refused.value;
      }
      continue;
    }
    if (row.states.empty() && kActBeyondTheProcess.contains(name)) continue;
    // Without keyed parameters the body runs: with and without the state
    // it may reach through the handle, it answers and the process stays,
    // and never with the placeholder's text.
    const CommandAnswer answers[] = {call(bare_, name, Json{{"unexpected", "ignored"}}),
                                     call(managed_, name, Json::array({1, 2}))};
    for (const CommandAnswer& answer : answers)
      EXPECT_FALSE(answer.value.is_string() && answer.value.get<std::string>().starts_with("not available yet"))
          << name << ": " << answer.value;
  }
}

TEST_F(CommandProbe, TheBodiesLeftOutTakeNoParameters) {
  for (const std::string& name : kActBeyondTheProcess) {
    ASSERT_TRUE(bodies_.find(name)) << name;
    const CommandRow& row = *commands::find_row(name);
    EXPECT_TRUE(row.states.empty() && row.args.empty()) << name;
  }
}

}  // namespace
}  // namespace qm::app
