/*
 * Runs one set of command names twice through invoke_dispatch, once with bodies that read their
 * own arguments and build Json trees and once with bodies that receive decoded records, and
 * expects the same answers from both. The fixture fills a fresh table for the chosen kind of body,
 * sends a payload with a resolver attached, and parses the reply text back into Json for
 * comparison. A command that the shared tests call must therefore exist in both registration
 * functions under one name. The remaining tests cover registrations that must end the process, the
 * exact text of a typed reply, and the resolver's single answer.
 */
#include <gtest/gtest.h>

#include <future>

#include "commands/dispatcher.h"
#include "commands/subsystem.h"
#include "support/test_host.h"
#include "util/record_table.h"

namespace qm::commands {
namespace {

// What the resolver's callback delivered. A rejection arrives as ok = false with its message as a
// JSON string in value, so both outcomes are compared the same way.
struct Answer {
  bool ok = false;
  Json value;
};

// The fixture manages an object of this type but none of NeverManaged, so a command that asks for
// both gets past the first and is refused on the second.
struct Registered {};
struct NeverManaged {};

// The argument and reply records of the typed bodies below.
struct MatchIdArgs {
  std::string match_id;
};
struct MatchIdReply {
  std::string match_id;
};
struct LimitArgs {
  // Optional because a missing key and an explicit null must both be accepted and read as no
  // limit.
  std::optional<std::uint32_t> limit;
};
struct RangeArgs {
  std::uint64_t addr = 0;
  // Unsigned, so a payload with -1 is refused as an invalid value: an integer, but outside the
  // range.
  std::uint64_t len = 0;
};
struct SlotArgs {
  std::uint32_t slot = 0;
};
struct ClipArgs {
  std::string src;
  double start = 0;
  double dur = 0;
};
struct IdsArgs {
  std::vector<std::int64_t> ids;
};
struct ValueArgs {
  Json value;
};
struct FlagArgs {
  bool full = false;
};

// The dispatcher's codecs are chosen by overload on the tag type, so each record needs its own
// codec_for. The static is built on the first call and lives until the program ends, which keeps
// the returned reference valid. The quoted key is the JSON name and may differ from the member's,
// as matchId does from match_id.
const record::Codec& codec_for(record::Tag<MatchIdArgs>) {
  static const record::RecordCodec codec("MatchIdArgs", {record::required<&MatchIdArgs::match_id>("matchId")});
  return codec;
}
const record::Codec& codec_for(record::Tag<MatchIdReply>) {
  static const record::RecordCodec codec("MatchIdReply", {record::required<&MatchIdReply::match_id>("matchId")});
  return codec;
}
const record::Codec& codec_for(record::Tag<LimitArgs>) {
  // A defaulted entry lets the key be absent: the payload {} decodes with limit empty instead of
  // being refused.
  static const record::RecordCodec codec("LimitArgs", {record::defaulted<&LimitArgs::limit>("limit")});
  return codec;
}
const record::Codec& codec_for(record::Tag<RangeArgs>) {
  // The entries are in the order in which errors are expected: when both values are bad, the
  // answer names addr.
  static const record::RecordCodec codec(
      "RangeArgs", {record::required<&RangeArgs::addr>("addr"), record::required<&RangeArgs::len>("len")});
  return codec;
}
const record::Codec& codec_for(record::Tag<SlotArgs>) {
  static const record::RecordCodec codec("SlotArgs", {record::required<&SlotArgs::slot>("slot")});
  return codec;
}
const record::Codec& codec_for(record::Tag<ClipArgs>) {
  static const record::RecordCodec codec("ClipArgs", {record::required<&ClipArgs::src>("src"),
                                                      record::required<&ClipArgs::start>("start"),
                                                      record::required<&ClipArgs::dur>("dur")});
  return codec;
}
const record::Codec& codec_for(record::Tag<IdsArgs>) {
  static const record::RecordCodec codec("IdsArgs", {record::required<&IdsArgs::ids>("ids")});
  return codec;
}
const record::Codec& codec_for(record::Tag<ValueArgs>) {
  static const record::RecordCodec codec("ValueArgs", {record::required<&ValueArgs::value>("value")});
  return codec;
}
const record::Codec& codec_for(record::Tag<FlagArgs>) {
  static const record::RecordCodec codec("FlagArgs", {record::required<&FlagArgs::full>("full")});
  return codec;
}

// How the bodies of one run are written: decoding their own arguments and
// answering a tree, or typed, with the dispatcher decoding and writing.
enum class Bodies { Tree, Typed };

// The same commands, as bodies that build trees.
void register_tree_bodies(CommandTable& table) {
  // In these bodies TRY leaves the lambda with the error at the first argument that fails, and
  // that error becomes the rejection the caller sees.
  table.sync("match_history_get", [](CommandContext& c) -> Result<Json> {
    // A list holding one pair that starts with a string becomes an object, so the reply is
    // {"matchId": ...} and matches the record the typed body returns.
    return Json{{"matchId", TRY(c.arg<std::string>("matchId"))}};
  });
  table.sync("match_history_list", [](CommandContext& c) -> Result<Json> {
    auto limit = TRY(c.opt<std::uint32_t>("limit"));
    // A missing or null limit answers null, while a value of the wrong type has already left
    // through the TRY above.
    return limit ? Json(*limit) : Json(nullptr);
  });
  table.sync("read_raw", [](CommandContext& c) -> Result<Json> {
    // The order of the two reads decides which error is reported. For {"addr":"x","len":"y"} the
    // body ends here and len is never read.
    std::uint64_t addr = TRY(c.arg<std::uint64_t>("addr"));
    std::uint64_t len = TRY(c.arg<std::uint64_t>("len"));
    // Two numbers make an array, not an object, because the first element is no string key. The
    // typed body returns a vector to get the same reply.
    return Json{addr, len};
  });
  // The 32-bit type sets the accepted range: 4294967296 is 2^32, one more than the largest value,
  // and is refused as an invalid value.
  table.sync("get_player_loadout", [](CommandContext& c) -> Result<Json> { return TRY(c.arg<std::uint32_t>("slot")); });
  table.sync("capture_extract_clip", [](CommandContext& c) -> Result<Json> {
    return Json{TRY(c.arg<std::string>("src")), TRY(c.arg<double>("start")), TRY(c.arg<double>("dur"))};
  });
  table.sync("ingest_page_active", [](CommandContext& c) -> Result<Json> {
    // This lookup succeeds, so the rejection comes from the next one and has to name `reader`.
    TRY(c.state<Registered>("mgr"));
    TRY(c.state<NeverManaged>("reader"));
    return nullptr;
  });
  table.sync("live_detail_set", [](CommandContext& c) -> Result<Json> { return TRY(c.arg<bool>("full")); });
  table.sync("takes_nothing", [](CommandContext&) -> Result<Json> { return "ran"; });
  // A bad element is reported under the key of the whole list: [1,"x"] is refused for `ids` with
  // the text of the string "x".
  table.sync("ids", [](CommandContext& c) -> Result<Json> { return TRY(c.arg<std::vector<std::int64_t>>("ids")); });
  // Asking for Json accepts any value, null included, but the key itself must still be present.
  table.sync("any_value", [](CommandContext& c) -> Result<Json> { return TRY(c.arg<Json>("value")); });
  table.sync("fails", [](CommandContext&) -> Result<Json> { return Err("body said no"); });
  // The dispatcher has to catch this and still answer. The expected rejection names the command
  // and does not carry the exception's own text.
  table.sync("throws", [](CommandContext&) -> Result<Json> { throw std::runtime_error("boom"); });
  // The one async command here. Its answer may come after invoke_dispatch has returned, which is
  // why call() waits on a future.
  table.async("get_status", [](CommandContext&) -> Result<Json> { return "async ok"; });
  table.sync("ptrace_fix", [](CommandContext&) -> Result<Json> { return "report"; });
}

// The same names and answers as above, but the second parameter's type selects the codec that
// decodes the payload, and the Result's type selects how the reply is written. NoArgs stands for a
// command that reads no keys.
void register_typed_bodies(CommandTable& table) {
  table.sync("match_history_get", [](CommandContext&, const MatchIdArgs& a) -> Result<MatchIdReply> {
    return MatchIdReply{a.match_id};
  });
  // An empty optional is written as null, the same reply the tree body builds by hand.
  table.sync("match_history_list",
             [](CommandContext&, const LimitArgs& a) -> Result<std::optional<std::uint32_t>> { return a.limit; });
  table.sync("read_raw", [](CommandContext&, const RangeArgs& a) -> Result<std::vector<std::uint64_t>> {
    return std::vector<std::uint64_t>{a.addr, a.len};
  });
  table.sync("get_player_loadout", [](CommandContext&, const SlotArgs& a) -> Result<std::uint32_t> { return a.slot; });
  // Typed in its arguments only: the reply mixes a string with numbers, which a vector of one
  // element type could not hold.
  table.sync("capture_extract_clip",
             [](CommandContext&, const ClipArgs& a) -> Result<Json> { return Json{a.src, a.start, a.dur}; });
  // The declaration names the managed objects for the rejection text.
  Subsystem(table, "Test").command({"ingest_page_active", Declared::Sync, Mode::Sync, {"mgr", "reader"}},
                                   [](CommandContext&, const NoArgs&, Registered&, NeverManaged&) -> Result<void> {
                                     // The tests do not get this far: with no NeverManaged object
                                     // to pass, the call is refused before the body can run.
                                     return Ok();
                                   });
  table.sync("live_detail_set", [](CommandContext&, const FlagArgs& a) -> Result<bool> { return a.full; });
  table.sync("takes_nothing", [](CommandContext&, const NoArgs&) -> Result<std::string> { return "ran"; });
  table.sync("ids", [](CommandContext&, const IdsArgs& a) -> Result<std::vector<std::int64_t>> { return a.ids; });
  table.sync("any_value", [](CommandContext&, const ValueArgs& a) -> Result<Json> { return a.value; });
  // An error from a Result<void> body reaches the page as the same text as one from a body that
  // returns a value.
  table.sync("fails", [](CommandContext&, const NoArgs&) -> Result<void> { return Err("body said no"); });
  table.sync("throws", [](CommandContext&, const NoArgs&) -> Result<void> { throw std::runtime_error("boom"); });
  table.async("get_status", [](CommandContext&, const NoArgs&) -> Result<std::string> { return "async ok"; });
  table.sync("ptrace_fix", [](CommandContext&, const NoArgs&) -> Result<std::string> { return "report"; });
}

// Holds one application handle and one table for each test. GoogleTest builds a new fixture for
// every test and parameter, so a command added inside one test is not seen by another.
class DispatcherTest : public ::testing::TestWithParam<Bodies> {
 protected:
  DispatcherTest() {
    app_.manage(std::make_shared<Registered>());
    if (GetParam() == Bodies::Typed) register_typed_bodies(table_);
    else register_tree_bodies(table_);
    // Comes after the registration because an alias whose target is not yet in the table stops the
    // program.
    table_.alias("recording_fix", "ptrace_fix");
  }

