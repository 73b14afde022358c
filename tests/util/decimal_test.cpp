/*
 * Pins what parse_unsigned_decimal takes: digits with at most one leading plus, up to
 * 18446744073709551615. One more gives nullopt instead of wrapping round, as do empty text, a lone
 * sign, spaces and exponents.
 */
#include "util/decimal.h"

#include <gtest/gtest.h>

#include <optional>

namespace qm {
namespace {

TEST(UnsignedDecimal, OptionalPlusThenDigitsWithinSixtyFourBits) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> value;
  } cases[] = {
      {"0", 0},
      {"+42", 42},
      {"007", 7},
      {"18446744073709551615", 18446744073709551615ULL},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1e3", std::nullopt},
      {"++1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_unsigned_decimal(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace qm
