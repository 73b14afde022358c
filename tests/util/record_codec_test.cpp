// The table-driven record reader and writer: its rules, its messages with
// their positions, the two sources agreeing, and input that must not hurt.
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "util/json.h"
#include "util/number_text.h"
#include "util/record_codec.h"
#include "util/record_json_kinds.h"
#include "util/record_rest.h"
#include "util/record_table.h"

namespace qm::record {
namespace {

enum class Colour { Red, Green };

// The defaulted comparison lets the tests compare whole values, including vectors of Inner, in a
// single expectation.
struct Inner {
  std::int64_t id = 0;
  std::vector<double> spans;
  bool operator==(const Inner&) const = default;
};

// Each member but name may be missing from the input, in which case it keeps the value given here:
// the minimal document in ReadsEveryKindAndSkipsUnknownKeys reads as Outer{.name = "y"}, with
// colour Red.
struct Outer {
  std::string name;
  std::optional<std::uint32_t> height;
  Colour colour = Colour::Red;
  std::vector<Inner> inners;
  std::optional<std::string> note;
  Json extra;
  bool operator==(const Outer&) const = default;
};

// The same shape written with nulls where Outer leaves members out.
struct Nulls {
  std::optional<std::string> note;
  std::optional<std::uint32_t> height;
};

// The table is a function-local static, so it is built once, on first use, and the returned
// reference stays valid for later calls. The other overloads do the same.
const Codec& codec_for(Tag<Colour>) {
  static const EnumTable<Colour> codec("Colour", {{"red", Colour::Red}, {"green", Colour::Green}});
  return codec;
}

// With default options a record may also come as an array in table order. [7] reads as id 7 with
// empty spans because only spans is defaulted, while [] lacks the required id and [1,[],3] has one
// element too many.
const Codec& codec_for(Tag<Inner>) {
  static const RecordCodec codec("Inner", {required<&Inner::id>("id"), defaulted<&Inner::spans>("spans")});
  return codec;
}

const Codec& codec_for(Tag<Outer>) {
  // positional = false turns the array form off, so [] is refused as a sequence and not as a
  // struct of the wrong length, which is the message Inner gives.
  static const RecordCodec codec("Outer",
                                 {
                                     required<&Outer::name>("name"),
                                     defaulted<&Outer::height>("height"),
                                     defaulted<&Outer::colour>("colour"),
                                     defaulted<&Outer::inners>("inners"),
                                     defaulted<&Outer::note>("note"),
                                     defaulted<&Outer::extra>("extra"),
                                 },
                                 {.positional = false});
  return codec;
}

const Codec& codec_for(Tag<Nulls>) {
  // Absent::null applies to the whole table, so an empty optional is written as a null member.
  // Outer's table leaves this at the default and drops the key.
  static const RecordCodec codec("Nulls", {defaulted<&Nulls::note>("note"), defaulted<&Nulls::height>("height")},
                                 {.absent = RecordOptions::Absent::null});
  return codec;
}

struct Keyed {
  std::unordered_map<std::string, Inner> inners;
  Json extra;
};

const Codec& codec_for(Tag<Keyed>) {
  static const RecordCodec codec("Keyed", {defaulted<&Keyed::inners>("inners"), defaulted<&Keyed::extra>("extra")});
  return codec;
}

// Reads from text, the source whose errors end in a line and column. Reading a parsed Json gives
// the same messages without that ending.
Result<Outer> from_text(std::string_view text) { return read<Outer>(JsonText{text}); }

// Nulls for what is absent, but one key left out.
struct Mixed {
  std::optional<std::string> shown;
  std::optional<std::int32_t> left_out;
  float ratio = 0;
};

const Codec& codec_for(Tag<Mixed>) {
  // The option on left_out overrides the table-wide null for that key alone: Mixed{} is written
  // with shown as null and without left_out.
  static const RecordCodec codec("Mixed",
                                 {defaulted<&Mixed::shown>("shown"), defaulted<&Mixed::left_out>("left_out", Absent::omit),
                                  defaulted<&Mixed::ratio>("ratio")},
                                 {.absent = Absent::null});
  return codec;
}

// A record that carries a base's fields first. The base sits after another
// one, so it does not start where the record does: a member reached through
// the wrong address would read and write the other base's bytes.
struct Padding {
  std::int64_t before = -1;
};
struct Harvest {
  std::string account;
  std::optional<std::string> newest;
};
// Padding comes first, so Harvest lies at a non-zero offset inside this record. Swapping the bases
// could put Harvest at the start, and the test would no longer catch a wrong address.
struct PageProgress : Padding, Harvest {
  std::uint32_t pages = 0;
};

const Codec& codec_for(Tag<PageProgress>) {
  // inherited names the derived type beside the base's member, so that the member is reached from
  // a PageProgress. Only newest is given Absent::null here; the table itself keeps the default.
  static const RecordCodec codec("PageProgress",
                                 {
                                     inherited<PageProgress, &Harvest::account>("account"),
                                     inherited<PageProgress, &Harvest::newest>("newest", Absent::null),
                                     required<&PageProgress::pages>("pages"),
                                 });
  return codec;
}

TEST(RecordTable, ABasesFieldsAreListedInTheDerivedRecordsTable) {
  PageProgress progress;
  progress.account = "77";
  progress.pages = 3;
  EXPECT_EQ(text(progress), R"({"account":"77","newest":null,"pages":3})");
  auto read_back = read<PageProgress>(JsonText{R"({"account":"8","newest":"41","pages":2})"});
  ASSERT_TRUE(read_back) << read_back.error();
  EXPECT_EQ(read_back->account, "8");
  EXPECT_EQ(read_back->newest, "41");
  EXPECT_EQ(read_back->pages, 2u);
  // before is in no table and must keep its initial -1. Another value would mean that a Harvest
  // field was written over Padding's bytes.
  EXPECT_EQ(read_back->before, -1);
}

TEST(RecordReader, ReadsEveryKindAndSkipsUnknownKeys) {
  // Takes both forms of several kinds at once: the variant as an object with a null value, one
  // Inner as an object and one as an array. The unknown key later comes first and holds nested
  // values, so skipping must end exactly at its closing brace for name to be found.
  auto outer = from_text(R"({"later":{"a":[1,{"b":null}]},"name":"x","height":720,"colour":{"green":null},
                             "inners":[{"id":-3,"spans":[1,2.5]},[7]],"note":null,"extra":{"k":[1,2.5,"s",true]}})");
  ASSERT_TRUE(outer.has_value()) << outer.error();
  EXPECT_EQ(outer->name, "x");
  EXPECT_EQ(outer->height, 720u);
  EXPECT_EQ(outer->colour, Colour::Green);
  EXPECT_EQ(outer->inners, (std::vector<Inner>{{-3, {1.0, 2.5}}, {7, {}}}));
  EXPECT_EQ(outer->note, std::nullopt);
  EXPECT_EQ(outer->extra, Json::parse(R"({"k":[1,2.5,"s",true]})"));

