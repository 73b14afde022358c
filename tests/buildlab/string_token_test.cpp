// The build lab's string token: the program's token hash over the name with
// only A to Z lower-cased, checked against a reference written out here.
#include "buildlab/catalog/string_token.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace qm::buildlab {
namespace {

// MurmurHash2, 32-bit, as first published, with the game's seeding.
std::uint32_t reference_murmur2(const std::string& key) {
  const std::uint32_t m = 0x5bd1e995;
  const int r = 24;
  std::size_t len = key.size();
  std::uint32_t h = 0x31415926u ^ static_cast<std::uint32_t>(len);
  const auto* data = reinterpret_cast<const unsigned char*>(key.data());
  while (len >= 4) {
    std::uint32_t k = data[0] | (data[1] << 8) | (data[2] << 16) | (std::uint32_t{data[3]} << 24);
    k *= m;
    k ^= k >> r;
    k *= m;
    h *= m;
    h ^= k;
    data += 4;
    len -= 4;
  }
  switch (len) {
    case 3:
      h ^= data[2] << 16;
      [[fallthrough]];
    case 2:
      h ^= data[1] << 8;
      [[fallthrough]];
    case 1:
      h ^= data[0];
      h *= m;
  }
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}

std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  return text;
}

TEST(StringToken, LowerCasesOnlyAsciiLettersBeforeHashing) {
  EXPECT_EQ(string_token(""), 0xb5d89f2fu);
  EXPECT_EQ(string_token("ABC"), string_token("abc"));
  EXPECT_EQ(string_token("Upgrade_Critshot"), reference_murmur2("upgrade_critshot"));
  EXPECT_EQ(string_token("\xC3"), reference_murmur2("\xC3"));
  EXPECT_EQ(string_token("\xC3\x89T\xC3\xA9"), reference_murmur2("\xC3\x89t\xC3\xA9"));
  EXPECT_NE(string_token("\xC3\x89"), string_token("\xC3\xA9"));  // no Unicode case folding
  EXPECT_NE(string_token("@[`{"), string_token("`{@["));          // the bytes around A-Z stay
}

TEST(StringToken, RandomNamesMatchTheReference) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> length(0, 40), byte(1, 255);
  for (int i = 0; i < 2000; ++i) {
    std::string name(static_cast<std::size_t>(length(rng)), '\0');
    for (char& c : name) c = static_cast<char>(byte(rng));
    ASSERT_EQ(string_token(name), reference_murmur2(ascii_lower(name))) << i;
  }
}

}  // namespace
}  // namespace qm::buildlab
