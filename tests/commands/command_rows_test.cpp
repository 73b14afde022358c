#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include "commands/command_rows.h"
#include "fixtures/dispatch.h"
#include "commands/row_probe.h"
#include "fixtures/log_capture.h"
#include "support/test_host.h"
#include "util/record_table.h"

namespace qm::commands {
namespace {

using qm::testing::dispatch_and_wait;
using qm::testing::first_required_arg;
using qm::testing::wrong_typed_value;

// The probe ignores which state it is asked about, so a table built with it finds either every
// managed object or none.
StateProbe probe_for(bool present) {
  return [present](const shell::AppHandle&, std::string_view) { return present; };
}

TEST(CommandRows, TheTableHoldsEveryCommandOnce) {
  std::set<std::string_view> names;
  std::map<Declared, int> declared;
  for (const CommandRow& row : command_rows()) {
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    ++declared[row.declared];
    // Comparing addresses shows that find_row hands out the listed row itself and not a copy, so
    // callers may keep the pointer.
    EXPECT_EQ(find_row(row.name), &row);
    // Only sync and inline rows move to the blocking pool; async rows stay
    // async; a row of either that waits on an outside server runs on the
    // network workers.
    if (row.declared == Declared::Async) EXPECT_TRUE(row.mode == Mode::Async || row.mode == Mode::Network) << row.name;
    else EXPECT_TRUE(row.mode != Mode::Async) << row.name;
  }
  // These counts are pinned by hand: adding a row, or changing how one is declared, has to change
  // them too. A kind with no rows reads 0 because the map's operator[] creates it so.
  EXPECT_EQ(names.size(), 2u);
  EXPECT_EQ(declared[Declared::Sync], 0);
  EXPECT_EQ(declared[Declared::Async], 0);
  EXPECT_EQ(declared[Declared::Inline], 2);
  EXPECT_EQ(find_row("Get_Status"), nullptr);
}

// Each test gets its own empty table and installs the placeholders itself, because one of them
// must register bodies first.
class PlaceholderTable : public ::testing::Test {
 protected:
  using Answer = qm::testing::CommandAnswer;

  Answer call(const std::string& name, shell::Payload payload) {
    return dispatch_and_wait(table_, app_, name, std::move(payload));
  }