  // Whitespace before and after the document is accepted; other characters after it are trailing
  // characters, as the next test shows.
  auto minimal = from_text(" \t\r\n{\"name\":\"y\"}\n ");
  ASSERT_TRUE(minimal.has_value()) << minimal.error();
  EXPECT_EQ(*minimal, Outer{.name = "y"});
}

TEST(RecordReader, StoredTextMessagesCarryTheirPosition) {
  // The column counts from 1 and names the last character read when the fault was known. A scalar
  // is reported at its end, so -1 in columns 22 and 23 gives 23. A container of the wrong kind is
  // reported at its opening bracket, a missing field at the closing brace, and a duplicate at the
  // closing quote of the second key. 4294967296 and 9223372036854775808 are each one past the
  // largest u32 and i64, and 12.0 is refused for an integer although it is whole.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"name":"a","name":"b"})", "duplicate field `name` at line 1 column 18"},
      {R"({"name":"a","inners":[{"spans":[]}]})", "missing field `id` at line 1 column 34"},
      {R"({"height":1})", "missing field `name` at line 1 column 12"},
      {"{\"name\":\"a\",\n  \"height\": \"3\"\n}", "invalid type: string \"3\", expected u32 at line 2 column 15"},
      {R"({"name":"a","height":12.0})", "invalid type: floating point `12.0`, expected u32 at line 1 column 25"},
      {R"({"name":"a","height":1e3})", "invalid type: floating point `1000.0`, expected u32 at line 1 column 24"},
      {R"({"name":"a","height":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 23"},
      {R"({"name":"a","height":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 31"},
      {R"({"name":"a","inners":[{"id":9223372036854775808}]})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 47"},
      {R"({"name":"a","inners":[{"id":99999999999999999999}]})",
       "invalid value: integer `99999999999999999999`, expected i64 at line 1 column 48"},
      {R"({"name":null})", "invalid type: null, expected a string at line 1 column 12"},
      {R"({"name":"a","inners":{}})", "invalid type: map, expected a sequence at line 1 column 22"},
      {R"({"name":"a","inners":[[]]})", "invalid length 0, expected struct Inner with 2 elements at line 1 column 24"},
      {R"({"name":"a","inners":[[1,[],3]]})",
       "invalid length 3, expected struct Inner with 2 elements at line 1 column 30"},
      {R"([])", "invalid type: sequence, expected struct Outer at line 1 column 1"},
      {R"({"name":"a","colour":"Green"})",
       "unknown variant `Green`, expected one of `red`, `green` at line 1 column 28"},
      {R"({"name":"a","colour":{"green":1}})", "invalid type: integer `1`, expected null at line 1 column 31"},
      {R"({"name":"a","colour":{}})", "invalid type: map, expected enum Colour at line 1 column 23"},
      {R"({"name":"a","colour":{"red":null,"green":null}})",
       "invalid type: map, expected enum Colour at line 1 column 40"},
      {R"({"name":"a","colour":1})", "invalid type: integer `1`, expected enum Colour at line 1 column 22"},
      {R"({"name":"a"} x)", "trailing characters at line 1 column 14"},
      {"{\"name\":\"a\"}\n\n{}", "trailing characters at line 3 column 1"},
  };
  for (auto [text, message] : cases) {
    auto outer = from_text(text);
    ASSERT_FALSE(outer.has_value()) << text;
    EXPECT_EQ(outer.error(), message) << text;
  }
}

