/*
 * Checks two conversions of decoded protobuf JSON that are driven by message field tables: one
 * adds typed defaults for missing fields, the other turns 64-bit integers held as text into
 * numbers. Most tests publish a small made-up message to a live overlay and compare dumped JSON,
 * so key order counts as well as values. The last one uses an overlay with nothing published and
 * runs a real message through encoding, decoding, filling and normalizing.
 */
#include "matches/shape_fill.h"

#include <gtest/gtest.h>

#include "reader/protoobj/match_metadata_ops.h"
#include "reader/reflect/proto_object.h"
#include "reader/reflect_live/overlay.h"

namespace qm::matches::testing {
namespace {

using reader::DerivedField;
using reader::DerivedMessage;
using reader::ProtoFieldKind;

DerivedField field(std::string name, ProtoFieldKind kind, bool repeated = false,
                   std::optional<std::string> nested = std::nullopt) {
  DerivedField f;
  f.name = std::move(name);
  f.kind = kind;
  f.repeated = repeated;
  f.nested_type = std::move(nested);
  return f;
}

// A small message the running game supplies through the live overlay,
// beside a message the compiled tables name without rows.
class ShapeFillTest : public ::testing::Test {
 protected:
  static constexpr std::string_view kNoLayout = "CMsgAccountBook";

  // Builds the row tables and hands them to the overlay as one map. The two T messages are
  // included on every call, so a second publish, with the account book, still supplies them.
  void publish(bool with_account_book = false) {
    // The order of these fields is the order in which defaults are appended, which is why "f"
    // comes before "e" in the expected texts. T.Inner is used both singly and repeated, to cover
    // both ways of descending.
    DerivedMessage outer{"T.Msg", 0, reader::kNoEntry,
                         {field("a", ProtoFieldKind::UInt32), field("b", ProtoFieldKind::String, true),
                          field("c", ProtoFieldKind::String), field("d", ProtoFieldKind::Bool),
                          field("f", ProtoFieldKind::Float), field("e", ProtoFieldKind::Enum),
                          field("n", ProtoFieldKind::Message, false, "T.Inner"),
                          field("r", ProtoFieldKind::Message, true, "T.Inner"), field("u", ProtoFieldKind::UInt64),
                          field("s", ProtoFieldKind::Int64), field("us", ProtoFieldKind::UInt64, true)}};
    DerivedMessage inner{"T.Inner", 0, reader::kNoEntry,
                         {field("x", ProtoFieldKind::Int32), field("big", ProtoFieldKind::UInt64)}};
    reader::RowTableMap tables;
    tables.emplace("T.Msg", reader::RowTable::build(outer));
    tables.emplace("T.Inner", reader::RowTable::build(inner));
    if (with_account_book)
      tables.emplace(std::string(kNoLayout),
                     reader::RowTable::build(DerivedMessage{std::string(kNoLayout), 0, reader::kNoEntry,
                                                            {field("unlocks", ProtoFieldKind::UInt32)}}));
    live_.publish(std::move(tables));
  }
  ShapeFillTest() { publish(); }