  // Dispatches and waits for the answer; nothing when not handled.
  std::optional<Answer> call(const std::string& name, shell::Payload payload) {
    // Shared so that the callback keeps the promise alive. If the wait below times out, this
    // function returns while a late answer may still arrive and need a promise to set.
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    shell::Invocation invocation;
    invocation.command = name;
    invocation.payload = std::move(payload);
    // The reply must be valid JSON text, rejections included, since it is parsed before it is
    // stored. One set_value is enough because a resolver answers only once.
    invocation.resolver = std::make_shared<shell::Resolver>(
        [promise](bool ok, std::string text) { promise->set_value({ok, json_parse(text).value()}); });
    // Empty means that no command has this name, which is different from a command that ran or was
    // refused and answered with ok = false.
    if (!invoke_dispatch(table_, app_, invocation)) return std::nullopt;
    // Letting go of the test's own reference matters for a command that is never answered: once
    // the last holder is gone the resolver rejects by itself, and the wait ends early instead of
    // running its full five seconds.
    invocation.resolver.reset();  // the dispatcher holds what it needs
    // Bounds the wait, so a lost reply comes back as a failed answer with the value "timeout"
    // rather than hanging the run.
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return Answer{false, "timeout"};
    return future.get();
  }

  // String literals pick this overload and become a JSON payload. Tests of byte payloads pass
  // shell::Bytes and reach the other one.
  std::optional<Answer> call(const std::string& name, const char* json) { return call(name, Json::parse(json)); }

