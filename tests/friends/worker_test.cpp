#include "worker_fixture.h"

namespace qm::friends::test {
namespace {

using namespace std::chrono_literals;
using Accounts = std::vector<std::uint32_t>;

const ScanCall kFull{kPid, kAccount, true};
const ScanCall kAnchorsOnly{kPid, kAccount, false};

TEST_F(FriendsWorkerTest, ARefreshBeforeAnyTargetOnlySaysSo) {
  send(Refresh{});
  send(Refresh{});
  EXPECT_EQ(logged("friends: refresh requested but no game target yet"), 2u);
  EXPECT_TRUE(take_events().empty());
  EXPECT_TRUE(scan.take_calls().empty());
  EXPECT_EQ(shared.get(), FriendsSnapshot{});
}

TEST_F(FriendsWorkerTest, ACountedScanHoldsTheNextOneForTwentySeconds) {
  target();  // the panel is closed: stored, not scanned
  EXPECT_TRUE(scan.take_calls().empty());
  scan.then(Kind::Found, {friend_entry(1, "online")});
  open();  // a stored target scans at once
  EXPECT_EQ(scan.take_calls(), std::vector<ScanCall>{kFull});
  EXPECT_EQ(one_event_accounts(1), Accounts{1});
  EXPECT_EQ(shared.get().friends.size(), 1u);

  advance(5s);
  target();
  advance(14'999ms);
  target();
  EXPECT_TRUE(scan.take_calls().empty());
  advance(1ms);
  scan.then(Kind::Found, {friend_entry(1, "online")});
  target();
  EXPECT_EQ(scan.take_calls(), std::vector<ScanCall>{kFull});
  EXPECT_TRUE(take_events().empty());  // the same content publishes nothing
  EXPECT_EQ(shared.get().seq, 1u);

  // Opening the panel again restarts the wait from zero.
  advance(5s);
  scan.then(Kind::Found, {friend_entry(1, "online"), friend_entry(2, "away", "Away")});
  open();
  EXPECT_EQ(scan.take_calls(), std::vector<ScanCall>{kFull});
  EXPECT_EQ(one_event_accounts(2), (Accounts{1, 2}));
}

TEST_F(FriendsWorkerTest, ScansThatDoNotCountLeaveTheWaitAsItWas) {
  open();
  EXPECT_TRUE(scan.take_calls().empty());  // no target yet
  scan.then(Kind::Found, {friend_entry(1, "online")});
  target();
  take_events();
  scan.take_calls();
  advance(20s);
  scan.then(Kind::Skipped);
  scan.then(Kind::NoSweep);
  scan.then(Kind::Found, {friend_entry(1, "online")});
  target();
  target();
  target();
  EXPECT_EQ(scan.take_calls(), (std::vector<ScanCall>{kFull, kFull, kFull}));
  target();  // the third counted
  EXPECT_TRUE(scan.take_calls().empty());
  EXPECT_TRUE(take_events().empty());
}

TEST_F(FriendsWorkerTest, ARefreshWhileThePanelIsClosedStillScansAndPublishes) {
  target();
  scan.then(Kind::Found, {friend_entry(3, "in_party", "In a lobby")});
  send(Refresh{});
  EXPECT_EQ(scan.take_calls(), std::vector<ScanCall>{kFull});
  EXPECT_EQ(one_event_accounts(1), Accounts{3});
  EXPECT_EQ(shared.get().local_account_id, kAccount);
}

TEST_F(FriendsWorkerTest, TwoFailedAutomaticSweepsParkWithTheAgedListThenAnEmptyOne) {
  open();
  scan.then(Kind::Found, {friend_entry(1, "online"), friend_entry(2, "online")});
  target();
  EXPECT_EQ(one_event_accounts(1), (Accounts{1, 2}));
  scan.take_calls();

  // The first failure ages the list and pauses full sweeps for a minute.
  advance(20s);
  scan.then(Kind::NotFound);
  target();
  EXPECT_EQ(scan.take_calls(), std::vector<ScanCall>{kFull});
  EXPECT_TRUE(take_events().empty());  // the same two friends, one miss each
  EXPECT_EQ(state.merged.at(1).misses, 1u);
  EXPECT_FALSE(state.parked);

  advance(20s);
  scan.then(Kind::NoSweep);
  scan.then(Kind::NoSweep);
  target();
  advance(39'999ms);
  target();
  EXPECT_EQ(scan.take_calls(), (std::vector<ScanCall>{kAnchorsOnly, kAnchorsOnly}));

  // A minute after the failure the sweep is allowed again, and fails again.
  advance(1ms);
  scan.then(Kind::NotFound);
  target();
  EXPECT_EQ(scan.take_calls(), std::vector<ScanCall>{kFull});
  EXPECT_EQ(logged("friends: parked — no cached friends list found after 2 full sweep(s); the panel Refresh "
                   "re-scans once, next game attach resets"),
            1u);
  EXPECT_EQ(one_event_accounts(2, true), (Accounts{1, 2}));

  // Parked: targets scan nothing and publish the empty parked list once.
  advance(60s);
  target();
  EXPECT_EQ(one_event_accounts(3, true), Accounts{});
  target();
  send(SetActive{false});
  open();  // reopening while parked does not scan either
  EXPECT_TRUE(scan.take_calls().empty());
  auto fresh = take_events();
  ASSERT_EQ(fresh.size(), 2u);
  EXPECT_EQ(fresh[0]["v"], 0);  // closing: the empty snapshot
  EXPECT_EQ(fresh[1]["seq"], 4);
  EXPECT_EQ(fresh[1]["parked"], true);
  EXPECT_EQ(logged("friends: parked"), 1u);
}

// A list that was never found is not published as an empty one ("no
// friends in the game"): nothing is said until the search parks.
TEST_F(FriendsWorkerTest, AListNeverFoundIsNotPublishedAsEmptyUntilTheSearchParks) {
  open();
  scan.then(Kind::NotFound);
  target();
  EXPECT_EQ(scan.take_calls(), std::vector<ScanCall>{kFull});
  EXPECT_TRUE(take_events().empty());
  EXPECT_EQ(shared.get(), FriendsSnapshot{});

  // Every counted scan sweeps in full meanwhile: the fourth miss parks.
  for (int miss = 2; miss <= 4; ++miss) {
    advance(20s);
    scan.then(Kind::NotFound);
    target();
    EXPECT_EQ(scan.take_calls(), std::vector<ScanCall>{kFull}) << miss;
    if (miss < 4) {
      EXPECT_TRUE(take_events().empty()) << miss;
    }
  }
  EXPECT_EQ(logged("friends: parked — no cached friends list found after 4 full sweep(s)"), 1u);
  EXPECT_EQ(one_event_accounts(1, true), Accounts{});
}

// The game lays its list a little after its menus show: a first look that
// missed it sweeps again at the next counted scan, not a minute later.
TEST_F(FriendsWorkerTest, AListLaidAfterTheFirstLookShowsAtTheNextCountedScan) {
  open();
  scan.then(Kind::NotFound);
  target();
  EXPECT_EQ(scan.take_calls(), std::vector<ScanCall>{kFull});
  advance(19'999ms);
  target();
  EXPECT_TRUE(scan.take_calls().empty());
  advance(1ms);
  scan.then(Kind::Found, {friend_entry(5, "in_game", "Deadlock: Ranked")});
  target();
  EXPECT_EQ(scan.take_calls(), std::vector<ScanCall>{kFull});
  EXPECT_EQ(one_event_accounts(1), Accounts{5});
}

TEST_F(FriendsWorkerTest, AFailedManualScanParksAtOnceAndAFoundOneUnparks) {
  target();
  scan.then(Kind::NotFound);
  send(Refresh{});
  EXPECT_EQ(logged("friends: parked — no cached friends list found after 1 full sweep(s)"), 1u);
  EXPECT_TRUE(state.parked);
  EXPECT_EQ(one_event_accounts(1, true), Accounts{});

  scan.then(Kind::NotFound);
  send(Refresh{});
  EXPECT_EQ(logged("friends: parked"), 1u);  // nothing more while parked
  EXPECT_EQ(state.failed_sweeps, 2u);
  EXPECT_TRUE(take_events().empty());

  scan.then(Kind::Found, {friend_entry(5, "in_hideout", "Hideout")});
  send(Refresh{});
  EXPECT_EQ(scan.take_calls(), (std::vector<ScanCall>{kFull, kFull, kFull}));
  EXPECT_EQ(logged("friends: un-parked (manual scan found the friends list)"), 1u);
  EXPECT_EQ(one_event_accounts(2, false), Accounts{5});
  EXPECT_EQ(state.failed_sweeps, 0u);
}

TEST_F(FriendsWorkerTest, TargetLostClearsParkingAndTheNextTargetMaySweep) {
  open();
  scan.then(Kind::Found, {friend_entry(1, "online")});
  target();
  scan.then(Kind::NotFound);
  send(Refresh{});
  ASSERT_TRUE(state.parked);
  EXPECT_EQ(take_events().size(), 2u);

  send(TargetLost{});
  auto fresh = take_events();
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(fresh[0], Json::parse(record::interface_text(FriendsSnapshot{})));
  EXPECT_FALSE(state.parked);
  EXPECT_EQ(state.failed_sweeps, 0u);
  EXPECT_TRUE(state.merged.empty());

  // The list is forgotten, the wait too: the next target sweeps at once.
  scan.then(Kind::Found, {friend_entry(2, "online")});
  target();
  EXPECT_EQ(scan.take_calls(), (std::vector<ScanCall>{kFull, kFull, kFull}));
  EXPECT_EQ(one_event_accounts(3), Accounts{2});
  send(TargetLost{});
  send(TargetLost{});  // already empty: nothing more
  EXPECT_EQ(take_events().size(), 1u);
}

TEST_F(FriendsWorkerTest, SequenceGoesOnOverResetsAndClosingPublishesTheEmptySnapshot) {
  open();
  scan.then(Kind::Found, {friend_entry(1, "online")});
  target();
  EXPECT_EQ(one_event_accounts(1), Accounts{1});
  scan.take_calls();

  send(SetActive{false});
  auto closed = take_events();
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0], Json::parse(record::interface_text(FriendsSnapshot{})));
  EXPECT_EQ(shared.get(), FriendsSnapshot{});
  target();  // closed: stored only
  EXPECT_TRUE(scan.take_calls().empty());

  scan.then(Kind::Found, {friend_entry(1, "online")});
  open();
  EXPECT_EQ(scan.take_calls(), std::vector<ScanCall>{kFull});
  auto reopened = take_events();
  ASSERT_EQ(reopened.size(), 1u);
  EXPECT_EQ(reopened[0]["v"], 1);
  EXPECT_EQ(reopened[0]["seq"], 2);
  EXPECT_EQ(reopened[0]["attached"], true);
  EXPECT_EQ(shared.get().seq, 2u);
}

}  // namespace
}  // namespace qm::friends::test
