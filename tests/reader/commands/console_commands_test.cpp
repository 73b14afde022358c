// The developer console's commands over a running fake game: the memory
// explorer with its limits, the live dumps, and the schema search with its
// cache; and the commands as the page calls them through the dispatcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "commands/dispatcher.h"
#include "attached_suite.h"
#include "console_scenario.h"
#include "fixtures/dispatch.h"
#include "log_capture.h"
#include "reader/core/reader_log.h"
#include "reader/commands/console_commands.h"
#include "reader/commands/live_dumps.h"
#include "reader/commands/memory_explorer.h"
#include "reader/commands/schema_search_command.h"
#include "support/page_json.h"
#include "support/test_host.h"

namespace qm::reader {
namespace {

using test::ConsoleScene;

// Gives a lowercase number with "0x" and no leading zeros, the form in which the replies write
// addresses, so it serves both as argument and as expected text.
std::string hex(std::uint64_t value) { return fmt::format("{:#x}", value); }

// The cache belongs to the attachment, so the reader must be attached when this is called.
bool search_cache_built(const ReaderCore& reader) { return reader.attachment->schema_search_cache.has_value(); }

// The explorer's replies as the page reads them.
Json list_entities_json(Attached& game) { return qm::test::page_json(list_entities_rows(game)); }
Json inspect_entity_json(Attached& game, std::string_view class_name, std::string_view addr) {
  return qm::test::page_json(inspect_entity_rows(game, class_name, addr));
}
Json inspect_node_json(Attached& game, std::string_view kind, std::string_view type_name, std::string_view addr,
                       std::uint64_t count, std::uint64_t stride) {
  return qm::test::page_json(inspect_node_rows(game, kind, type_name, addr, count, stride));
}
// Handed to held() as the read, like its neighbours, so the rows are turned into JSON within the
// same operation that reads them.
Json read_array_json(Attached& game, std::string_view addr, std::uint64_t count, std::uint64_t stride) {
  return qm::test::page_json(read_array_rows(game, addr, count, stride));
}
Json search_schema_json(Attached& game, std::string_view query) {
  return qm::test::page_json(search_schema_rows(game, query));
}

// The console's commands as the page calls them, on `reader`.
qm::testing::CommandAnswer console_call(std::shared_ptr<GameReader> reader, const std::string& name, Json args) {
  // Table and app are new for each call, but the reader is shared with the caller. An attachment
  // or a search cache therefore carries over from one call to the next.
  commands::CommandTable table;
  register_console_commands(table);
  const shell::AppHandle app = qm::test::test_app_handle();
  app.manage(std::move(reader));
  return qm::testing::dispatch_and_wait(table, app, name, std::move(args));
}

using ConsoleTest = test::AttachedReaderSuite<ConsoleScene, test::console_scenario>;

TEST_F(ConsoleTest, ReadRawGroupsLinesAndItsShortTexts) {
  const std::string a = hex(scene_->bytes);
  // Twenty bytes make two groups of eight and one of four. Each group ends in two spaces, the last
  // one included.
  EXPECT_EQ(held(read_raw_text, a, 20),
            "+0x000: 00 01 02 03 04 05 06 07  +0x008: 08 09 0a 0b 0c 0d 0e 0f  +0x010: 10 11 12 13  ");
  EXPECT_EQ(held(read_raw_text, a, 40),
            "+0x000: 00 01 02 03 04 05 06 07  +0x008: 08 09 0a 0b 0c 0d 0e 0f  "
            "+0x010: 10 11 12 13 14 15 16 17  +0x018: 18 19 1a 1b 1c 1d 1e 1f  \n"
            "+0x020: 20 21 22 23 24 25 26 27  ");
  // At most 1024 bytes: 128 groups on 32 lines.
  const std::string most = held(read_raw_text, hex(test::kHeapRw), std::uint64_t{1} << 40);
  // Breaks stand only between lines, so 32 lines hold 31 of them. The last group starts at 1016,
  // which is 0x3f8.
  EXPECT_EQ(std::count(most.begin(), most.end(), '\n'), 31);
  EXPECT_NE(most.find("+0x3f8: "), std::string::npos);
  EXPECT_EQ(most.find("+0x400: "), std::string::npos);

  // An address that does not parse gets a message, while a valid address that cannot be read gets
  // an empty text.
  EXPECT_EQ(held(read_raw_text, "zz", 8), "bad address");
  EXPECT_EQ(held(read_raw_text, hex(test::kHeapGap), 8), "");
}

TEST_F(ConsoleTest, ReadArrayRowsLimitsAndUnreadableRows) {
  const Json floats = held(read_array_json, hex(scene_->floats), 4, 8);
  ASSERT_EQ(floats.size(), 4u);
  std::vector<std::string> texts;
  // The float is sent as text, since JSON has no number for nan or the infinities.
  for (const Json& row : floats) texts.push_back(row["f32"]);
  EXPECT_EQ(texts, (std::vector<std::string>{"1.5000", "nan", "inf", "-inf"}));
  // The raw word is the eight bytes at the row's address, while the three typed values use its low
  // four: 0x3fc00000 is 1069547520 as an integer and 1.5 as a float.
  EXPECT_EQ(floats[0].dump(), fmt::format(R"({{"index":0,"addr":"{}","raw":"0x000000003fc00000","i32":1069547520,)"
                                          R"("u32":1069547520,"f32":"1.5000"}})",
                                          hex(scene_->floats)));

  EXPECT_EQ(held(read_array_json, hex(test::kHeapRw), 300, 8).size(), 256u);
  // The row past the readable heap is still a row, of zeros.
  const Json edge = held(read_array_json, hex(test::kHeapGap - 8), 2, 8);
  ASSERT_EQ(edge.size(), 2u);
  // This word of the heap holds its own address, so the value also proves that the row was read
  // from the right place.
  EXPECT_EQ(edge[0]["raw"], fmt::format("0x{:016x}", test::kHeapGap - 8));
  EXPECT_EQ(edge[1].dump(), fmt::format(R"({{"index":1,"addr":"{}","raw":"0x0000000000000000","i32":0,"u32":0,)"
                                        R"("f32":"0.0000"}})",
                                        hex(test::kHeapGap)));
  // A stride beyond 64 KiB is 64 KiB.
  EXPECT_EQ(held(read_array_json, hex(test::kHeapRw), 2, 1u << 20)[1]["addr"], hex(test::kHeapRw + 65536));

  // A zero stride, a zero count and an address without digits each give an empty list and not an
  // error.
  EXPECT_EQ(held(read_array_json, hex(test::kHeapRw), 4, 0), Json::array());
  EXPECT_EQ(held(read_array_json, hex(test::kHeapRw), 0, 8), Json::array());
  EXPECT_EQ(held(read_array_json, "0x", 4, 8), Json::array());
}

TEST_F(ConsoleTest, EntitiesByClassThenAddressText) {
  const Json rows = held(list_entities_json);
  std::vector<std::pair<std::string, std::string>> seen;
  for (const Json& row : rows) seen.emplace_back(row["class"], row["addr"]);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // The address is ordered as text: "0x100000" comes before "0x90000" because '1' sorts before
  // '9', although its number is the larger one.
  const auto sorted = std::find(seen.begin(), seen.end(), std::pair<std::string, std::string>{"C_Sorted", "0x100000"});
  ASSERT_NE(sorted, seen.end());
  ASSERT_NE(sorted + 1, seen.end());
  EXPECT_EQ(sorted[1], (std::pair<std::string, std::string>{"C_Sorted", "0x90000"}));
  EXPECT_EQ(rows[0].size(), 2u);

  // This changes only the test's own reader. The game is shared by the suite and stays as it was,
  // and the next test attaches a new reader.
  held([](ReaderCore& r) { r.attachment->entity_system.reset(); });
  EXPECT_EQ(held(list_entities_json), Json::array());
}

TEST_F(ConsoleTest, InspectEntityRowsOrNone) {
  const Json rows = held(inspect_entity_json, "C_ConsoleElem", hex(scene_->elements));
  ASSERT_EQ(rows.size(), test::kElemFields);
  // The raw column shows eight bytes from the field's offset even for a four-byte field. Here the
  // low half is the field's own 2 and the high half is the 3 of the field after it.
  EXPECT_EQ(rows[1].dump(), R"({"name":"m_n1","offset":4,"type_name":"int32","value":"2","raw":"0x0000000300000002",)"
                            R"("node":null,"declared_in":"C_ConsoleElem"})");
  // An unknown class and a blank address both answer with no rows.
  EXPECT_EQ(held(inspect_entity_json, "C_NoSuchClass", hex(scene_->elements)), Json::array());
  EXPECT_EQ(held(inspect_entity_json, "C_ConsoleElem", " "), Json::array());
  // Any kind but "vector" opens an object.
  EXPECT_EQ(held(inspect_node_json, "class", "C_ConsoleElem", hex(scene_->elements), 0, 0), rows);
  // The kind is compared with its case, so "Vector" is opened as an object and the count of 3 has
  // no effect.
  EXPECT_EQ(held(inspect_node_json, "Vector", "C_ConsoleElem", hex(scene_->elements), 3, 0), rows);
}

TEST_F(ConsoleTest, VectorOfEmbeddedElements) {
  const std::uint64_t e = scene_->elements;
  const Json rows = held(inspect_node_json, "vector", "C_ConsoleElem", hex(e), 3, test::kElemStride);
  ASSERT_EQ(rows.size(), 3u);
  // At most six pairs, joined by two spaces; an element of zeros shows its address.
  EXPECT_EQ(rows[0]["value"], "m_n0=1  m_n1=2  m_n2=3  m_n3=4  m_n4=5  m_n5=6");
  // The offset is the index times the stride, 1 * 32. For an embedded element the raw column and
  // the node both carry the element's address and not its contents, so the page can open it.
  EXPECT_EQ(rows[1].dump(),
            fmt::format(R"({{"name":"[1]","offset":32,"type_name":"C_ConsoleElem","value":"{{embedded}} @{}",)"
                        R"("raw":"0x{:016x}","node":{{"kind":"class","type_name":"C_ConsoleElem","addr":"{}",)"
                        R"("count":null,"elem_stride":null}},"declared_in":""}})",
                        hex(e + 32), e + 32, hex(e + 32)));
  EXPECT_EQ(rows[2]["value"], "m_n0=11  m_n1=12  m_n2=13  m_n3=14  m_n4=15  m_n5=16");

  // A vector of embedded elements with a zero stride yields no rows, even though the count is 3.
  EXPECT_EQ(held(inspect_node_json, "vector", "C_ConsoleElem", hex(e), 3, 0), Json::array());
}

TEST_F(ConsoleTest, AThousandElementsAreCutAndReadAboutOnceEach) {
  // The process keeps a running total of its reads, so the cost of the listing is the difference
  // of two samples taken around it.
  const std::uint64_t before = held([](ReaderCore& r) { return r.process()->reads(); });
  const Json rows = held(inspect_node_json, "vector", "C_ConsoleElem", hex(test::kHeapRw), 5000, 32);
  const std::uint64_t reads = held([](ReaderCore& r) { return r.process()->reads(); }) - before;
  // The requested 5000 elements are cut to 1024, so the last row has index 1023.
  ASSERT_EQ(rows.size(), 1024u);
  EXPECT_EQ(rows[1023]["name"], "[1023]");
  // Eight fields an element, read as one block; the schema only once.
  EXPECT_LT(reads, 1024u + 64u);
}

TEST_F(ConsoleTest, PointerAndTemplateElementsAreValues) {
  const Json pointers = held(inspect_node_json, "vector", "C_ConsoleElem*", hex(scene_->pointers), 2, 8);
  ASSERT_EQ(pointers.size(), 2u);
  // For a pointer element the raw column is the pointer itself, and the node leads to the object
  // it points at and not to the slot in the vector.
  EXPECT_EQ(pointers[0]["raw"], fmt::format("0x{:016x}", scene_->elements));
  EXPECT_EQ(pointers[0]["node"]["kind"], "class");
  EXPECT_EQ(pointers[0]["node"]["addr"], hex(scene_->elements));
  // Searching backwards from position 0 can only match at the start, so this asks whether the text
  // begins with the arrow.
  EXPECT_EQ(pointers[1]["value"].get<std::string>().rfind("→ ", 0), 0u);

  const Json templates = held(inspect_node_json, "vector", "CUtlVector< C_ConsoleElem >", hex(scene_->elements), 1, 24);
  ASSERT_EQ(templates.size(), 1u);
  // A template type is not opened as an embedded class: the raw column shows the first eight bytes
  // at the address, here the 1 and 2 that start the first element.
  EXPECT_EQ(templates[0]["raw"], "0x0000000200000001");
  EXPECT_EQ(templates[0]["value"].get<std::string>().find("{embedded}"), std::string::npos);
}

TEST_F(ConsoleTest, ModifierDump) {
  // The dump covers a full modifier, one whose source, caster and ability are all absent and print
  // as "-", and a pawn without modifiers that still gets its heading.
  EXPECT_EQ(held(dump_modifiers_text),
            fmt::format("pawn0 @{} modifiers=2\n"
                        "  [0] CModifier_Plain  src=- dur=12.0 stacks=0/0\n"
                        "      caster=- ability=-\n"
                        "  [1] CModifier_Plain  src=0x0000002a dur=2.5 stacks=3/5 (disabled)\n"
                        "      caster=C_NPC_Trooper ability=CCitadel_Ability_Dash\n"
                        "pawn1 @{} modifiers=0\n",
                        hex(scene_->pawn), hex(scene_->bare_pawn)));
}

TEST_F(ConsoleTest, TrackedStatsDump) {
  // The heading reports the full count of 100 although fewer stats are listed below it.
  std::string expected = fmt::format("C_PlayerTrackedStatsEntity @{} slot=Some(3) team=None stats=100 (stride 56)\n",
                                     hex(scene_->stats100));
  // The first stat has an empty name, which leaves two spaces before the equals sign.
  expected += "    stat  = 7\n";
  // Only the first 64 stats are printed. Their values count up from 7, so the last line ends in 7
  // + 63 = 70.
  for (int i = 1; i < 64; ++i) expected += fmt::format("    stat 0x0000002a = {}\n", 7 + i);
  // With a count of 600 the heading is still printed, but no stat line follows it.
  expected += fmt::format("C_PlayerTrackedStatsEntity @{} slot=Some(4) team=None stats=600 (stride 56)\n",
                          hex(scene_->stats600));
  EXPECT_EQ(held(dump_tracked_stats_text), expected);
}

TEST_F(ConsoleTest, DumpsFixedReplies) {
  // A walk that fails finds no pawn and no stats.
  held([](ReaderCore& r) { r.attachment->entity_system = test::kHeapGap; });
  EXPECT_EQ(held(dump_modifiers_text), "no player pawns");
  EXPECT_EQ(held(dump_tracked_stats_text), "no *TrackedStatsEntity instances live");
  // Clearing the address is a different case from the unreadable one above: without it there is
  // nothing to walk, and the reply names the missing global.
  held([](ReaderCore& r) { r.attachment->entity_system.reset(); });
  EXPECT_EQ(held(dump_modifiers_text), "no entity_system global");
  EXPECT_EQ(held(dump_tracked_stats_text), "no entity_system global");
}

std::vector<std::string> hit_texts(const Json& rows) {
  // Turns each hit into one line of kind, class, field, type and offset. A class hit has no field
  // or type, hence forms such as "class ZqTwo.:@0".
  std::vector<std::string> out;
  for (const Json& row : rows)
    out.push_back(fmt::format("{} {}.{}:{}@{}", row["kind"].get<std::string>(), row["class"].get<std::string>(),
                              row["field"].get<std::string>(), row["type_name"].get<std::string>(),
                              row["offset"].get<std::uint32_t>()));
  return out;
}

TEST_F(ConsoleTest, SearchGroupsInTheirOrders) {
  // The two classes whose names begin with the query come before the two that contain it further
  // in, which a plain order by name would put first.
  const std::vector<std::string> expected = {
      "class ZqTwo.:@0", "class ZQUPPER.:@0", "class AZqFirst.:@0", "class CZqAlpha.:@0",
      // Names: shorter first, then by class; a name and type match counts as a name.
      "field ZqTwo.m_zq:int32@0", "field CZqAlpha.m_zqBoth:CZqBothType@8", "field AZqFirst.m_zqLonger:int32@0",
      "field CZqAlpha.m_zqLonger:int32@0",
      // Types: by class, then field.
      "field AZqFirst.m_late:CZqThing@4", "field CZqAlpha.m_another:CUtlVector< CZqThing >@24",
      "field CZqAlpha.m_other:CZqThing@16"};
  EXPECT_EQ(hit_texts(held(search_schema_json, "zq")), expected);
  // The query is trimmed and its case ignored. The no-break space and the tab are there because
  // both have to count as blank.
  EXPECT_EQ(hit_texts(held(search_schema_json, " \u00a0ZQ\t")), expected);
  EXPECT_EQ(held(search_schema_json, "zq")[0].dump(),
            R"({"kind":"class","class":"ZqTwo","field":"","offset":0,"type_name":""})");
}

TEST_F(ConsoleTest, SearchCutsAtFiveHundredKeepingClassHits) {
  const Json rows = held(search_schema_json, "yy");
  ASSERT_EQ(rows.size(), kSchemaSearchHitsMax);
  EXPECT_EQ(rows[0]["kind"], "class");
  EXPECT_EQ(rows[1]["field"], "m_yy000");
  // The class hit takes one of the 500 places, so 499 fields fit and the last of them is number
  // 498.
  EXPECT_EQ(rows[499]["field"], "m_yy498");
}

TEST_F(ConsoleTest, SearchCacheIsBuiltOncePerAttach) {
  testing::LogCapture logs;
  // One letter is left after trimming. Class names with a "z" exist in this game, so the empty
  // answer comes from the short query, and the checks below show that it does not build the index
  // either.
  EXPECT_EQ(held(search_schema_json, "  z  "), Json::array());
  EXPECT_FALSE(held(search_cache_built));
  EXPECT_TRUE(logs.matching(log::Level::Info, "schema search index").empty());

  ASSERT_FALSE(held(search_schema_json, "zq").empty());
  ASSERT_FALSE(held(search_schema_json, "yy").empty());
  // Collects the events anew at each call, so the same helper can count again after the second
  // attach.
  auto built = [&] {
    std::vector<testing::LoggedEvent> out;
    for (const auto& e : logs.events())
      if (e.message == "schema search index built") out.push_back(e);
    return out;
  };
  // Two different queries were answered since the capture began, yet the index was built once: the
  // second search used the one kept by the first.
  ASSERT_EQ(built().size(), 1u);
  const testing::LoggedEvent event = built()[0];
  EXPECT_EQ(event.target, kReaderTarget);
  EXPECT_EQ(event.field("classes"), std::to_string(held([](ReaderCore& r) { return r.schema().class_fields.size(); })));
  EXPECT_TRUE(event.field("ms"));
  // A missing field becomes 0 and fails the check below, where converting an empty text would
  // throw.
  const std::size_t fields = std::stoul(event.field("fields").value_or("0"));
  EXPECT_GE(fields, test::kManyFields + 8);

  attach(*reader_);  // a reset, then the attach
  // The index is held by the attachment, so a new attach drops it and the next search has to build
  // it again.
  EXPECT_FALSE(held(search_cache_built));
  ASSERT_FALSE(held(search_schema_json, "zq").empty());
  EXPECT_EQ(built().size(), 2u);
}

// Without a game each command answers what its read answers a game it
// cannot read, byte for byte: a detached reader, and one whose game has no
// process to read.
TEST_F(ConsoleTest, DetachedEachCommandAnswersAsForAGameItCannotRead) {
  // The expected texts are whole JSON replies, so a text answer carries its quotation marks.
  const std::string dumps = R"("not attached: not attached to a game process")";
  const struct Case {
    const char* name;
    Json args;
    std::string text;
  } cases[] = {
      {"list_entities", Json::object(), "[]"},
      {"inspect_entity", {{"class", "C_ConsoleElem"}, {"addr", hex(scene_->elements)}}, "[]"},
      {"inspect_node",
       {{"kind", "vector"}, {"typeName", "C_ConsoleElem"}, {"addr", hex(scene_->elements)}, {"count", 3},
        {"stride", 32}},
       "[]"},
      {"read_array", {{"addr", hex(test::kHeapRw)}, {"count", 4}, {"stride", 8}}, "[]"},
      {"read_raw", {{"addr", hex(scene_->bytes)}, {"len", 8}}, R"("not attached")"},
      {"dump_modifiers", Json::object(), dumps},
      {"dump_tracked_stats", Json::object(), dumps},
      {"search_schema", {{"query", "zq"}}, "[]"},
  };
  const auto detached = std::make_shared<GameReader>();
  // The reader keeps its attachment and its entity system and loses only the process, which makes
  // it the second of the two cases compared in the loop.
  held([](ReaderCore& r) { r.attachment->process.reset(); });
  for (const Case& c : cases) {
    const auto answer = console_call(detached, c.name, c.args);
    // Being detached is no failure of the command: the page gets an ordinary reply, either an
    // empty list or a text that says so.
    EXPECT_TRUE(answer.ok) << c.name;
    EXPECT_EQ(answer.text, c.text) << c.name;
    EXPECT_EQ(console_call(reader_, c.name, c.args).text, c.text) << c.name << " without a process";
  }
}

TEST_F(ConsoleTest, ADetachedSearchFindsAndKeepsNothing) {
  const auto reader = std::make_shared<GameReader>();
  EXPECT_EQ(console_call(reader, "search_schema", {{"query", "zq"}}).text, "[]");
  // The search must not attach the reader by itself, although a game it could find is running.
  EXPECT_FALSE(test::held(*reader, [](ReaderCore& r) { return r.attached(); }));
  attach(*reader);
  // The same reader is searched again after attaching. Hits now prove that the earlier empty
  // answer was not kept.
  EXPECT_FALSE(console_call(reader, "search_schema", {{"query", "zq"}}).value.empty());
  EXPECT_TRUE(test::held(*reader, search_cache_built));
}

// Through the dispatcher: off the main thread, the state first, then the
// arguments as declared.
TEST_F(ConsoleTest, CommandsAsThePageCallsThem) {
  commands::CommandTable table;
  register_console_commands(table);
  for (const char* name : {"list_entities", "inspect_entity", "inspect_node", "read_array", "read_raw",
                           "dump_modifiers", "dump_tracked_stats", "search_schema"}) {
    ASSERT_NE(table.find(name), nullptr) << name;
    EXPECT_EQ(table.find(name)->mode, commands::Mode::Blocking) << name;
  }
  // The app starts without a reader, so the first call below meets the missing state before the
  // reader is managed.
  const shell::AppHandle app = qm::test::test_app_handle();
  auto call = [&](const std::string& name, Json args) {
    return qm::testing::dispatch_and_wait(table, app, name, std::move(args));
  };
  const auto missing = call("list_entities", Json::object());
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.value.get<std::string>().find("state"), std::string::npos);