  shell::AppHandle app_ = qm::test::test_app_handle();
  CommandTable table_;
};

TEST_P(DispatcherTest, NamesMatchExactlyOrNotAtAll) {
  EXPECT_TRUE(call("get_status", "{}"));
  // Near misses of one registered name: other case, one character short, a trailing space, nothing
  // at all, and one character too many. Each must go unhandled, not be answered with a rejection.
  for (const char* name : {"Get_Status", "get_statu", "get_status ", "", "get_status_"})
    EXPECT_FALSE(call(name, "{}")) << "'" << name << "'";
}

TEST_P(DispatcherTest, AliasesReachTheSameCommand) {
  // Both calls answer "report", since the alias leads to the body registered as ptrace_fix.
  EXPECT_EQ(call("ptrace_fix", "{}")->value, call("recording_fix", "{}")->value);
}

struct RejectCase {
  const char* command;
  const char* payload;
  const char* text;
};

// The texts follow one pattern: the key and command first, then the reason. "invalid type" is for
// the wrong kind of JSON value, 1.5 for an integer included, and "invalid value" for an integer
// out of range. A payload that is an array has no keys, so [1,2] reads as a missing matchId.
// Errors from a body are passed on without the prefix.
TEST_P(DispatcherTest, RejectionTexts) {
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
      {"ingest_page_active", "{}",
       "state not managed for field `reader` on command `ingest_page_active`. You must call `.manage()` before using "
       "this command"},
      {"capture_extract_clip", R"({"src":"a.mp4","start":"soon","dur":1})",
       "invalid args `start` for command `capture_extract_clip`: invalid type: string \"soon\", expected f64"},
      {"live_detail_set", R"({"full":1})",
       "invalid args `full` for command `live_detail_set`: invalid type: integer `1`, expected a boolean"},
      {"live_detail_set", R"({"full":null})",
       "invalid args `full` for command `live_detail_set`: invalid type: null, expected a boolean"},
      {"match_history_get", R"({"matchId":["7"]})",
       "invalid args `matchId` for command `match_history_get`: invalid type: sequence, expected a string"},
      {"fails", "{}", "body said no"},
      {"throws", "{}", "command throws failed unexpectedly"},
  };
  for (const RejectCase& c : cases) {
    auto answer = call(c.command, c.payload);
    // Stops the test here if the command was not handled, because the next lines dereference the
    // answer.
    ASSERT_TRUE(answer) << c.command;
    EXPECT_FALSE(answer->ok) << c.command << " " << c.payload;
    // Compared after parsing, so quotes inside a message, as in string "soon", have been escaped
    // and restored on the way.
    EXPECT_EQ(answer->value, Json(c.text)) << c.command << " " << c.payload;
  }
}

TEST_P(DispatcherTest, AcceptedShapes) {
  EXPECT_EQ(call("match_history_list", "{}")->value, nullptr);
  EXPECT_EQ(call("match_history_list", R"({"limit":null})")->value, nullptr);
  // Keys that the command does not ask for are ignored, not refused.
  EXPECT_EQ(call("match_history_list", R"({"limit":7,"extra":"ignored"})")->value, 7);
  // The payload's shape is not checked for a command that reads no keys, so an array is fine.
  EXPECT_EQ(call("takes_nothing", "[1]")->value, "ran");
  EXPECT_EQ(call("any_value", R"({"value":null})")->value, nullptr);
  // The integer 3 is accepted where a double is wanted, although the reverse, 1.5 for an integer,
  // is refused.
  auto clip = call("capture_extract_clip", R"({"src":"a.mp4","start":3,"dur":1.5})");
  EXPECT_TRUE(clip->ok);
  EXPECT_EQ(clip->value, Json::parse(R"(["a.mp4",3.0,1.5])"));
  EXPECT_EQ(call("get_status", "{}")->value, "async ok");
}

// A bytes payload has no keys to look up, so even limit, which a JSON object may leave out, is
// refused. Only a command without keyed arguments can run with one.
TEST_P(DispatcherTest, BytePayloadsRejectEveryKeyedParameter) {
  auto answer = call("match_history_list", shell::Bytes{1, 2, 3});
  EXPECT_EQ(answer->value,
            "invalid args `limit` for command `match_history_list`: command match_history_list expected a value "
            "for key limit but the IPC call used a bytes payload");
  EXPECT_EQ(call("takes_nothing", shell::Bytes{1})->value, "ran");
}

TEST_P(DispatcherTest, OnlyTheFirstBadArgumentIsReported) {
  auto answer = call("read_raw", R"({"addr":"x","len":"y"})");
  EXPECT_EQ(answer->value, "invalid args `addr` for command `read_raw`: invalid type: string \"x\", expected u64");
}

// An inline command must have answered by the time invoke_dispatch returns. The callback can
// therefore write to locals by reference and needs no promise, unlike the one in call().
TEST_P(DispatcherTest, InlineArmsRunAsSyncOnesDo) {
  bool ran = false;
  table_.inline_("app_mode", [&](CommandContext&) -> Result<Json> {
    ran = true;
    return "inline";
  });
  shell::Invocation invocation;
  invocation.command = "app_mode";
  invocation.payload = Json::object();
  std::optional<Answer> answer;
  invocation.resolver =
      std::make_shared<shell::Resolver>([&](bool ok, std::string text) { answer = Answer{ok, json_parse(text).value()}; });
  ASSERT_TRUE(invoke_dispatch(table_, app_, invocation));
  // Answered before the dispatcher returned, on this thread.
  EXPECT_TRUE(ran);
  // Fails here, before the dereference, if the answer had been put off until later.
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->value, "inline");
}

