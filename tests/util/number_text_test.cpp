// The shortest number text: fixed layouts for both widths, and a round trip
// over random bit patterns.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "util/json.h"
#include "util/number_text.h"

namespace qm {
namespace {

// Marks where the layout changes for floats: 1e12 and 1e-6 are written out, 1e13 and 1e-7 take an
// exponent. Whole numbers keep ".0", and NaN and the infinities become null, since JSON has no
// text for them.
TEST(NumberText, Float32Table) {
  const std::pair<float, const char*> cases[] = {
      {1e12f, "1000000000000.0"},
      {1e13f, "1e13"},
      {1e-6f, "0.000001"},
      {1e-7f, "1e-7"},
      {1.5e-7f, "1.5e-7"},
      {3.0f, "3.0"},
      {0.1f, "0.1"},
      {16777216.0f, "16777216.0"},
      {FLT_MAX, "3.4028235e38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {-2.5f, "-2.5"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
      {std::numeric_limits<float>::infinity(), "null"},
      {-std::numeric_limits<float>::infinity(), "null"},
  };
  for (auto [value, text] : cases) EXPECT_EQ(float32_text(value), text) << text;
}

// Doubles switch at other points: 1e15 and 1e-5 are written out, 1e16 and 1e-6 are not. A float
// widened to double shows the digits of its double value, so 300.1f does not read 300.1.
TEST(NumberText, Float64Table) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {300.5, "300.5"},
      {static_cast<double>(300.1f), "300.1000061035156"},
      {5.200000000000001, "5.200000000000001"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.25e17, "1.25e17"},
      {1e-5, "0.00001"},
      {1e-6, "1e-6"},
      {-1.5e-300, "-1.5e-300"},
      {DBL_MAX, "1.7976931348623157e308"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (auto [value, text] : cases) EXPECT_EQ(float64_text(value), text) << text;
}

TEST(NumberText, AppendsToWhatIsThere) {
  std::string out = "[";
  append_float32(out, 0.5f);
  out += ',';
  append_float64(out, 2.0);
  EXPECT_EQ(out, "[0.5,2.0");
}

// Bits must be an unsigned integer as wide as Float, or the bit_cast does not compile.
template <typename Float, typename Bits>
void expect_round_trips(int count, std::uint64_t seed) {
  // A fixed seed repeats the same patterns on each run, so a failure can be reproduced.
  std::mt19937_64 random(seed);
  const int per_document = 2000;
  std::string document = "[";
  int in_document = 0;
  for (int i = 0; i < count; ++i) {
    // For a float the cast keeps the low 32 of the 64 random bits. Any pattern can come up,
    // including subnormals, NaN and infinities.
    Float value = std::bit_cast<Float>(static_cast<Bits>(random()));
    std::string text;
    if constexpr (sizeof(Float) == 4) text = float32_text(value);
    else text = float64_text(value);
    if (!std::isfinite(value)) {
      ASSERT_EQ(text, "null");
    } else {
      Float back{};
      auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), back);
      // Checking the end as well catches a text of which only a prefix is a number.
      ASSERT_TRUE(error == std::errc() && end == text.data() + text.size()) << text;
      // Comparing bits tells -0.0 from 0.0, which == would treat as equal.
      ASSERT_EQ(std::bit_cast<Bits>(back), std::bit_cast<Bits>(value)) << text;
    }
    if (in_document++ > 0) document += ',';
    document += text;
    // Closes the array at 2000 numbers or at the last value, so a shorter final batch is parsed
    // too.
    if (in_document == per_document || i + 1 == count) {
      document += ']';
      // The same texts must also be valid JSON, which from_chars alone does not prove; nulls count
      // as elements in the size check.
      auto parsed = json_parse(document);
      ASSERT_TRUE(parsed.has_value()) << parsed.error();
      ASSERT_EQ(parsed->size(), static_cast<std::size_t>(in_document));
      document = "[";
      in_document = 0;
    }
  }
}

TEST(NumberText, MillionFloat32PatternsReadBack) { expect_round_trips<float, std::uint32_t>(1'000'000, 42); }

TEST(NumberText, Float64PatternsReadBack) { expect_round_trips<double, std::uint64_t>(200'000, 7); }

}  // namespace
}  // namespace qm