TEST(RecordReader, TextThatIsNotJsonIsRefusedWithAPosition) {
  const std::pair<const char*, const char*> cases[] = {
      {"", " at line 1 column 0"},
      {"   ", " at line 1 column 3"},
      {R"({"name":"a)", " at line 1 column 10"},
      {"{\"name\":\n", " at line 2 column 0"},
      {R"({"name":"a",})", " at line 1 column 13"},
      {"{\"name\":\"\xff\"}", " at line 1 column 10"},
  };
  for (auto [text, position] : cases) {
    auto outer = from_text(text);
    ASSERT_FALSE(outer.has_value()) << text;
    // Only the ending is compared, which leaves the wording before the position free to change.
    EXPECT_TRUE(outer.error().ends_with(position)) << outer.error();
    // One case holds the byte \xff. A message that quoted it raw could not be carried in a JSON
    // document, so the message itself is dumped and parsed again.
    EXPECT_TRUE(json_parse(Json(outer.error()).dump()).has_value()) << "message is not valid UTF-8";
  }
}

// A parsed document reads by the same rules; only positions (and keys given
// twice, which the parse already merged) are gone.
TEST(RecordReader, ParsedDocumentsReadLikeTheirText) {
  const char* documents[] = {
      R"({"name":"a","height":7,"inners":[[1,[0.5]]],"extra":[null]})",
      R"({"name":"a","inners":[{"spans":[]}]})",
      R"({"name":"a","height":"3"})",
      R"({"name":"a","height":12.0})",
      R"({"name":"a","height":-1})",
      R"({"name":"a","inners":[[1,[],3]]})",
      R"({"name":"a","colour":"Green"})",
      R"({"name":"a","colour":{"green":null}})",
      R"([])",
  };
  for (const char* text : documents) {
    auto from_document = read<Outer>(Json::parse(text));
    auto from_stored = from_text(text);
    // Both sources must agree on success before either result is opened, since the branches below
    // take a value from both or an error from both.
    ASSERT_EQ(from_document.has_value(), from_stored.has_value()) << text;
    if (from_stored) {
      EXPECT_EQ(*from_document, *from_stored) << text;
    } else {
      EXPECT_EQ(from_stored.error().substr(0, from_stored.error().find(" at line ")), from_document.error()) << text;
    }
  }
}