// The lambda gives each run a readable suffix, Tree or Typed, in place of an index. GoogleTest
// needs these suffixes to be unique.
INSTANTIATE_TEST_SUITE_P(TreeAndTypedBodies, DispatcherTest, ::testing::Values(Bodies::Tree, Bodies::Typed),
                         [](const auto& info) { return info.param == Bodies::Typed ? "Typed" : "Tree"; });

TEST(CommandTableDeathTest, ABadRegistrationStopsTheProgramWithItsName) {
  // Makes GoogleTest start the test binary anew for each death check instead of only forking,
  // which does not depend on the threads running at that moment. Flags are restored after each
  // test, so every death test sets this again.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto body = [](CommandContext&) -> Result<Json> { return nullptr; };
  CommandTable table;
  // One character over the limit of 64. The expected message is a regular expression, so 'x+'
  // stands for the whole run of x.
  std::string too_long(CommandTable::kMaxNameLength + 1, 'x');
  EXPECT_DEATH(table.sync(too_long, body), "command table: the name 'x+' is longer than 64 bytes");
  EXPECT_DEATH(table.sync("", body), "command table: a command needs a name");
  EXPECT_DEATH(table.alias("recording_fix", "nowhere"), "the alias 'recording_fix' names no command 'nowhere'");
  table.sync(std::string(CommandTable::kMaxNameLength, 'y'), body);  // the longest name that fits
  // The refused registrations ran in child processes and left this table alone, so only the
  // 64-character name is counted.
  EXPECT_EQ(table.size(), 1u);
}

