#include <gtest/gtest.h>

#include <future>

#include "commands/dispatcher.h"
#include "support/test_host.h"

namespace qm::commands {
namespace {

struct Answer {
  bool ok = false;
  Json value;
};

struct Registered {};
struct NeverManaged {};

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() {
    app_.manage(std::make_shared<Registered>());
    table_.sync("match_history_get", [](CommandContext& c) -> Result<Json> {
      return Json{{"matchId", TRY(c.arg<std::string>("matchId"))}};
    });
    table_.sync("match_history_list", [](CommandContext& c) -> Result<Json> {
      auto limit = TRY(c.opt<std::uint32_t>("limit"));
      return limit ? Json(*limit) : Json(nullptr);
    });
    table_.sync("read_raw", [](CommandContext& c) -> Result<Json> {
      std::uint64_t addr = TRY(c.arg<std::uint64_t>("addr"));
      std::uint64_t len = TRY(c.arg<std::uint64_t>("len"));
      return Json{addr, len};
    });
    table_.sync("get_player_loadout", [](CommandContext& c) -> Result<Json> { return TRY(c.arg<std::uint32_t>("slot")); });
    table_.sync("capture_extract_clip", [](CommandContext& c) -> Result<Json> {
      return Json{TRY(c.arg<std::string>("src")), TRY(c.arg<double>("start")), TRY(c.arg<double>("dur"))};
    });
    table_.sync("needs_state", [](CommandContext& c) -> Result<Json> {
      TRY(c.state<Registered>("state"));
      TRY(c.state<NeverManaged>("mgr"));
      return nullptr;
    });
    table_.sync("takes_nothing", [](CommandContext&) -> Result<Json> { return "ran"; });
    table_.sync("ids", [](CommandContext& c) -> Result<Json> { return TRY(c.arg<std::vector<std::int64_t>>("ids")); });
    table_.sync("any_value", [](CommandContext& c) -> Result<Json> { return TRY(c.arg<Json>("value")); });
    table_.sync("fails", [](CommandContext&) -> Result<Json> { return Err("body said no"); });
    table_.sync("throws", [](CommandContext&) -> Result<Json> { throw std::runtime_error("boom"); });
    table_.async("get_status", [](CommandContext&) -> Result<Json> { return "async ok"; });
    table_.sync("ptrace_fix", [](CommandContext&) -> Result<Json> { return "report"; });
    table_.alias("recording_fix", "ptrace_fix");
  }

  // Dispatches and waits for the answer; nothing when not handled.
  std::optional<Answer> call(const std::string& name, shell::Payload payload) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    shell::Invocation invocation;
    invocation.command = name;
    invocation.payload = std::move(payload);
    invocation.resolver = std::make_shared<shell::Resolver>([promise](bool ok, Json value) {
      promise->set_value({ok, std::move(value)});
    });
    if (!invoke_dispatch(table_, app_, invocation)) return std::nullopt;
    invocation.resolver.reset();  // the dispatcher holds what it needs
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return Answer{false, "timeout"};
    return future.get();
  }

  std::optional<Answer> call(const std::string& name, const char* json) { return call(name, Json::parse(json)); }

  shell::AppHandle app_ = qm::test::test_app_handle();
  CommandTable table_;
};

TEST_F(DispatcherTest, NamesMatchExactlyOrNotAtAll) {
  EXPECT_TRUE(call("get_status", "{}"));
  for (const char* name : {"Get_Status", "get_statu", "get_status ", "", "get_status_"})
    EXPECT_FALSE(call(name, "{}")) << "'" << name << "'";
}

TEST_F(DispatcherTest, AliasesReachTheSameCommand) {
  EXPECT_EQ(call("ptrace_fix", "{}")->value, call("recording_fix", "{}")->value);
}

struct RejectCase {
  const char* command;
  const char* payload;
  const char* text;
};

