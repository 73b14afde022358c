// The string-token map: the game's name hash, what an insert keeps, the
// built-in name list and the names a schema adds.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "reader/symbols/ability_name_list.h"
#include "reader/symbols/string_token.h"
#include "reader/schema/schema_index.h"

namespace qm::reader {
namespace {

// Cuts ABILITY_NAME_LIST at "\r\n" into views that point into the list itself. A list that ends
// with "\r\n" gives no empty last line, because the loop stops once nothing is left.
std::vector<std::string_view> list_lines() {
  std::vector<std::string_view> lines;
  std::string_view list = ABILITY_NAME_LIST;
  while (!list.empty()) {
    const std::size_t end = list.find("\r\n");
    lines.push_back(list.substr(0, end));
    // Without a separator the rest is the last line. Adding 2 to npos would wrap round to 1 and
    // drop a single byte instead of ending the loop.
    list.remove_prefix(end == std::string_view::npos ? list.size() : end + 2);
  }
  return lines;
}

TEST(StringToken, HashIsTheGamesMurmurHash2) {
  struct Case {
    std::string_view name;
    std::uint32_t token;
  } cases[] = {
      {"abc", 0xD6CF0D16},
      // Every tail length, and more than one block.
      {"", 0xB5D89F2F},
      {"a", 0x1ECF71E1},
      {"ab", 0xE7FF0C8A},
      {"abcd", 0xB42825EC},
      {"citadel_ability_dash", 0x8395E255},
  };
  // The names run from 0 to 4 bytes and then to 20, which is five whole four-byte blocks with no
  // tail.
  for (const Case& c : cases) EXPECT_EQ(string_token_hash(c.name), c.token) << c.name;
}

TEST(StringToken, InsertTrimsLowerCasesAndKeepsTheFirstNameOfAToken) {
  StringTokenMap map;
  // U+3000 and U+00A0 are trimmed like ASCII blanks. The last literal is split in two because
  // "\x80abc" would read a, b and c as more hex digits.
  for (std::string_view name : {"ABC", " abc ", "abc", "\xE3\x80\x80" "abc\t\xC2\xA0"})
    string_token_map_insert(map, name);
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(string_token_lookup(map, 0xD6CF0D16), "abc");

  // The length counts after trimming: " ab " is down to two letters and is skipped just as "ab"
  // is.
  for (std::string_view skipped : {"ab", "A", "", "   ", " \xE2\x80\x83 ", " ab "}) string_token_map_insert(map, skipped);
  EXPECT_EQ(map.size(), 1u);
  // Only ASCII letters are lowered; other bytes stay.
  string_token_map_insert(map, "\xC3\x89t\xC3\xA9");
  // Lowering the first letter would turn C3 89 into C3 A9; the stored name must still have C3 89.
  EXPECT_EQ(string_token_lookup(map, string_token_hash("\xC3\x89t\xC3\xA9")), "\xC3\x89t\xC3\xA9");
  EXPECT_EQ(string_token_lookup(map, 0x12345678), std::nullopt);

  // Two names of one token: the first keeps it.
  StringTokenMap taken{{string_token_hash("second_name"), "first_name"}};
  // The map starts with the token of "second_name" already under another name, which gives a clash
  // without needing two names that really hash alike.
  string_token_map_insert(taken, "second_name");
  EXPECT_EQ(string_token_lookup(taken, string_token_hash("second_name")), "first_name");
}

TEST(StringToken, TheBuiltInListIsTheGamesNameList) {
  EXPECT_EQ(ABILITY_NAME_LIST.size(), 19380u);
  EXPECT_TRUE(ABILITY_NAME_LIST.ends_with("yakuza_teleport_to_gangster\r\n"));
  const auto lines = list_lines();
  ASSERT_EQ(lines.size(), 787u);
  // As many of either byte as there are lines means that no name holds a stray "\r" or "\n".
  EXPECT_EQ(std::count(ABILITY_NAME_LIST.begin(), ABILITY_NAME_LIST.end(), '\n'), 787);
  EXPECT_EQ(std::count(ABILITY_NAME_LIST.begin(), ABILITY_NAME_LIST.end(), '\r'), 787);
  EXPECT_EQ(lines[0], "ability_afterburn");
  EXPECT_EQ(lines[1], "ability_astro_rifle");
  EXPECT_EQ(lines[2], "ability_astro_shotgun_toggle");
  EXPECT_EQ(lines.back(), "yakuza_teleport_to_gangster");
  EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
  // Comparing neighbours is enough to find a duplicate because the list is sorted.
  EXPECT_EQ(std::adjacent_find(lines.begin(), lines.end()), lines.end());
  auto prefixed = [&](std::string_view prefix) {
    return std::count_if(lines.begin(), lines.end(), [&](auto line) { return line.starts_with(prefix); });
  };
  // The five prefixes cover 730 of the 787 names; the other 57, such as the last line, start
  // differently.
  EXPECT_EQ(prefixed("upgrade_"), 251);
  EXPECT_EQ(prefixed("ability_"), 237);
  EXPECT_EQ(prefixed("citadel_"), 174);
  EXPECT_EQ(prefixed("hero_"), 61);
  EXPECT_EQ(prefixed("weapon_"), 7);
  for (std::string_view line : lines) {
    EXPECT_GE(line.size(), 9u) << line;
    EXPECT_LE(line.size(), 42u) << line;
  }
}

TEST(StringToken, TheMapHoldsTheListAndEveryClassWithItsShortForms) {
  const StringTokenMap list_only = string_token_map_build(schema_index_empty());
  EXPECT_EQ(list_only.size(), 787u);
  EXPECT_EQ(string_token_lookup(list_only, string_token_hash("hero_astro")), "hero_astro");

  SchemaIndex index = schema_index_empty();
  for (const char* name : {"C_CitadelTeam", "CCitadelPlayerController", "CCitadel_Ability_Dash", "C", "CX"})
    index.class_bindings.emplace(name, 0x10000);
  const StringTokenMap map = string_token_map_build(index);
  struct Case {
    const char* name;
    bool present;
  } cases[] = {
      {"c_citadelteam", true},
      {"citadelteam", true},
      {"ccitadelplayercontroller", true},
      {"citadelplayercontroller", true},
      {"ccitadel_ability_dash", true},
      {"citadel_ability_dash", true},  // also a list name; one entry
      {"cx", false},                   // too short, as is the empty variant of C
  };
  for (const Case& c : cases)
    EXPECT_EQ(string_token_lookup(map, string_token_hash(c.name)).has_value(), c.present) << c.name;
  // The classes add five names: two forms of C_CitadelTeam, two of CCitadelPlayerController, and
  // "ccitadel_ability_dash", whose short form the list already has. C and CX add nothing.
  EXPECT_EQ(map.size(), 787u + 5);
}

}  // namespace
}  // namespace qm::reader