  shell::AppHandle app_ = qm::test::test_app_handle();
  CommandTable table_;
};

TEST_F(PlaceholderTable, EveryRowAnswersAndOtherNamesAreNotMatched) {
  install_placeholders(table_, probe_for(true));
  EXPECT_EQ(table_.size(), 2u);
  for (const CommandRow& row : command_rows()) {
    EXPECT_TRUE(table_.find(row.name)) << row.name;
    EXPECT_EQ(table_.find(row.name)->mode, row.mode) << row.name;
  }
  // Lookup is exact: a change of case, a missing letter or a trailing space finds nothing.
  for (const char* name : {"Get_Status", "get_statu", "get_status ", ""})
    EXPECT_FALSE(table_.find(name)) << "'" << name << "'";
  auto mode = call("app_mode", Json::object());
  EXPECT_EQ(mode, (Answer{false, "not available yet: Command dispatcher"}));
}

TEST_F(PlaceholderTable, ABodyKeepsItsPlaceAndTheRestArePlaceholders) {
  table_.sync("system_check", [](CommandContext&) -> Result<Json> { return "report"; });
  table_.alias("ptrace_fix", "system_check");
  table_.alias("recording_fix", "system_check");
  install_placeholders(table_, probe_for(true));
  EXPECT_EQ(call("ptrace_fix", Json::object()), (Answer{true, "report"}));
  EXPECT_EQ(call("recording_fix", Json::object()), (Answer{true, "report"}));
}

// The order is managed state, then arguments, then the "not available yet" answer. Each stage is
// reached only when the one before it has passed, so the error text tells how far a call got.
TEST_F(PlaceholderTable, PlaceholdersDecodeStateThenArgumentsInRowOrder) {
  CommandTable missing_state;
  install_placeholders(missing_state, probe_for(false));
  install_placeholders(table_, probe_for(true));
  for (const CommandRow& row : command_rows()) {
    const std::string name(row.name);
    if (!row.states.empty()) {
      // The empty object may lack required arguments as well, yet the answer must name the state,
      // which proves that it is looked up first.
      auto answer = dispatch_and_wait(missing_state, app_, name, Json::object());
      EXPECT_EQ(answer.value, qm::testing::state_missing_answer(row.states.front().param, name));
    }
    auto empty = call(name, Json::object());
    EXPECT_FALSE(empty.ok) << name;
    if (const ArgSpec* required = first_required_arg(row.args)) {
      EXPECT_EQ(empty.value, qm::testing::missing_key_answer(required->key, name));
    } else {
      EXPECT_EQ(empty.value, fmt::format("not available yet: {}", row.owner)) << name;
    }
    if (row.args.empty()) continue;
    const ArgSpec& first = row.args.front();
    auto wrong = wrong_typed_value(first.type);
    if (!wrong) continue;
    // Only the first argument is sent. The answer must complain of its type even when a later
    // required key is missing, so arguments are decoded in row order.
    auto refused = call(name, Json{{std::string(first.key), *wrong}});
    EXPECT_FALSE(refused.ok) << name;
    EXPECT_TRUE(refused.value.get<std::string>().starts_with(qm::testing::wrong_type_answer_start(first.key, name)))
        << refused.value;
  }
}

struct KindArgs {
  std::string kind;
  std::optional<std::uint64_t> count;
  std::vector<std::string> fields;
};

// The codec is a function-local static, built on first use and then shared, so the reference
// returned stays valid. The order of its fields is the order in which the arguments are listed.
const record::Codec& codec_for(record::Tag<KindArgs>) {
  static const record::RecordCodec codec("KindArgs", {record::required<&KindArgs::kind>("kind"),
                                                      record::defaulted<&KindArgs::count>("count"),
                                                      record::defaulted<&KindArgs::fields>("fields")});
  return codec;
}

// A typed body's arguments are read off its record: the table lists them as
// it would a row's own list.
TEST(CommandRows, ATypedBodysArgumentsComeFromItsRecord) {
  CommandTable table;
  table.inline_("app_mode", [](CommandContext&, const KindArgs&) -> Result<void> { return Ok(); });
  const std::vector<ArgSpec>& args = args_of(table, *find_row("app_mode"));
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0].key, "kind");
  EXPECT_EQ(args[0].type, ArgType::String);
  EXPECT_FALSE(args[0].optional);
  EXPECT_EQ(args[1].type, ArgType::U64);
  EXPECT_TRUE(args[1].optional);
  EXPECT_EQ(args[2].type, ArgType::StringArray);
  // No body is registered for frontend_ready, so args_of falls back to the row's own list,
  // returned by reference.
  EXPECT_EQ(&args_of(table, *find_row("frontend_ready")), &find_row("frontend_ready")->args);
}

// EXPECT_DEATH runs its statement in a child process, so the exit does not end the test run. The
// first table has a name without a row, the second a known name under the wrong mode.
TEST(CommandRowsDeathTest, RegistrationsOutsideTheTableStopStartUp) {
  auto body = [](CommandContext&) -> Result<Json> { return nullptr; };
  CommandTable unknown;
  unknown.sync("not_a_command", body);
  EXPECT_DEATH(check_against_rows(unknown), "command table: 'not_a_command' is registered but is no command");
  CommandTable wrong_mode;
  wrong_mode.sync("app_mode", body);
  EXPECT_DEATH(check_against_rows(wrong_mode), "'app_mode' is registered as sync but its row runs as inline");
}

}  // namespace
}  // namespace qm::commands

namespace qm::commands {
namespace {

// Eight threads make 40 calls between them and one line must come out, so the first-call check has
// to hold when callers race.
TEST(LivenessLine, OnlyTheFirstStatusCallOfTheProcessIsLogged) {
  qm::testing::LogCapture capture;
  shell::AppHandle app = qm::test::test_app_handle();
  CommandTable table;
  table.blocking("get_status", [](CommandContext&) -> Result<Json> { return nullptr; });
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i)
    callers.emplace_back([&] {
      for (int j = 0; j < 5; ++j) dispatch_and_wait(table, app, "get_status", Json::object());
    });
  // All callers are joined before the events are read, so that no late line can be missed.
  for (auto& caller : callers) caller.join();
  int lines = 0;
  for (const auto& event : capture.events()) {
    if (event.message != "frontend IPC alive (first get_status)") continue;
    ++lines;
    EXPECT_EQ(event.level, log::Level::Info);
    EXPECT_EQ(event.target, "quillmarsh_rarivuzaz_lib::commands");
  }
  EXPECT_EQ(lines, 1);
}

}  // namespace
}  // namespace qm::commands