  ASSERT_TRUE(app.manage(reader_));
  EXPECT_EQ(call("read_raw", {{"addr", hex(scene_->bytes)}, {"len", 4}}),
            (qm::testing::CommandAnswer{true, "+0x000: 00 01 02 03  "}));
  EXPECT_EQ(call("dump_modifiers", Json::object()).value, Json(held(dump_modifiers_text)));
  // The query matches the class ZqTwo regardless of case and no field name or type, so exactly one
  // row is expected.
  EXPECT_EQ(call("search_schema", {{"query", "zqtwo"}}).value.size(), 1u);
  const std::uint64_t e = scene_->elements;
  const auto node = call("inspect_node", {{"kind", "vector"}, {"typeName", "C_ConsoleElem"}, {"addr", hex(e)},
                                          {"count", 3}, {"stride", 32}});
  // The elements are 32 bytes apart, as in the scene, so the three rows are the ones the vector
  // test reads directly.
  EXPECT_EQ(node.value.size(), 3u);
  // The second row as the page receives it: a node of nulls inside a row.
  EXPECT_NE(node.text.find(fmt::format(
                R"(}},{{"name":"[1]","offset":32,"type_name":"C_ConsoleElem","value":"{{embedded}} @{}",)"
                R"("raw":"0x{:016x}","node":{{"kind":"class","type_name":"C_ConsoleElem","addr":"{}",)"
                R"("count":null,"elem_stride":null}},"declared_in":""}},{{)",
                hex(e + 32), e + 32, hex(e + 32))),
            std::string::npos)
      << node.text;
  // A negative count is refused while the arguments are decoded, and the error names the argument.
  // It is not taken as zero, which would give an empty list.
  const auto negative = call("read_array", {{"addr", "0x10"}, {"count", -1}, {"stride", 8}});
  EXPECT_FALSE(negative.ok);
  EXPECT_NE(negative.value.get<std::string>().find("count"), std::string::npos);
  // The address is left out here, and a missing argument is an error and not an empty list.
  EXPECT_FALSE(call("inspect_entity", {{"class", "C_ConsoleElem"}}).ok);
}

}  // namespace
}  // namespace qm::reader
