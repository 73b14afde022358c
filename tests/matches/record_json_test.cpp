/*
 * Checks the helpers that read and change match records held as JSON. One turns a value into a
 * signed 64-bit id, one reads a field as text, and one writes a field only if its value differs.
 * None of them throws on a wrong type: the readers answer nullopt and the writer false.
 */
#include "matches/record_json.h"

#include <gtest/gtest.h>

#include <limits>

namespace qm::matches {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Numbers and texts differ at the edges. A number is truncated toward zero and clamped to the
// range, so 3.9 gives 3 and 1e300 gives kMax, but a text one past the maximum gives nothing. White
// space around a text is trimmed, Unicode spaces included; inside it is an error.
TEST(RecordJsonTest, IntegerIdReadsIntegersFloatsAndDecimalTexts) {
  struct Case {
    const char* json;
    std::optional<std::int64_t> expected;
  };
  const Case cases[] = {
      {"42", 42},
      {"-7", -7},
      {"18446744073709551615", kMax},
      {"3.9", 3},
      {"-2.5", -2},
      {"1e300", kMax},
      {"-1e300", kMin},
      {R"(" 42 ")", 42},
      {"\"\\u00a042\\u3000\\n\"", 42},
      {R"("+7")", 7},
      {R"("-3")", -3},
      {R"("-9223372036854775808")", kMin},
      {R"("9223372036854775807")", kMax},
      {R"("9223372036854775808")", std::nullopt},
      {R"("")", std::nullopt},
      {R"("+")", std::nullopt},
      {R"("-")", std::nullopt},
      {R"("4x")", std::nullopt},
      {R"("+-4")", std::nullopt},
      {R"("4 2")", std::nullopt},
      {R"("0x10")", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
      {"[1]", std::nullopt},
      {R"({"a":1})", std::nullopt},
  };
  for (const Case& c : cases) {
    const Json value = Json::parse(c.json);
    EXPECT_EQ(json_integer_id(&value), c.expected) << c.json;
  }
  // A null pointer stands for an absent field and reads like a JSON null.
  EXPECT_EQ(json_integer_id(nullptr), std::nullopt);
  // JSON text cannot express these two, so they are built directly. Infinity gives no id, although
  // a huge finite number is clamped.
  const Json nan = std::numeric_limits<double>::quiet_NaN();
  const Json inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(json_integer_id(&nan), std::nullopt);
  EXPECT_EQ(json_integer_id(&inf), std::nullopt);
}

TEST(RecordJsonTest, FieldAsStringReadsNumbersAsTheirTextAndTextsUnchanged) {
  const Json record = Json::parse(R"({"n":42,"big":18446744073709551615,"f":1.5,"s":" x ","b":true,"z":null})");
  EXPECT_EQ(json_field_as_string(record, "n"), "42");
  EXPECT_EQ(json_field_as_string(record, "big"), "18446744073709551615");
  EXPECT_EQ(json_field_as_string(record, "f"), "1.5");
  EXPECT_EQ(json_field_as_string(record, "s"), " x ");
  EXPECT_EQ(json_field_as_string(record, "b"), std::nullopt);
  EXPECT_EQ(json_field_as_string(record, "z"), std::nullopt);
  EXPECT_EQ(json_field_as_string(record, "missing"), std::nullopt);
  // A record that is not an object has no fields, even if an element equals the key.
  EXPECT_EQ(json_field_as_string(Json::parse(R"(["n"])"), "n"), std::nullopt);
}

// The result tells a caller whether the record changed. Here 1 to 1.0 is a change, as is adding a
// missing key with null, while setting that null again is not.
TEST(RecordJsonTest, SetIfChangedComparesDeeplyAndKeepsTheKeyInPlace) {
  Json record = Json::parse(R"({"a":1,"b":{"x":[1,2]},"c":"t"})");
  EXPECT_FALSE(json_set_if_changed(record, "a", 1));
  EXPECT_FALSE(json_set_if_changed(record, "b", Json::parse(R"({"x":[1,2]})")));
  EXPECT_TRUE(json_set_if_changed(record, "a", 1.0));  // an integer is not a float
  EXPECT_TRUE(json_set_if_changed(record, "b", Json::parse(R"({"x":[1,3]})")));
  EXPECT_TRUE(json_set_if_changed(record, "d", nullptr));
  EXPECT_FALSE(json_set_if_changed(record, "d", nullptr));
  // Replaced keys stay where they were and the new one goes to the end, so the stored text changes
  // no more than it must.
  EXPECT_EQ(record.dump(), R"({"a":1.0,"b":{"x":[1,3]},"c":"t","d":null})");
  Json not_object = Json::array();
  EXPECT_FALSE(json_set_if_changed(not_object, "a", 1));
  EXPECT_EQ(not_object, Json::array());
}

}  // namespace
}  // namespace qm::matches
