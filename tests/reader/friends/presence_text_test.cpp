/*
 * Checks how presence strings and display names are recognised, classified and cleaned, and how
 * two sightings of one friend are reduced to one entry. The text tests are tables of input and
 * expected answer, run one by one with the input printed on failure. The merge test builds its
 * entries with a shared helper and tells by the surviving name which of them won.
 */
#include <gtest/gtest.h>

#include "reader/friends/friend_records.h"
#include "reader/friends/presence_text.h"

namespace qm::reader {
namespace {

// Some phrases match by their beginning, as in "Party of three", while a word such as "away" has
// to be the whole text, so "away for now" is refused.
TEST(PresenceText, RecognisesModePrefixesAsWrittenAndStatusWordsInAnyCase) {
  const std::pair<const char*, bool> cases[] = {
      {"Deadlock: Haze (12 min)", true},
      {"Street Brawl:", true},
      {"Placement Match: Vindicta", true},
      {"deadlock: Haze", false},  // prefixes match as written
      {"In a Party", true},
      {"in a lobby with friends", true},
      {"Party of three", true},
      {"The HIDEOUT", true},
      {"Spectating a match", true},
      {"Looking for a group", true},
      {"Testing Haze in Sandbox Mode", true},
      {"TESTING IN SANDBOX MODE", true},
      {"Testing in Sandbox", false},
      {"AWAY", true},
      {"Snooze", true},
      {"Main Menu", true},
      {"Offline", true},
      {"Not Friends", true},
      {"Sent Invite", true},
      {"Finding Match", true},
      {"ABC", false},
      {"away for now", false},
  };
  for (const auto& [text, known] : cases) {
    const auto got = presence_text_recognized(std::string(text));
    EXPECT_EQ(got.has_value(), known) << text;
    if (got) {
      // The text comes back as it was given, with its case unchanged.
      EXPECT_EQ(*got, text);
    }
  }
  EXPECT_FALSE(presence_text_recognized(std::nullopt));
}

TEST(PresenceText, ClassifiesKindHeroAndMinutes) {
  struct Case {
    const char* text;
    PresenceStatus want;
  };
  // The hero ends at the first "(" and the minutes are read after the last one, with no closing
  // bracket needed: "Haze (x) (7 min" gives Haze and 7. A number that is too large loses only the
  // minutes, not the hero. "Offline" is a recognised text, yet its kind is "other", the same as
  // for empty text.
  const Case cases[] = {
      {"Deadlock: Haze (12 minutes)", {"in_game", "Haze", 12}},
      {"Ranked: Lady Geist", {"in_game", "Lady Geist", std::nullopt}},
      {"Bots:", {"in_game", std::nullopt, std::nullopt}},
      {"  Lobby:  Seven ( 3 )  ", {"in_game", "Seven", std::nullopt}},  // digits must open the part
      {"Deadlock: Haze (x) (7 min", {"in_game", "Haze", 7}},           // the last "(" gives the minutes
      {"Deadlock: Haze (99999999999 min)", {"in_game", "Haze", std::nullopt}},
      {"Testing Abrams in Sandbox Mode", {"in_game", "Abrams", std::nullopt}},
      {"Busy", {"away", std::nullopt, std::nullopt}},
      {"AWAY", {"away", std::nullopt, std::nullopt}},
      {"Main Menu", {"in_menus", std::nullopt, std::nullopt}},
      {"In a lobby with friends", {"in_party", std::nullopt, std::nullopt}},
      {"Party of three", {"in_party", std::nullopt, std::nullopt}},
      {"In the Hideout", {"in_hideout", std::nullopt, std::nullopt}},
      {"Online", {"online", std::nullopt, std::nullopt}},
      {"Spectating", {"spectating", std::nullopt, std::nullopt}},
      {"Finding Match", {"finding_match", std::nullopt, std::nullopt}},
      {"Offline", {"other", std::nullopt, std::nullopt}},
      {"", {"other", std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(presence_status_parse(c.text), c.want) << c.text;
  EXPECT_TRUE(presence_kind_active("finding_match"));
  EXPECT_FALSE(presence_kind_active("away"));
  EXPECT_FALSE(presence_kind_active("other"));
}

TEST(PresenceText, CleaningKeepsShortPrintableNamesOnly) {
  const std::string max(64, 'a');
  // Lengths 2 and 64 pass, 1 and 65 do not. A NUL ends the name, and the explicit length 8 is
  // needed to get it into the string at all. A control character or a byte that is not UTF-8
  // refuses the whole name instead of being removed. Trimming also covers the ideographic space
  // U+3000.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"X", std::nullopt},
      {"Xy", "Xy"},
      {"  Bob \t", "Bob"},
      {std::string("Bob\0junk", 8), "Bob"},
      {max, max},
      {max + "a", std::nullopt},
      {"Bad\x01Name", std::nullopt},
      {"Bad\x7FName", std::nullopt},
      {"Bad\u0085Name", std::nullopt},  // a C1 control
      {"Zo\u00eb \u540d\u524d", "Zo\u00eb \u540d\u524d"},
      {"Bob \U0001F642", std::nullopt},  // neither ASCII nor a letter or digit
      {"Bob\xff", std::nullopt},
      {"\u3000Bob\u3000", "Bob"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(display_text_clean(text), want) << text;
  EXPECT_EQ(presence_text_clean(" Main Menu "), "Main Menu");
}

// Gives every entry the same account id, so that two of them compete for one place in the map.
FriendScanEntry entry(std::uint32_t time, bool active, std::string name) {
  FriendScanEntry e;
  e.account_id = 100'000'001;
  e.status_time = time;
  e.active = active;
  e.persona_name = std::move(name);
  return e;
}

TEST(FriendMerge, LaterTimeThenActivityThenTheNewerRecord) {
  struct Case {
    FriendScanEntry stored, incoming;
    const char* winner;
  };
  // The rows go down the tie-breakers: the later time wins even when inactive, at equal times the
  // active entry wins, and with both equal the incoming one does.
  const Case cases[] = {
      {entry(1'700'000'200, false, "stored"), entry(1'700'000'100, true, "incoming"), "stored"},
      {entry(1'700'000'100, true, "stored"), entry(1'700'000'200, false, "incoming"), "incoming"},
      {entry(1'700'000'100, true, "stored"), entry(1'700'000'100, false, "incoming"), "stored"},
      {entry(1'700'000'100, false, "stored"), entry(1'700'000'100, true, "incoming"), "incoming"},
      {entry(1'700'000'100, true, "stored"), entry(1'700'000'100, true, "incoming"), "incoming"},
      {entry(1'700'000'100, false, "stored"), entry(1'700'000'100, false, "incoming"), "incoming"},
  };
  for (const Case& c : cases) {
    FriendEntryMap map;
    EXPECT_FALSE(friend_entry_insert(map, c.stored));
    friend_entry_merge(map, c.incoming);
    // Must stop the test on failure, as begin() of an empty map may not be dereferenced.
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->second.persona_name, c.winner);
  }
  FriendEntryMap map;
  friend_entry_insert(map, entry(1, false, "first"));
  // A second insert for the account returns the entry that stood there before; the first insert
  // above returned nothing.
  EXPECT_EQ(friend_entry_insert(map, entry(2, false, "second"))->persona_name, "first");
}

}  // namespace
}  // namespace qm::reader
