// Every command body the program registers, sent through the real
// dispatcher what a careless page could send, and then what a page that
// keeps to the declarations sends: each one answers, with a value or a text,
// and decodes its managed state and its arguments as it declares them, in
// the declared order.
//
// With QM_COMMAND_PROBE_RECORD set to a file, every call of the sweep and
// the text it was answered with are written there, one JSON object a line
// ({"test", "n", "command", "payload", "ok", "reply"}), the temporary folder
// written as "<tmp>": scripts/command-replies compares two such files, so a
// change that must leave every reply as it is can show that it did.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "adsurface/manager.h"
#include "app/app_commands.h"
#include "app/ingest_state.h"
#include "buildlab/catalog/catalog_cache.h"
#include "c4/manager.h"
#include "capture/manager.h"
#include "capture/store/clip_insert.h"
#include "commands/command_listing.h"
#include "commands/refusal_texts.h"
#include "fixtures/dispatch.h"
#include "fixtures/fake_opener.h"
#include "friends/manager.h"
#include "history/manager.h"
#include "lfg/manager.h"
#include "quests/manager.h"
#include "reader/core/reader_core.h"
#include "recorder/field_log.h"
#include "store/app_store.h"
#include "store/settings.h"
#include "support/scoped_diag_state.h"
#include "support/scoped_env.h"
#include "support/test_host.h"