// Two subsystems that declare one name would leave the page one of the two
// bodies, whichever registered last.
TEST(CommandTableDeathTest, ANameRegisteredTwiceStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto body = [](CommandContext&, const NoArgs&) -> Result<void> { return Ok(); };
  CommandTable table;
  // An inline declaration may be paired with the blocking mode; of the pairings tried here, only
  // one that runs as async is refused for it.
  Subsystem(table, "Reader").command({"get_status", Declared::Inline, Mode::Blocking}, body);
  // An alias takes up a name just as a command does, so "status" can afterwards be neither an
  // alias again nor a command.
  table.alias("status", "get_status");
  EXPECT_DEATH(Subsystem(table, "Ingest").command({"get_status", Declared::Sync, Mode::Sync}, body),
               "command table: the name 'get_status' is registered twice");
  EXPECT_DEATH(table.alias("status", "get_status"), "command table: the name 'status' is registered twice");
  EXPECT_DEATH(table.sync("status", [](CommandContext&) -> Result<Json> { return nullptr; }),
               "command table: the name 'status' is registered twice");
  // The command and its alias each count as one entry.
  EXPECT_EQ(table.size(), 2u);
}

// The declared word is how the page waits for the reply: an async command
// must run off the main thread, and a sync or inline one never as async.
TEST(CommandTableDeathTest, ADeclaredWordItsModeCannotKeepStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto body = [](CommandContext&, const NoArgs&) -> Result<void> { return Ok(); };
  CommandTable table;
  Subsystem subsystem(table, "Tests");
  EXPECT_DEATH(subsystem.command({"async_on_main", Declared::Async, Mode::Sync}, body),
               "'async_on_main' is declared async but runs as another kind");
  EXPECT_DEATH(subsystem.command({"sync_as_async", Declared::Inline, Mode::Async}, body),
               "'sync_as_async' is declared sync or inline but runs as another kind");
  // The network mode is accepted under both words, so a declaration does not fix the mode on its
  // own.
  subsystem.command({"sync_on_server", Declared::Sync, Mode::Network}, body);
  subsystem.command({"async_on_server", Declared::Async, Mode::Network}, body);
  EXPECT_EQ(table.size(), 2u);
}

// One member for each way a value can be written: numbers that need an exponent, one that does
// not, two empty optionals with different rules, and a list of another record.
struct Layout {
  double small = 1e-5;
  double big = 1e16;
  double plain = 12.25;
  std::optional<std::string> none;
  std::optional<std::string> left_out;
  std::vector<MatchIdReply> nested;
};

