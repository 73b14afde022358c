/*
 * Checks UTF-8 repair, validation and cutting to a number of characters against fixed byte
 * strings. A string counts as valid exactly when repair leaves it unchanged, so each row of the
 * table tests both. Cutting counts a broken byte as one character.
 */
#include "util/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace qm {
namespace {

TEST(Utf8Lossy, ReplacesEachBrokenSequence) {
  // Some literals are split before b because the hex escape would otherwise take it as another
  // digit.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xFF", "\xEF\xBF\xBD"},
      {"\xE2\x82", "\xEF\xBF\xBD"},           // truncated sequence: one replacement
      {"\xE2\x82x", "\xEF\xBF\xBDx"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong: each byte
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF0\x9F\x98", "\xEF\xBF\xBD"},       // a four-byte start cut short
      {"a\xF0\x9F" "b\x80", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(utf8_lossy(in), out);
    EXPECT_EQ(utf8_valid(in), in == out);
  }
}

TEST(Utf8, ValidityPastTheAsciiFastPath) {
  // The first byte past ASCII sits at offset 20, 16 and 7, after plain runs of different lengths.
  EXPECT_TRUE(utf8_valid(std::string(20, 'a') + "\xC3\xA9" + std::string(9, 'b')));
  EXPECT_FALSE(utf8_valid(std::string(16, 'a') + "\xC3"));
  EXPECT_FALSE(utf8_valid(std::string(7, 'a') + "\xFF" + std::string(8, 'a')));
  EXPECT_TRUE(utf8_valid(""));
}

TEST(Utf8Prefix, CountsCharactersAndBadBytesAlike) {
  EXPECT_EQ(utf8_prefix("h\xC3\xA9llo", 2), "h\xC3\xA9");
  EXPECT_EQ(utf8_prefix("\xFF\xFEx", 2), "\xFF\xFE");
  EXPECT_EQ(utf8_prefix("ab", 5), "ab");
  EXPECT_EQ(utf8_prefix("ab", 0), "");
}

}  // namespace
}  // namespace qm