namespace qm::app {
namespace {

using commands::ArgSpec;
using commands::ListedCommand;
using qm::testing::CommandAnswer;

// Bodies that take neither state nor arguments act whatever the payload
// holds; these few act beyond this process (the system keyring, the
// browser's sign-in, the release server) and are left to their own tests.
const std::set<std::string> kActBeyondTheProcess = {"auth_login", "auth_logout", "auth_status", "update_check"};

// With well-formed arguments these would install or restart the program.
const std::set<std::string> kNotSentWellFormed = {"update_install", "update_restart"};

// A value each argument type accepts. Ids are 2: the seeded clip is 1, and
// stays for the commands that list and load it.
Json sample_value(commands::ArgType type) {
  switch (type) {
    case commands::ArgType::String: return "1";
    case commands::ArgType::Bool: return false;
    case commands::ArgType::Number: return 1.5;
    case commands::ArgType::I32:
    case commands::ArgType::I64:
    case commands::ArgType::U32:
    case commands::ArgType::U64: return 2;
    case commands::ArgType::Any: return Json{{"probe", Json::array({1, "two", nullptr, 0.25})}};
    case commands::ArgType::Object: return Json::object();
    case commands::ArgType::StringArray: return Json::array({"1"});
    case commands::ArgType::I64Array: return Json::array({2});
    case commands::ArgType::ObjectArray: return Json::array({Json::object()});
  }
  return nullptr;
}

// Where the sweep's calls are recorded, if anywhere; the first test of the
// run starts the file afresh.
std::ofstream& record_file() {
  static std::ofstream out = [] {
    std::ofstream file;
    if (const char* path = std::getenv("QM_COMMAND_PROBE_RECORD")) file.open(path, std::ios::trunc);
    return file;
  }();
  return out;
}

std::string replace_all(std::string text, const std::string& what, std::string_view with) {
  if (what.empty()) return text;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// The text the page would have been answered with.
std::string reply_text(const CommandAnswer& answer) { return answer.text; }

class CommandProbe : public ::testing::Test {
 protected:
  CommandProbe()
      : home_("HOME", dir_.path().string()),
        data_("XDG_DATA_HOME", (dir_ / "data").string()),
        config_("XDG_CONFIG_HOME", (dir_ / "config").string()),
        cache_("XDG_CACHE_HOME", (dir_ / "cache").string()),
        local_app_data_("LOCALAPPDATA", std::nullopt),
        game_assets_("QUILLMARSH_GAME_ASSETS_BASE", "http://127.0.0.1:9"),
        api_base_("QUILLMARSH_API_BASE", "http://127.0.0.1:9"),
        opener_(dir_ / "opener") {
    register_all_commands(bodies_);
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
    managed_.manage(ingest_shared_new(managed_, nullptr));
    auto capture = std::make_shared<capture::CaptureManager>();
    capture->clip_store = capture::clip_store_open_at(dir_ / "clips.db");
    managed_.manage(capture);
    seed(*managed_.state<store::AppStore>(), *capture->clip_store);
  }

  // A signed-in account and one clip with all its parts, so that the
  // commands that read them answer with more than their empty forms.
  void seed(store::AppStore& app_store, capture::ClipStore& clips) {
    ASSERT_TRUE(store::settings_set(app_store, store::kSteamAccountIdKey, "76561197960269970"));
    capture::ClipRecord clip;
    clip.match_id = "31415926";
    clip.hero_id = 7;
    clip.event_type = "kill";
    clip.timestamp = 1700000000000;
    clip.file_path = (dir_ / "clips" / "clip.mp4").string();
    clip.duration_s = 12.5;
    clip.game_mode = "ranked";
    clip.events = std::vector<capture::ClipEventMarker>{{"kill", 3.25}, {"assist", 8.0}};
    clip.created_at = 1700000000500;
    clip.file_size_bytes = 1048576;
    clip.impact_score = 42;
    clip.impact_breakdown = capture::ScoreBreakdown{
        {{"kill", "Kill", std::nullopt, 30}, {"assist", "Assist", "late", 10}}, 40, 1.05, "close game",
        {{"streak", "Streak", std::nullopt, 1.05}}, 42};
    clip.match_offset_s = 95.75;
    clip.match_mode = "ranked";
    ASSERT_TRUE(capture::clip_row_insert(clips, clip));
  }

  ~CommandProbe() override {
    std::ofstream& out = record_file();
    if (!out.is_open()) return;
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string folder = dir_.path().string();
    for (std::size_t n = 0; n < recorded_.size(); ++n) {
      const Recorded& call = recorded_[n];
      Json line{{"test", test}, {"n", n}, {"command", call.command}, {"payload", call.payload}, {"ok", call.ok},
                {"reply", call.reply}};
      out << replace_all(json_dump(line), folder, "<tmp>") << '\n';
    }
    out.flush();
  }

  CommandAnswer call(const shell::AppHandle& app, const std::string& name, Json payload) {
    Json sent = payload;
    CommandAnswer answer = qm::testing::dispatch_and_wait(bodies_, app, name, std::move(payload));
    EXPECT_NE(answer.value, "timeout") << name;
    EXPECT_NE(answer.value, "not dispatched") << name;
    recorded_.push_back({name, std::move(sent), answer.ok, reply_text(answer)});
    return answer;
  }

  // The command's arguments with a value of each one's type; the optional ones
  // only when asked for. A few arguments name a path: theirs lie in the
  // test's own folder.
  Json well_formed(const ListedCommand& row, bool with_optional) const {
    Json payload = Json::object();
    for (const ArgSpec& arg : *row.args) {
      if (arg.optional && !with_optional) continue;
      Json value = sample_value(arg.type);
      if (arg.key == "path" && row.name.starts_with("capture_")) value = (dir_ / "capture").string();
      if (arg.key == "src") value = (dir_ / "missing.mp4").string();
      payload[std::string(arg.key)] = std::move(value);
    }
    // Preference changes are sections of members.
    if (row.name == "app_preferences_update") payload["changes"] = Json{{"general", Json{{"theme", "dark"}}}};
    // A project that names the seeded clip, so that loading keeps it.
    if (row.name == "editor_project_save")
      payload["project"] = Json{
          {"clips", Json::array({Json{{"clipId", 1}, {"segments", Json::array({Json{{"start", 0.5}, {"end", 2.25}}})}}})},
          {"mixer", Json{{"tracks", Json::array({Json{{"label", "Game"}, {"gain", 0.8}, {"muted", false}}})}}}};
    return payload;
  }

  // The command as the interface files list it.
  const ListedCommand& listed(std::string_view name) {
    if (listing_.empty()) listing_ = MUST(commands::command_listing(bodies_));
    auto found = std::ranges::find(listing_, name, &ListedCommand::name);
    if (found == listing_.end()) {
      std::fprintf(stderr, "%.*s is listed nowhere\n", static_cast<int>(name.size()), name.data());
      std::abort();
    }
    return *found;
  }

  struct Recorded {
    std::string command;
    Json payload;
    bool ok;
    std::string reply;
  };
  std::vector<Recorded> recorded_;

  test::TempDir dir_;
  // The game-assets maps download from a port where nothing listens.
  test::ScopedEnv home_, data_, config_, cache_, local_app_data_, game_assets_, api_base_;
  qm::testing::FakeOpener opener_;
  test::ScopedDiagState diag_;
  commands::CommandTable bodies_;
  std::vector<ListedCommand> listing_;
  shell::AppHandle bare_ = test::test_app_handle();
  shell::AppHandle managed_ = test::test_app_handle();
};

// The names of the interface's command map as committed: what its pages
// and console may call.
std::vector<std::string> interface_command_names() {
  std::ifstream file(std::string(QM_SOURCE_DIR) + "/webui/src/services/generated/commandMap.ts");
  std::vector<std::string> names;
  bool in_map = false;
  for (std::string line; std::getline(file, line);) {
    if (line == "export const COMMANDS = {") in_map = true;
    else if (line.starts_with("}")) in_map = false;
    else if (in_map && line.starts_with("  ")) names.push_back(line.substr(2, line.find(':') - 2));
  }
  return names;
}

// A registration lost in a merge shows here, not in front of a user: every
// command the interface may call has a body, every body is declared (the
// listing refuses one that is not), and each runs as its declared word lets
// it: an async command off the main thread, a sync or inline one never as
// async.
TEST_F(CommandProbe, EveryCommandTheInterfaceCallsIsRegisteredAndDeclared) {
  const std::vector<std::string> interface_names = interface_command_names();
  ASSERT_FALSE(interface_names.empty());
  for (const std::string& name : interface_names) EXPECT_TRUE(bodies_.find(name)) << name;
  auto listing = commands::command_listing(bodies_);
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_EQ(listing->size(), interface_names.size());
  for (const ListedCommand& command : *listing) {
    if (command.declared == commands::Declared::Async)
      EXPECT_TRUE(command.mode == commands::Mode::Async || command.mode == commands::Mode::Network) << command.name;
    else
      EXPECT_NE(command.mode, commands::Mode::Async) << command.name;
  }
}

TEST_F(CommandProbe, EveryBodyAnswersAndDecodesInItsRowsOrder) {
  for (const std::string& name : bodies_.names()) {
    const ListedCommand& row = listed(name);
    const std::vector<ArgSpec>& args = *row.args;
    if (!row.states.empty()) {
      CommandAnswer bare = call(bare_, name, Json::object());
      EXPECT_EQ(bare, (CommandAnswer{false, qm::testing::state_missing_answer(row.states.front().param, name)}))
          << name << ": " << bare.value;
    }
    if (const ArgSpec* required = qm::testing::first_required_arg(args)) {
      EXPECT_EQ(call(managed_, name, Json::object()),
                (CommandAnswer{false, qm::testing::missing_key_answer(required->key, name)}));
    }
    if (!args.empty()) {
      const ArgSpec& first = args.front();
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
    // it may reach through the handle, it answers and the process stays.
    call(bare_, name, Json{{"unexpected", "ignored"}});
    call(managed_, name, Json::array({1, 2}));
  }
}

// What a page that keeps to the declarations sends: every argument, then the
// required ones alone (an empty object where there are none), twice over,
// so that what the first round stored the second reads back. Each call
// answers; what it answers is the body's own.
TEST_F(CommandProbe, EveryBodyAnswersWellFormedArguments) {
  for (int round = 0; round < 2; ++round) {
    for (const std::string& name : bodies_.names()) {
      const ListedCommand& row = listed(name);
      const std::vector<ArgSpec>& args = *row.args;
      if (kActBeyondTheProcess.contains(name) || kNotSentWellFormed.contains(name)) continue;
      if (args.empty()) {
        call(managed_, name, Json::object());
        continue;
      }
      CommandAnswer full = call(managed_, name, well_formed(row, true));
      // An empty object may lack what an object argument's own decoder needs.
      const bool objects = std::any_of(args.begin(), args.end(), [](const ArgSpec& a) {
        return a.type == commands::ArgType::Object || a.type == commands::ArgType::ObjectArray;
      });
      if (!objects) {
        EXPECT_FALSE(full.value.is_string() && full.value.get<std::string>().starts_with("invalid args"))
            << name << ": " << full.value;
      }
      if (std::any_of(args.begin(), args.end(), [](const ArgSpec& a) { return a.optional; }))
        call(managed_, name, well_formed(row, false));
    }
  }
}

TEST_F(CommandProbe, TheBodiesLeftOutTakeNoParameters) {
  for (const std::string& name : kActBeyondTheProcess) {
    ASSERT_TRUE(bodies_.find(name)) << name;
    const ListedCommand& row = listed(name);
    EXPECT_TRUE(row.states.empty() && row.args->empty()) << name;
  }
}

}  // namespace
}  // namespace qm::app
