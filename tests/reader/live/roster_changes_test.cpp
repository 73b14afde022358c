// Player order and change detection between two rosters.
#include <gtest/gtest.h>

#include <limits>

#include "reader/attachment_stand_in.h"
#include "reader/live/roster_changes.h"

namespace qm::reader {
namespace {

// Only team, slot and name are set. Everything else keeps its default, so two players made here
// differ only in what the test passes.
LivePlayer at(std::int32_t team, std::int32_t slot, std::string name) {
  LivePlayer p;
  p.team = team;
  p.slot = slot;
  p.name = std::move(name);
  return p;
}

TEST(RosterPlayersSort, ByTeamThenSlotKeepingReadOrder) {
  // Two pairs tie on purpose: "a" and "d" are both team 3, slot 1, and "b" and "e" are both team
  // 2, slot 5. Slot -1 must sort as a signed number, ahead of 5.
  std::vector<LivePlayer> players = {at(3, 1, "a"), at(2, 5, "b"), at(2, -1, "c"), at(3, 1, "d"), at(2, 5, "e")};
  roster_players_sort(players);
  std::string order;
  for (const auto& p : players) order += p.name;
  // Team 2 comes first as c (-1), b, e, then team 3 as a, d. Within a tie the read order stays, so
  // an unstable sort could break this.
  EXPECT_EQ(order, "cbead");
}

TEST(RosterSnapshotChanged, IgnoresVersionSequenceAndWalkers) {
  ReaderCore reader;
  qm::test::attachment_stand_in(reader);  // the kept copy is the attachment's
  LiveSnapshot snapshot;
  snapshot.attached = true;
  snapshot.players = {at(2, 0, "a")};
  snapshot.walkers = {{2, 1, 5000, 5000}};
  EXPECT_TRUE(roster_snapshot_changed(reader, snapshot)) << "nothing kept yet";
  // The call above kept a copy of this snapshot, so the same one no longer counts as a change.
  EXPECT_FALSE(roster_snapshot_changed(reader, snapshot));

  LiveSnapshot quiet = snapshot;
  quiet.v = 2;
  quiet.seq = 99;
  quiet.walkers[0].health = 10;
  EXPECT_FALSE(roster_snapshot_changed(reader, quiet));

  struct Case {
    const char* what;
    void (*change)(LiveSnapshot&);
  } cases[] = {
      {"note", [](LiveSnapshot& s) { s.note = "x"; }},
      {"clock", [](LiveSnapshot& s) { s.match_state.clock = 1.0f; }},
      {"brawl", [](LiveSnapshot& s) { s.match_state.brawl_score = BrawlScore{}; }},
      {"player text", [](LiveSnapshot& s) { s.players[0].name = "b"; }},
      {"player position", [](LiveSnapshot& s) { s.players[0].pos[2] = 1; }},
      {"modifier field", [](LiveSnapshot& s) {
         s.players[0].modifiers.push_back({});
         s.players[0].modifiers.edit()[0].fields.push_back({"m_x", "int32", 3});
       }},
  };
  for (const auto& c : cases) {
    // Starting from quiet each time leaves exactly one difference for the case to show.
    LiveSnapshot changed = quiet;
    c.change(changed);
    EXPECT_TRUE(roster_snapshot_changed(reader, changed)) << c.what;
    // Going back must count as a change too, which proves that the changed snapshot replaced the
    // kept one. It also restores quiet as the base for the next case.
    EXPECT_TRUE(roster_snapshot_changed(reader, quiet)) << c.what << " back";
  }
}

TEST(RosterSnapshotChanged, ANaNPowerChangesEveryTime) {
  ReaderCore reader;
  qm::test::attachment_stand_in(reader);
  LiveSnapshot snapshot;
  snapshot.players = {at(2, 0, "a")};
  // NaN is unequal even to itself, so a snapshot holding one differs from its own kept copy.
  snapshot.players[0].weapon_power = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(roster_snapshot_changed(reader, snapshot));
  EXPECT_TRUE(roster_snapshot_changed(reader, snapshot));
}

}  // namespace
}  // namespace qm::reader