const record::Codec& codec_for(record::Tag<Layout>) {
  // The last argument makes null the rule for absent members of the whole record, and the entry
  // for leftOut overrides it. Both optionals are empty in the test, yet one is written as
  // "none":null and the other leaves no key.
  static const record::RecordCodec codec("Layout",
                                         {
                                             record::required<&Layout::small>("small"),
                                             record::required<&Layout::big>("big"),
                                             record::required<&Layout::plain>("plain"),
                                             record::defaulted<&Layout::none>("none"),
                                             record::defaulted<&Layout::left_out>("leftOut", record::Absent::omit),
                                             record::required<&Layout::nested>("nested"),
                                         },
                                         {.absent = record::Absent::null});
  return codec;
}

// A typed reply reads, byte for byte, as the tree a body used to build for
// it: floats as the JSON library writes them, absent members as null or
// left out as the record's table says.
TEST(TypedBodies, RepliesAreTheTextTheTreeWouldHaveBeen) {
  shell::AppHandle app = qm::test::test_app_handle();
  CommandTable table;
  table.sync("layout", [](CommandContext&, const NoArgs&) -> Result<Layout> {
    // Only nested is set. The numbers keep the defaults from the struct, which the expected tree
    // below repeats.
    return Layout{.nested = {MatchIdReply{"7"}}};
  });
  table.sync("nothing", [](CommandContext&, const NoArgs&) -> Result<void> { return Ok(); });
  std::vector<std::string> texts;
  for (const char* name : {"layout", "nothing"}) {
    shell::Invocation invocation;
    invocation.command = name;
    // Neither command reads a key, so an empty bytes payload is enough.
    invocation.payload = shell::Bytes{};
    invocation.resolver = std::make_shared<shell::Resolver>([&](bool, std::string text) { texts.push_back(text); });
    ASSERT_TRUE(invoke_dispatch(table, app, invocation));
  }
  // Has no leftOut key on purpose, since the codec omits it.
  const Json tree{{"small", 1e-5}, {"big", 1e16}, {"plain", 12.25}, {"none", nullptr},
                  {"nested", Json::array({Json{{"matchId", "7"}}})}};
  EXPECT_EQ(texts, (std::vector<std::string>{json_dump(tree), "null"}));
  // Spells the text out as well, because the check above would still pass if the tree and the
  // codec changed their number format together. The keys stay in the order of the record's table.
  EXPECT_EQ(texts[0], R"({"small":1e-05,"big":1e+16,"plain":12.25,"none":null,"nested":[{"matchId":"7"}]})");
}

// Four resolvers are driven one after another and each adds exactly one entry to seen, whatever is
// called on it.
TEST(Resolver, AnswersOnceAsTextAndRejectsWhenDropped) {
  std::vector<std::pair<bool, std::string>> seen;
  auto record = [&](bool ok, std::string text) { seen.emplace_back(ok, std::move(text)); };
  {
    shell::Resolver resolver(record);
    resolver.resolve(Json{{"a", 1.5}});
    // Comes after an answer and must be ignored: no entry in seen holds "late".
    resolver.reject("late");
  }
  {
    shell::Resolver typed(record);
    // Takes text that is already JSON and hands it on unchanged, the way a codec's output is
    // delivered.
    typed.resolve_text(R"({"written":"by a codec"})");
  }
  {
    Json deep = Json::array();
    // Wrapping an empty array 600 times gives 601 levels, past the limit of 512, so resolving it
    // must turn into a rejection.
    for (int i = 0; i < 600; ++i) deep = Json::array({std::move(deep)});
    // The second argument is the command name that the rejection text quotes.
    shell::Resolver too_deep(record, "deep_reply");
    too_deep.resolve(deep);
  }
  { shell::Resolver dropped(record); }
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], (std::pair<bool, std::string>{true, R"({"a":1.5})"}));
  EXPECT_EQ(seen[1], (std::pair<bool, std::string>{true, R"({"written":"by a codec"})"}));
  EXPECT_EQ(seen[2], (std::pair<bool, std::string>{false, R"("the reply of command deep_reply could not be delivered: it is nested deeper than 512 levels")"}));
  // Comes from the destructor of a resolver that was never used. Those that had already answered
  // add nothing when they are destroyed.
  EXPECT_EQ(seen[3], (std::pair<bool, std::string>{false, R"("command dropped without an answer")"}));
}

}  // namespace
}  // namespace qm::commands