TEST(RecordReader, NestingIsCappedWithoutRecursion) {
  // Builds arrays nested to the given depth under a key that is not in Outer's table, so the
  // skipped value is what meets the cap.
  auto nested = [](std::size_t depth) {
    return R"({"name":"a","skipped":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  EXPECT_TRUE(from_text(nested(63)).has_value());  // 64 levels with the outer object
  auto too_deep = from_text(nested(64));
  ASSERT_FALSE(too_deep.has_value());
  // The prefix up to the colon takes 22 columns, so the 64th bracket stands in column 86. With the
  // outer object it would open level 65.
  EXPECT_EQ(too_deep.error(), "recursion limit exceeded at line 1 column 86");

  // A million brackets that are never closed, this time under a key that is kept. The cap must
  // stop the read early: the error is about depth, not about the text ending, and a reader that
  // called itself for each bracket could run out of stack.
  auto hostile = from_text(R"({"name":"a","extra":)" + std::string(1'000'000, '['));
  ASSERT_FALSE(hostile.has_value());
  EXPECT_TRUE(hostile.error().starts_with("recursion limit exceeded")) << hostile.error();

  Json document = Json::array();
  Json* innermost = &document;
  // innermost moves to the array just added. Each array gets one element and is not added to
  // again, so the pointer stays valid. The result is 101 nested arrays, 102 levels with the object
  // around them: over the default cap and under 200.
  for (int i = 0; i < 100; ++i) innermost = &innermost->emplace_back(Json::array());
  Json outer = {{"name", "a"}, {"skipped", document}};
  EXPECT_EQ(read<Outer>(outer).error(), "recursion limit exceeded");
  EXPECT_TRUE(read<Outer>(outer, ReadLimits{.max_depth = 200}).has_value());
}

TEST(RecordReader, MapsTakeFreeKeysAndTheLaterOfARepeatedOne) {
  auto keyed = read<Keyed>(JsonText{R"({"inners":{"a":{"id":1,"spans":[1]},"b":[2],"a":{"id":3}}})"});
  ASSERT_TRUE(keyed.has_value()) << keyed.error();
  EXPECT_EQ(keyed->inners.size(), 2u);
  EXPECT_EQ(keyed->inners.at("a"), (Inner{3, {}}));  // replaced whole, not merged
  EXPECT_EQ(keyed->inners.at("b"), (Inner{2, {}}));
  // null does not stand for an empty map: a defaulted field may be left out, but if its key is
  // given the value must be of the right kind.
  EXPECT_EQ(read<Keyed>(JsonText{R"({"inners":null})"}).error(),
            "invalid type: null, expected a map at line 1 column 14");
  EXPECT_EQ(read<Keyed>(JsonText{R"({"inners":[]})"}).error(),
            "invalid type: sequence, expected a map at line 1 column 11");

  // A wide object keeps a repeated key in its first place, with the later value.
  std::string wide = R"({"extra":{)";
  // Each round ends in a comma, which the repeated k5 after the loop relies on to continue the
  // object.
  for (int i = 0; i < 100; ++i) wide += fmt::format(R"("k{}":{},)", i, i);
  wide += R"("k5":"late"}})";
  keyed = read<Keyed>(JsonText{wide});
  ASSERT_TRUE(keyed.has_value()) << keyed.error();
  ASSERT_EQ(keyed->extra.size(), 100u);
  EXPECT_EQ(keyed->extra["k5"], "late");
  // Position is checked apart from the value: an object that moved k5 to the end on its second
  // appearance would still have 100 members and the value late.
  EXPECT_EQ(std::next(keyed->extra.begin(), 5).key(), "k5");
  EXPECT_EQ(keyed->extra, Json::parse(wide)["extra"]);
}

TEST(RecordReader, SkippedValuesMayStayOutOfTheDepthCount) {
  // The depth limit is 3 and values under unknown keys do not count towards it. The object and two
  // arrays in extra make exactly 3; a third array is refused at its opening bracket.
  const ReadLimits kept_only{.max_depth = 3, .count_skipped = false};
  const std::string deep_skip = R"({"later":)" + std::string(10'000, '[') + std::string(10'000, ']') + "}";
  EXPECT_TRUE(read<Keyed>(JsonText{deep_skip}, kept_only).has_value());
  EXPECT_FALSE(read<Keyed>(JsonText{deep_skip}).has_value());
  EXPECT_TRUE(read<Keyed>(JsonText{R"({"extra":[[]]})"}, kept_only).has_value());
  EXPECT_EQ(read<Keyed>(JsonText{R"({"extra":[[[]]]})"}, kept_only).error(),
            "recursion limit exceeded at line 1 column 12");
  // The same arrays come first under a skipped key and then under a kept one. Column 27 is the
  // third bracket of extra, so later was passed over and left nothing behind in the count.
  EXPECT_EQ(read<Keyed>(JsonText{R"({"later":[[[]]],"extra":[[[]]]})"}, kept_only).error(),
            "recursion limit exceeded at line 1 column 27");
}

TEST(RecordWriter, WritesCompactTextInTableOrder) {
  // Covers the escapes for a quote, a backslash and control characters, while é and ☃ go out as
  // they are. The empty note is dropped, 1.0 keeps its fraction, and extra keeps z before a, as it
  // was parsed.
  Outer outer{.name = "q\"b\\c\x01\n é☃",
              .height = 1080,
              .colour = Colour::Green,
              .inners = {{5, {1.0, 0.1}}, {-1, {}}},
              .note = std::nullopt,
              .extra = Json::parse(R"({"z":1,"a":[true]})")};
  std::string written = text(outer);
  EXPECT_EQ(written,
            R"({"name":"q\"b\\c\u0001\n é☃","height":1080,"colour":"green","inners":[{"id":5,"spans":[1.0,0.1]},)"
            R"({"id":-1,"spans":[]}],"extra":{"z":1,"a":[true]}})");
  EXPECT_EQ(from_text(written), outer);

  EXPECT_EQ(text(Nulls{}), R"({"note":null,"height":null})");
  // A height of 0 is a value, not an absence, so it is written as 0 and not as null.
  EXPECT_EQ(text(Nulls{.note = "n", .height = 0}), R"({"note":"n","height":0})");
  // Infinity has no JSON number and becomes null, and negative zero keeps its sign.
  EXPECT_EQ(text(std::vector<double>{1e16, -0.0, std::numeric_limits<double>::infinity()}), "[1e16,-0.0,null]");
}

// What goes to the page is the text a tree of the same values gave, float
// for float: the page and the files it keeps read it byte for byte.
TEST(RecordWriter, TheInterfaceLayoutIsTheTextATreeGives) {
  // The comparison is between texts, so it also works for NaN, which would not equal itself as a
  // number.
  for (double value : {0.1, 3.0, 1e-4, 1e-5, 1.5e-7, 123456789.125, 1e15, 1e16, 1e17, -0.0, 2.0 / 3, 5e-324,
                       std::numeric_limits<double>::max(), std::numeric_limits<double>::quiet_NaN()})
    EXPECT_EQ(interface_text(value), json_dump(Json(value))) << value;
  EXPECT_EQ(interface_text(1e16), "1e+16");
  EXPECT_EQ(text(1e16), "1e16");

  // A single-precision value went out as the tree of its shortest text.
  std::mt19937 random(127);
  for (int i = 0; i < 20000; ++i) {
    const std::uint32_t bits = random();
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    ASSERT_EQ(interface_text(value), json_dump(json_parse(float32_text(value)).value())) << float32_text(value);
  }
  // Widened to double, 300.1f is 300.100006103515625. Getting 300.1 shows that the digits come
  // from the single-precision value.
  EXPECT_EQ(interface_text(300.1f), "300.1");
  EXPECT_EQ(interface_text(1e-5f), "1e-05");

  EXPECT_EQ(interface_text(Mixed{}), R"({"shown":null,"ratio":0.0})");
  EXPECT_EQ(interface_text(Mixed{"s", 3, 0.25f}), R"({"shown":"s","left_out":3,"ratio":0.25})");
  EXPECT_EQ(read<Mixed>(Json::parse(R"({"ratio":"x"})")).error(), R"(invalid type: string "x", expected f32)");
}

}  // namespace
}  // namespace qm::record