  reader::ReflectionOverlay live_;
};

// `depth` limits how many message levels are filled: 0 changes nothing, 1 fills only the outer
// message, and larger values go into nested ones.
struct FillCase {
  std::string name;
  std::string input;
  std::uint32_t depth;
  std::string filled;
};

class FillCasesTest : public ShapeFillTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FillCasesTest, AddsTypedDefaultsInTableOrder) {
  const FillCase& c = GetParam();
  const Json input = json_parse(c.input).value();
  EXPECT_EQ(json_dump(json_shape_fill(live_, input, "T.Msg", c.depth)), c.filled);
  // Parsing the text afresh gives a reference to compare with, which shows that filling returned a
  // new value and left its argument alone.
  EXPECT_EQ(json_dump(input), json_dump(json_parse(c.input).value()));  // the input stays as it was
}

// The fields "c" and "n" are missing on purpose: a single string and a single message get no
// default, whereas repeated fields get [] and numbers, enums and bools get a zero value.
const std::string kDefaults = R"("a":0,"b":[],"d":false,"f":0.0,"e":0,"r":[],"u":0,"s":0,"us":[])";

// Keys already present keep their place and value, and missing ones follow in table order. In
// NestedMessagesFilled the element {"big":"7"} gains "x":0 but keeps "7" as text, since filling
// does not convert, and the stray 3 stays. An object where the table expects an array is not
// descended into.
INSTANTIATE_TEST_SUITE_P(
    Cases, FillCasesTest,
    ::testing::Values(
        FillCase{"EmptyObject", "{}", 24, "{" + kDefaults + "}"},
        FillCase{"UnknownKeyStaysInPlace", R"({"zz":"q","d":true})", 24,
                 R"({"zz":"q","d":true,"a":0,"b":[],"f":0.0,"e":0,"r":[],"u":0,"s":0,"us":[]})"},
        FillCase{"DepthZero", "{}", 0, "{}"},
        FillCase{"NotAnObject", "[1]", 24, "[1]"},
        FillCase{"NumberForAMessageStays", R"({"n":5,"r":{"x":1}})", 24,
                 R"({"n":5,"r":{"x":1},"a":0,"b":[],"d":false,"f":0.0,"e":0,"u":0,"s":0,"us":[]})"},
        FillCase{"NestedMessagesFilled", R"({"n":{},"r":[{"big":"7"},3]})", 24,
                 R"({"n":{"x":0,"big":0},"r":[{"big":"7","x":0},3],"a":0,"b":[],"d":false,"f":0.0,"e":0,"u":0,"s":0,"us":[]})"},
        FillCase{"DepthOneLeavesNestedAlone", R"({"n":{}})", 1, R"({"n":{},)" + kDefaults + "}"}),
    [](const auto& info) { return info.param.name; });

struct NormalizeCase {
  std::string name;
  std::string input;
  std::string normalized;
};

class NormalizeCasesTest : public ShapeFillTest, public ::testing::WithParamInterface<NormalizeCase> {};

// Whether a text is converted depends on the field's kind in the table, not on how the text looks.
TEST_P(NormalizeCasesTest, TurnsSixtyFourBitTextsIntoNumbers) {
  const NormalizeCase& c = GetParam();
  EXPECT_EQ(json_dump(json_int64_text_normalize(live_, json_parse(c.input).value(), "T.Msg")), c.normalized);
}

// Text that does not fit the field exactly stays as it was rather than being clamped or cut.
// Unsigned fields accept up to 18446744073709551615, and one more stays text; signed fields run
// from -9223372036854775808 to 9223372036854775807. A plus sign and leading zeros are accepted. In
// RepeatedAndNested, "a" and "x" are 32-bit and "zz" is unknown, so their texts remain, while list
// elements are judged one by one: ["1","x"] becomes [1,"x"].
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeCasesTest,
    ::testing::Values(
        NormalizeCase{"UnsignedMax", R"({"u":"18446744073709551615"})", R"({"u":18446744073709551615})"},
        NormalizeCase{"PlusSign", R"({"u":"+7"})", R"({"u":7})"},
        NormalizeCase{"LeadingZeros", R"({"u":"007"})", R"({"u":7})"},
        NormalizeCase{"UnsignedOverflowStays", R"({"u":"18446744073709551616"})", R"({"u":"18446744073709551616"})"},
        NormalizeCase{"MinusInUnsignedStays", R"({"u":"-1"})", R"({"u":"-1"})"},
        NormalizeCase{"DecimalPointStays", R"({"u":"1.0"})", R"({"u":"1.0"})"},
        NormalizeCase{"BlankAndLoneSignStay", R"({"u":" 1","s":"-"})", R"({"u":" 1","s":"-"})"},
        NormalizeCase{"SignedMin", R"({"s":"-9223372036854775808"})", R"({"s":-9223372036854775808})"},
        NormalizeCase{"SignedBelowMinStays", R"({"s":"-9223372036854775809"})", R"({"s":"-9223372036854775809"})"},
        NormalizeCase{"SignedAboveMaxStays", R"({"s":"9223372036854775808"})", R"({"s":"9223372036854775808"})"},
        NormalizeCase{"NumberStays", R"({"u":12})", R"({"u":12})"},
        NormalizeCase{"RepeatedAndNested",
                      R"({"zz":"5","us":["1","x"],"n":{"big":"5","x":"6"},"r":[{"big":"6"}],"a":"9"})",
                      R"({"zz":"5","us":[1,"x"],"n":{"big":5,"x":"6"},"r":[{"big":6}],"a":"9"})"},
        NormalizeCase{"RepeatedNotAnArrayStays", R"({"us":"1","r":{"big":"2"}})", R"({"us":"1","r":{"big":"2"}})"}),
    [](const auto& info) { return info.param.name; });

TEST_F(ShapeFillTest, AMessageWithoutLayoutWaitsForTheOverlay) {
  const Json input = Json::object();
  EXPECT_EQ(json_dump(json_shape_fill(live_, input, kNoLayout, 24)), "{}");
  publish(true);
  // The same call now finds a layout, so the earlier lack of one must not be remembered between
  // calls.
  EXPECT_EQ(json_dump(json_shape_fill(live_, input, kNoLayout, 24)), R"({"unlocks":0})");
}

TEST(ShapeFillCompiled, ADecodedMatchFillsOnceAndForAll) {
  // With nothing published, only the compiled tables can supply the layout.
  const reader::ReflectionOverlay compiled_only;
  reader::CMsgMatchMetaDataContents contents;
  auto& info = contents.match_info.emplace();
  info.match_id = 900;
  info.duration_s = 1800;
  info.players.emplace_back().account_id = 77;
  // Going through the encoded bytes yields JSON with just the fields that were set, which is the
  // input filling has to cope with.
  const Json decoded =
      reader::proto_bytes_to_json(compiled_only, reader::match_metadata_encode_contents(contents),
                                  "CMsgMatchMetaDataContents", 24);
  ASSERT_TRUE(decoded.contains("match_info"));

  const Json once = json_shape_fill(compiled_only, decoded, "CMsgMatchMetaDataContents", 24);
  EXPECT_EQ(once["match_info"]["low_pri_pool"], false);
  EXPECT_EQ(once["match_info"]["team_score"], Json::array());
  EXPECT_EQ(once["match_info"]["players"][0]["account_id"], 77);
  EXPECT_TRUE(once["match_info"]["players"][0].contains("hero_id"));
  EXPECT_FALSE(once["match_info"].contains("damage_matrix"));  // a single message is never invented
  // Filling a filled value must change nothing, so it can be repeated without harm.
  EXPECT_EQ(json_dump(json_shape_fill(compiled_only, once, "CMsgMatchMetaDataContents", 24)), json_dump(once));

  const Json normalized = json_int64_text_normalize(compiled_only, once, "CMsgMatchMetaDataContents");
  // The dump has no quotation marks, so the 64-bit match id is a number at this point and not
  // text.
  EXPECT_EQ(json_dump(normalized["match_info"]["match_id"]), "900");
}

}  // namespace
}  // namespace qm::matches::testing
