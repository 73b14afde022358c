/*
 * Tests two ways of bounding JSON nesting. json_parse_depth_limited drops the parts that are too
 * deep, sets too_deep and keeps the rest readable, while json_parse_untrusted refuses the whole
 * text. json_depth_exceeds measures values already built, and the first test also uses it to check
 * what the bounded parse leaves.
 */
#include <gtest/gtest.h>

#include <string>

#include "util/json_depth.h"

namespace qm {
namespace {

// The innermost array is empty: a depth of 2 gives "[[]]".
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonDepth, ParsesUpToTheLimitAndLeavesDeeperPartsOut) {
  struct Case {
    std::size_t depth;
    bool too_deep;
  };
  // With the object around them, 512 arrays make 513 levels and just fit, while 513 make 514 and
  // are cut. The largest depths would strain a parser that recursed once per level.
  for (Case c : {Case{1, false}, Case{512, false}, Case{513, true}, Case{60'000, true}, Case{1'000'000, true}}) {
    // The deep part sits beside members a caller still wants to read.
    std::string text = R"({"cmd":"x","args":)" + nested_arrays(c.depth) + R"(,"t":"token"})";
    auto parsed = json_parse_depth_limited(text, 513);  // the object around counts
    ASSERT_TRUE(parsed.value) << c.depth << ": " << parsed.value.error();
    EXPECT_EQ(parsed.too_deep, c.too_deep) << c.depth;
    EXPECT_EQ(json_string(*parsed.value, "cmd"), "x");
    EXPECT_EQ(json_string(*parsed.value, "t"), "token");
    // Whatever was cut, the value returned stays within the limit.
    EXPECT_EQ(json_depth_exceeds(*parsed.value, 513), false) << c.depth;
  }
}

// Without anything too deep the result is the plain parse, key order,
// repeated keys and every kind of value included; a container too deep
// leaves its place in the array empty of it.
TEST(JsonDepth, TheBoundedReadIsThePlainParse) {
  // Builds a wide but shallow document, so the bounded parse has many values to carry over while
  // nothing reaches the limit.
  std::string text = R"({"z":1,"segments":[)";
  for (int i = 0; i < 3000; ++i) text += (i ? "," : "") + std::string(R"({"start":)") + std::to_string(i) + R"(,"end":2.5})";
  text += R"(],"a":{"x":1,"x":[true,false,null]},"s":"\u00e9\n","u":18446744073709551615,"f":-1.5e300,"e":[],"o":{}})";
  auto bounded = json_parse_depth_limited(text);
  ASSERT_TRUE(bounded.value) << bounded.value.error();
  EXPECT_FALSE(bounded.too_deep);
  EXPECT_EQ(bounded.value->dump(), Json::parse(text).dump());

  // The outer array is level 1 and [[2],4] level 2, so [2] at level 3 is dropped without a null in
  // its place, leaving [4].
  auto cut = json_parse_depth_limited("[1,[[2],4],3]", 2);
  ASSERT_TRUE(cut.value);
  EXPECT_TRUE(cut.too_deep);
  EXPECT_EQ(cut.value->dump(), "[1,[4],3]");
}

TEST(JsonDepth, SyntaxErrorsAndScalarsAndMeasuring) {
  EXPECT_FALSE(json_parse_depth_limited("{not json").value);
  // Removing the first bracket leaves one closing bracket too many. The text must still fail, even
  // though most of its nesting lies beyond the limit.
  EXPECT_FALSE(json_parse_depth_limited(nested_arrays(60'000).substr(1)).value);
  // A scalar has no levels, so it passes even a limit of 0; an empty container already counts as
  // one.
  auto scalar = json_parse_depth_limited("7", 0);
  ASSERT_TRUE(scalar.value);
  EXPECT_EQ(*scalar.value, 7);
  EXPECT_FALSE(scalar.too_deep);

  Json deep = Json::array();
  for (int i = 0; i < 600; ++i) deep = Json::array({std::move(deep)});  // 601 deep
  EXPECT_TRUE(json_depth_exceeds(deep, 600));
  EXPECT_FALSE(json_depth_exceeds(deep, 601));
  EXPECT_FALSE(json_depth_exceeds(Json(1), 0));
  EXPECT_TRUE(json_depth_exceeds(Json::object(), 0));
  Json inner = Json::object();
  inner["b"] = 3;
  Json outer = Json::object();
  outer["a"] = Json::array({1, 2, inner});  // object, array, object
  EXPECT_FALSE(json_depth_exceeds(outer, 3));
  // Replacing the 3 under "b" with an array adds a fourth level, one past the limit.
  outer["a"][2]["b"] = Json::array({4});
  EXPECT_TRUE(json_depth_exceeds(outer, 3));
  EXPECT_EQ(json_too_deep_text(), "nested deeper than 512 levels");
}

TEST(JsonDepth, TextFromOutsideDeeperThanTheLimitIsRefusedWhole) {
  // 511 arrays inside the object make exactly 512 levels, the deepest text accepted; the loop
  // below starts one level deeper.
  auto at_limit = json_parse_untrusted(R"({"type":"ERROR","message":)" + nested_arrays(511) + "}");
  ASSERT_TRUE(at_limit) << at_limit.error();
  EXPECT_EQ(json_string(*at_limit, "type"), "ERROR");
  for (std::size_t depth : {512u, 100'000u}) {
    auto deep = json_parse_untrusted(R"({"type":"ERROR","message":)" + nested_arrays(depth) + "}");
    ASSERT_FALSE(deep) << depth;
    EXPECT_EQ(deep.error(), "nested deeper than 512 levels");
  }
  // Broken syntax reports a parse error, so callers can tell it from the depth refusal.
  auto broken = json_parse_untrusted("{\"a\":");
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().find("parse error"), std::string::npos) << broken.error();
}

}  // namespace
}  // namespace qm
