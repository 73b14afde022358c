/*
 * Pins json_equal: member order is ignored, array order counts, and an integer never equals a
 * float, so 1 differs from 1.0.
 */
#include <gtest/gtest.h>

#include "util/json_equal.h"

namespace qm {
namespace {

TEST(JsonEqual, ComparesMembersByKeyAndNumbersByKind) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {R"({"a":1,"b":[1,2]})", R"({"b":[1,2],"a":1})", true},
      {R"({"a":{"x":1,"y":2}})", R"({"a":{"y":2,"x":1}})", true},
      {R"({"a":1})", R"({"a":1,"b":null})", false},
      {R"({"a":1,"b":2})", R"({"a":1,"c":2})", false},
      {"[1,2]", "[2,1]", false},
      {"1", "1.0", false},
      {"1.5", "1.5", true},
      {"-3", "-3", true},
      {"null", "false", false},
      {R"("1")", "1", false},
      {"[]", "{}", false},
  };
  // Each pair is compared both ways round, since an extra member on one side, as in the "b":null
  // row, must be noticed from either.
  for (const auto& c : cases) {
    EXPECT_EQ(json_equal(Json::parse(c.a), Json::parse(c.b)), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(json_equal(Json::parse(c.b), Json::parse(c.a)), c.equal) << c.b << " vs " << c.a;
  }
}

TEST(JsonEqual, SignedAndUnsignedStorageOfOneIntegerAreEqual) {
  EXPECT_TRUE(json_equal(Json(std::int64_t{5}), Json(std::uint64_t{5})));
  // Both values have the same 64 bits, so a comparison that merely cast one to the other's type
  // would call them equal.
  EXPECT_FALSE(json_equal(Json(std::int64_t{-1}), Json(std::uint64_t{18446744073709551615ULL})));
  EXPECT_TRUE(json_equal(Json{{"n", std::int64_t{7}}}, Json::parse(R"({"n":7})")));
}

}  // namespace
}  // namespace qm
