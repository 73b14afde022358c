/*
 * Checks the steps between a scan and the page, without threads or a game. `friends_merge_list`
 * folds each scan into a `MergedFriends` map that the caller keeps from call to call, and returns
 * the sorted list to show. One call stands for one scan, so the number and order of calls decide
 * when a friend is dropped. `friends_snapshot_same_content` compares two snapshots apart from
 * their counters, and `friends_snapshot_shown` prepares one for writing, with broken texts
 * repaired.
 */
#include <gtest/gtest.h>

#include "friends/merge.h"
#include "friends/snapshot.h"
#include "friends_entries.h"
#include "util/json.h"
#include "util/record_codec.h"

namespace qm::friends {
namespace {

using test::friend_entry;

// Keeps the order of the list, so one comparison covers both who is in it and how it is sorted.
std::vector<std::uint32_t> accounts(const std::vector<FriendEntry>& list) {
  std::vector<std::uint32_t> out;
  for (const FriendEntry& e : list) out.push_back(e.account_id);
  return out;
}

TEST(FriendsSnapshotTest, WritesSevenKeysInOrderWithNullsForAbsentHeroAndMinutes) {
  // A default snapshot still writes every key, with empty arrays for the lists.
  EXPECT_EQ(record::interface_text(friends_snapshot_shown(FriendsSnapshot{})),
            R"({"v":0,"seq":0,"attached":false,"local_account_id":0,"party":[],"friends":[],"parked":false})");

  FriendEntry playing = friend_entry(7, "in_game", "Deadlock: Haze (12 min)", "Alice");
  playing.hero_name = "Haze";
  playing.minutes = 12;
  FriendsSnapshot snapshot{.v = 1, .seq = 4, .attached = true, .local_account_id = 99, .party = {},
                           .friends = {playing, friend_entry(8, "away", "Away", "Bob")}, .parked = true};
  EXPECT_EQ(record::interface_text(friends_snapshot_shown(snapshot)),
            R"({"v":1,"seq":4,"attached":true,"local_account_id":99,"party":[],"friends":[)"
            R"({"account_id":7,"steam_id":"76561197960265735","persona_name":"Alice","kind":"in_game",)"
            R"j("hero_name":"Haze","minutes":12,"raw_status":"Deadlock: Haze (12 min)"},)j"
            R"({"account_id":8,"steam_id":"76561197960265736","persona_name":"Bob","kind":"away",)"
            R"("hero_name":null,"minutes":null,"raw_status":"Away"}],"parked":true})");
}

TEST(FriendsSnapshotTest, TextsFromGameMemoryReachTheInterfaceAsValidStrings) {
  // \xff can't occur in UTF-8 at all, and \xc3 starts a character that never ends.
  FriendEntry entry = friend_entry(7, "in_game", "Deadlock: \xff (3", "Al\xc3");
  entry.hero_name = "\xe2\x82";
  const FriendEntry shown = friend_entry_shown(entry);
  EXPECT_EQ(shown.persona_name, "Al\xef\xbf\xbd");
  EXPECT_EQ(shown.raw_status, "Deadlock: \xef\xbf\xbd (3");
  // Two bytes of a three-byte character become one replacement character, not two.
  EXPECT_EQ(shown.hero_name, "\xef\xbf\xbd");
  // The document writes and parses back as it is, with nothing thrown.
  const std::string text = record::interface_text(friends_snapshot_shown(FriendsSnapshot{.friends = {entry}}));
  EXPECT_TRUE(json_parse(text));
}

TEST(FriendsSnapshotTest, ContentIgnoresVersionAndSequenceOnly) {
  FriendsSnapshot a{.v = 1, .seq = 3, .attached = true, .local_account_id = 5, .party = {},
                    .friends = {friend_entry(1, "online")}, .parked = false};
  FriendsSnapshot b = a;
  b.v = 0;
  b.seq = 9;
  EXPECT_TRUE(friends_snapshot_same_content(a, b));
  // Each change is made to a fresh copy of `a`, so each line below tests one field alone.
  auto differs = [&](auto change) {
    FriendsSnapshot c = a;
    change(c);
    return !friends_snapshot_same_content(a, c);
  };
  EXPECT_TRUE(differs([](FriendsSnapshot& c) { c.attached = false; }));
  EXPECT_TRUE(differs([](FriendsSnapshot& c) { c.local_account_id = 6; }));
  EXPECT_TRUE(differs([](FriendsSnapshot& c) { c.parked = true; }));
  EXPECT_TRUE(differs([](FriendsSnapshot& c) { c.party = {"x"}; }));
  // Zero minutes is not the same as no minutes, and below an empty hero name is not the same as
  // none.
  EXPECT_TRUE(differs([](FriendsSnapshot& c) { c.friends[0].minutes = 0; }));
  EXPECT_TRUE(differs([](FriendsSnapshot& c) { c.friends[0].hero_name = ""; }));
  EXPECT_TRUE(differs([](FriendsSnapshot& c) { c.friends.push_back(friend_entry(2, "online")); }));
}

// Friend 2 is seen once and then missed. Misses 1 to 4 keep the held entry in the list; the fifth
// scan without them removes it.
TEST(FriendsMergeTest, AFriendMissingFromFourScansStaysAndTheFifthDropsThem) {
  MergedFriends merged;
  EXPECT_EQ(accounts(friends_merge_list(merged, {friend_entry(1, "online"), friend_entry(2, "online")})),
            (std::vector<std::uint32_t>{1, 2}));
  // White space only, ASCII or not, is no presence: the friend counts as absent.
  const std::vector<FriendEntry> without_two = {friend_entry(1, "online"), friend_entry(2, "online", " \t\u3000\u00a0")};
  for (int miss = 1; miss <= 4; ++miss) {
    EXPECT_EQ(accounts(friends_merge_list(merged, without_two)), (std::vector<std::uint32_t>{1, 2})) << miss;
    EXPECT_EQ(merged.at(2).misses, static_cast<std::uint32_t>(miss));
  }
  // This time friend 2 is missing from the scan altogether, which counts the same as a blank
  // presence.
  EXPECT_EQ(accounts(friends_merge_list(merged, {friend_entry(1, "online")})), std::vector<std::uint32_t>{1});

  // A live entry starts the count again.
  friends_merge_list(merged, {});
  // A scan that finds nobody is one miss for each friend held, not an empty list.
  EXPECT_EQ(merged.at(1).misses, 1u);
  friends_merge_list(merged, {friend_entry(1, "away", "Away")});
  // The entry is replaced as well as the count, so the new kind shows at once.
  EXPECT_EQ(merged.at(1).misses, 0u);
  EXPECT_EQ(merged.at(1).entry.kind, "away");
}

TEST(FriendsMergeTest, ABlankPresenceKeepsTheHeldEntryButFillsAnEmptyName) {
  MergedFriends merged;
  // Account 1 starts without a name and account 2 with one, to tell filling a gap from
  // overwriting.
  friends_merge_list(merged, {friend_entry(1, "in_menus", "Main Menu", ""), friend_entry(2, "online", "Online", "Bo")});
  const auto list = friends_merge_list(
      merged, {friend_entry(1, "other", "  ", "Alice"), friend_entry(2, "other", "", "Robert"), friend_entry(3, "other", " ", "New")});
  ASSERT_EQ(list.size(), 2u);  // a new account with no presence is not listed
  // "Alice" fills the empty name, but kind and status stay as held: the blank scan's "other" is
  // not taken over.
  EXPECT_EQ(list[0], friend_entry(1, "in_menus", "Main Menu", "Alice"));
  // "Robert" does not replace "Bo", because a blank entry may only fill what is missing.
  EXPECT_EQ(list[1], friend_entry(2, "online", "Online", "Bo"));
}

// The input is shuffled so that neither its order nor the account number alone gives the result.
TEST(FriendsMergeTest, SortsByKindRankThenAccountWithUnknownKindsAfterAway) {
  MergedFriends merged;
  const auto list = friends_merge_list(merged, {
                                                   friend_entry(50, "mystery"),
                                                   friend_entry(40, "away"),
                                                   friend_entry(3'000'000'000u, "in_game"),
                                                   friend_entry(10, "other"),
                                                   friend_entry(30, "online"),
                                                   friend_entry(20, "in_game"),
                                                   friend_entry(60, "in_menus"),
                                                   friend_entry(70, "in_hideout"),
                                                   friend_entry(80, "in_party"),
                                                   friend_entry(90, "finding_match"),
                                                   friend_entry(95, "spectating"),
                                                   friend_entry(96, "In_Game"),
                                               });
  // Both "in_game" entries lead, 20 before 3'000'000'000, which a signed 32-bit comparison would
  // turn round. After "away" (40) come 10, 50 and 96 by account: "other" and "mystery" share the
  // last rank, and so does "In_Game", because kinds are matched by exact case.
  EXPECT_EQ(accounts(list), (std::vector<std::uint32_t>{20, 3'000'000'000u, 95, 90, 80, 70, 60, 30, 40, 10, 50, 96}));
}

}  // namespace
}  // namespace qm::friends