TEST_F(DispatcherTest, RejectionTexts) {
  const RejectCase cases[] = {
      {"match_history_get", "{}",
       "invalid args `matchId` for command `match_history_get`: command match_history_get missing required key matchId"},
      {"match_history_get", R"({"matchId":123})",
       "invalid args `matchId` for command `match_history_get`: invalid type: integer `123`, expected a string"},
      {"match_history_get", "[1,2]",
       "invalid args `matchId` for command `match_history_get`: command match_history_get missing required key matchId"},
      {"read_raw", R"({"addr":1,"len":-1})",
       "invalid args `len` for command `read_raw`: invalid value: integer `-1`, expected u64"},
      {"read_raw", R"({"addr":1.5,"len":-1})",
       "invalid args `addr` for command `read_raw`: invalid type: floating point `1.5`, expected u64"},
      {"get_player_loadout", R"({"slot":4294967296})",
       "invalid args `slot` for command `get_player_loadout`: invalid value: integer `4294967296`, expected u32"},
      {"get_player_loadout", R"({"slot":"1"})",
       "invalid args `slot` for command `get_player_loadout`: invalid type: string \"1\", expected u32"},
      {"match_history_list", R"({"limit":true})",
       "invalid args `limit` for command `match_history_list`: invalid type: boolean `true`, expected u32"},
      {"ids", R"({"ids":[1,"x"]})", "invalid args `ids` for command `ids`: invalid type: string \"x\", expected i64"},
      {"ids", R"({"ids":{}})", "invalid args `ids` for command `ids`: invalid type: map, expected a sequence"},
      {"any_value", "{}", "invalid args `value` for command `any_value`: command any_value missing required key value"},
      {"needs_state", "{}",
       "state not managed for field `mgr` on command `needs_state`. You must call `.manage()` before using this command"},
      {"fails", "{}", "body said no"},
      {"throws", "{}", "command throws failed unexpectedly"},
  };
  for (const RejectCase& c : cases) {
    auto answer = call(c.command, c.payload);
    ASSERT_TRUE(answer) << c.command;
    EXPECT_FALSE(answer->ok) << c.command << " " << c.payload;
    EXPECT_EQ(answer->value, Json(c.text)) << c.command << " " << c.payload;
  }
}

TEST_F(DispatcherTest, AcceptedShapes) {
  EXPECT_EQ(call("match_history_list", "{}")->value, nullptr);
  EXPECT_EQ(call("match_history_list", R"({"limit":null})")->value, nullptr);
  EXPECT_EQ(call("match_history_list", R"({"limit":7,"extra":"ignored"})")->value, 7);
  EXPECT_EQ(call("takes_nothing", "[1]")->value, "ran");
  EXPECT_EQ(call("any_value", R"({"value":null})")->value, nullptr);
  auto clip = call("capture_extract_clip", R"({"src":"a.mp4","start":3,"dur":1.5})");
  EXPECT_TRUE(clip->ok);
  EXPECT_EQ(clip->value, Json::parse(R"(["a.mp4",3.0,1.5])"));
  EXPECT_EQ(call("get_status", "{}")->value, "async ok");
}

TEST_F(DispatcherTest, BytePayloadsRejectEveryKeyedParameter) {
  auto answer = call("match_history_list", shell::Bytes{1, 2, 3});
  EXPECT_EQ(answer->value,
            "invalid args `limit` for command `match_history_list`: command match_history_list expected a value "
            "for key limit but the IPC call used a bytes payload");
  EXPECT_EQ(call("takes_nothing", shell::Bytes{1})->value, "ran");
}

TEST_F(DispatcherTest, OnlyTheFirstBadArgumentIsReported) {
  auto answer = call("read_raw", R"({"addr":"x","len":"y"})");
  EXPECT_EQ(answer->value, "invalid args `addr` for command `read_raw`: invalid type: string \"x\", expected u64");
}

TEST_F(DispatcherTest, InlineArmsRunAsSyncOnesDo) {
  bool ran = false;
  table_.inline_("app_mode", [&](CommandContext&) -> Result<Json> {
    ran = true;
    return "inline";
  });
  shell::Invocation invocation;
  invocation.command = "app_mode";
  invocation.payload = Json::object();
  std::optional<Answer> answer;
  invocation.resolver = std::make_shared<shell::Resolver>([&](bool ok, Json value) { answer = Answer{ok, value}; });
  ASSERT_TRUE(invoke_dispatch(table_, app_, invocation));
  // Answered before the dispatcher returned, on this thread.
  EXPECT_TRUE(ran);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->value, "inline");
}

TEST(CommandTableDeathTest, ABadRegistrationStopsTheProgramWithItsName) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto body = [](CommandContext&) -> Result<Json> { return nullptr; };
  CommandTable table;
  std::string too_long(CommandTable::kMaxNameLength + 1, 'x');
  EXPECT_DEATH(table.sync(too_long, body), "command table: the name 'x+' is longer than 64 bytes");
  EXPECT_DEATH(table.sync("", body), "command table: a command needs a name");
  EXPECT_DEATH(table.alias("recording_fix", "nowhere"), "the alias 'recording_fix' names no command 'nowhere'");
  table.sync(std::string(CommandTable::kMaxNameLength, 'y'), body);  // the longest name that fits
  EXPECT_EQ(table.size(), 1u);
}

TEST(Resolver, AnswersOnceAndRejectsWhenDropped) {
  std::vector<std::pair<bool, Json>> seen;
  {
    shell::Resolver resolver([&](bool ok, Json v) { seen.emplace_back(ok, v); });
    resolver.resolve(1);
    resolver.reject("late");
  }
  { shell::Resolver dropped([&](bool ok, Json v) { seen.emplace_back(ok, v); }); }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (std::pair<bool, Json>{true, 1}));
  EXPECT_FALSE(seen[1].first);
}

}  // namespace
}  // namespace qm::commands
