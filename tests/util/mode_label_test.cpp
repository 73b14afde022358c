#include <gtest/gtest.h>

#include "util/mode_label.h"

namespace qm {
namespace {

TEST(ModeLabel, OnlyBlankNoneAndInvalidAreRefused) {
  const std::pair<std::string_view, bool> cases[] = {
      {"", false},
      {"   ", false},
      {"\t\r\n", false},
      {" NONE ", false},
      {"Invalid", false},
      {"invalid ", false},
      {"\xC2\xA0none\xC2\xA0", false},          // no-break spaces
      {"\xE3\x80\x80None\xE2\x80\xAF", false},  // ideographic and narrow no-break space
      {"\xE2\x80\x83\xE2\x80\xA8", false},      // em space and line separator only
      {"Ranked", true},
      {" ranked ", true},
      {"none1", true},
      {"Invalidish", true},
      {"in valid", true},
      {"\xC2\xA1none", true},                   // ¡ is no white space
      {"\xE2\x80\x8Bnone", true},               // zero-width space is not White_Space
  };
  for (auto [label, valid] : cases) EXPECT_EQ(mode_label_is_valid(label), valid) << label;
}

}  // namespace
}  // namespace qm