// A record that passes on someone else's document: what its table names is
// read into the record, the rest is kept, and the text comes back as it
// came, members the program set since after it.
namespace qm::record {
namespace {

// Members that the table does not name are gathered in rest, separately for each item of a list.
struct PassItem {
  std::string key;
  Rest rest;
};

// An empty optional can mean that the key was missing or that it came as null. The two are written
// back differently, so what came has to be remembered apart from these members.
struct PassDocument {
  std::string name;
  std::optional<std::string> note;
  std::optional<JsonNumber> count;
  std::optional<std::vector<PassItem>> items;
  std::optional<JsonObject> owner;
  Rest rest;
};

const Codec& codec_for(Tag<PassItem>) {
  static const RecordCodec codec("PassItem", {required<&PassItem::key>("k")}, passing_through<&PassItem::rest>());
  return codec;
}

const Codec& codec_for(Tag<PassDocument>) {
  // passing_through tells the codec which member takes the unknown keys; rest therefore has no
  // entry or key of its own in the table.
  static const RecordCodec codec("PassDocument",
                                 {required<&PassDocument::name>("name"), defaulted<&PassDocument::note>("note"),
                                  defaulted<&PassDocument::count>("count"), defaulted<&PassDocument::items>("items"),
                                  defaulted<&PassDocument::owner>("owner")},
                                 passing_through<&PassDocument::rest>());
  return codec;
}

TEST(PassingRecord, ADocumentReadIsWrittenBackAsItCame) {
  for (const char* text : {
           R"({"name":"x"})",
           R"({"b":1,"name":"x","z":{"deep":[1,2.5,null]},"count":2})",
           R"({"note":null,"name":"y","count":1.0,"owner":{"z":1,"a":[]}})",
           R"({"count":18446744073709551615,"name":"n","items":[{"k":"a","extra":true},{"more":null,"k":"b"}]})",
           R"({"items":null,"name":"m","e":"é"})",
       }) {
    // The call is qualified because the variable read is already in scope in its own initializer
    // and hides the function of that name.
    auto read = record::read<PassDocument>(JsonText{text});
    ASSERT_TRUE(read) << text << ": " << read.error();
    // Byte-for-byte equality covers the order of known and unknown keys together, explicit nulls,
    // 1.0 staying apart from 1, and 18446744073709551615, which a double could not hold exactly.
    EXPECT_EQ(interface_text(*read), text);
    // A parsed tree reads the same.
    auto from_tree = record::read<PassDocument>(Json::parse(text));
    ASSERT_TRUE(from_tree) << text;
    EXPECT_EQ(interface_text(*from_tree), text);
  }
}

TEST(PassingRecord, TheKnownMembersAreTypedAndTheRestKept) {
  auto read = record::read<PassDocument>(JsonText{R"({"u":[1],"name":"x","items":[{"k":"a","v":2}],"count":3})"});
  ASSERT_TRUE(read);
  EXPECT_EQ(read->name, "x");
  ASSERT_TRUE(read->count);
  EXPECT_EQ(json_dump(read->count->value), "3");
  ASSERT_TRUE(read->items && read->items->size() == 1);
  EXPECT_EQ((*read->items)[0].key, "a");
  ASSERT_NE((*read->items)[0].rest.find("v"), nullptr);
  EXPECT_EQ(*(*read->items)[0].rest.find("v"), 2);
  ASSERT_NE(read->rest.find("u"), nullptr);
  // A key named in the table goes to its member only. If rest held it too, there would be two
  // values for one key to write.
  EXPECT_EQ(read->rest.find("name"), nullptr);
}

TEST(PassingRecord, WhatTheProgramSetsGoesInPlaceOrAfterTheDocument) {
  struct Case {
    const char* came;
    const char* written;
  };
  // A note that did not come goes after the last member. One that came, even as null, is replaced
  // where it stood.
  for (const Case& c : {Case{R"({"name":"x","u":1})", R"({"name":"x","u":1,"note":"set"})"},
                        Case{R"({"note":null,"name":"x"})", R"({"note":"set","name":"x"})"},
                        Case{R"({"u":1,"note":"old","name":"x"})", R"({"u":1,"note":"set","name":"x"})"}}) {
    auto read = record::read<PassDocument>(JsonText{c.came});
    ASSERT_TRUE(read);
    read->note = "set";
    EXPECT_EQ(interface_text(*read), c.written) << c.came;
  }
  // A member that came and was taken away is written as null where it was.
  auto read = record::read<PassDocument>(JsonText{R"({"count":2,"name":"x"})"});
  ASSERT_TRUE(read);
  // Resetting the optional does not remove the key from the output, because count was in the
  // document that was read.
  read->count.reset();
  EXPECT_EQ(interface_text(*read), R"({"count":null,"name":"x"})");
}

TEST(PassingRecord, ARecordTheProgramMadeIsWrittenInTableOrder) {
  // Nothing was read into this record, so there is no earlier order to follow. The empty note,
  // items and owner are left out and not written as null.
  PassDocument made;
  made.name = "x";
  made.count = JsonNumber{Json(2.5)};
  EXPECT_EQ(interface_text(made), R"({"name":"x","count":2.5})");
}

TEST(PassingRecord, AKnownMemberOfAnotherKindIsRefused) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Keeping unknown members does not loosen the rules for known ones: an item with only v still
  // lacks its k, and u does not make up for a missing name. An array is refused too, although
  // Inner, with default options, accepts one.
  for (const Case& c : {Case{R"({"name":1})", "invalid type: integer `1`, expected a string"},
                        Case{R"({"name":"x","count":"3"})", "invalid type: string \"3\", expected a number"},
                        Case{R"({"name":"x","owner":[1]})", "invalid type: sequence, expected a map"},
                        Case{R"({"name":"x","items":[{"v":1}]})", "missing field `k`"},
                        Case{R"({"u":1})", "missing field `name`"},
                        Case{R"(["x"])", "invalid type: sequence, expected struct PassDocument"}}) {
    auto read = record::read<PassDocument>(Json::parse(c.text));
    ASSERT_FALSE(read) << c.text;
    EXPECT_NE(read.error().find(c.error), std::string::npos) << c.text << ": " << read.error();
  }
}

TEST(PassingRecord, AnUnknownKeyGivenTwiceKeepsItsFirstPlaceAndLastValue) {
  // This leniency is for keys outside the table; a repeated name in Outer is a duplicate field
  // error. Here the second u replaces the number with an object, still written ahead of name.
  auto read = record::read<PassDocument>(JsonText{R"({"u":1,"name":"x","u":{"a":2}})"});
  ASSERT_TRUE(read);
  EXPECT_EQ(interface_text(*read), R"({"u":{"a":2},"name":"x"})");
}

}  // namespace
}  // namespace qm::record
