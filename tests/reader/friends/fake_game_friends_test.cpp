// The friends scan over the fake game: records of every kind, some in
// read-only memory, found by a full sweep, remembered as anchors, and cut
// short by a capture that arrives while the scan reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "fake_game/friend_records.h"
#include "reader/fake_game_suite.h"
#include "reader/friends/friends_scan.h"
#include "reader/memory_scans/anchor_store.h"
#include "reader/memory_scans/scan_gate.h"

namespace qm::reader {
namespace {

using fake_game::FriendRecordValues;
using Kind = FriendsScanOutcome::Kind;

constexpr std::uint32_t kLocalAccount = 123'456'789;
// The three regions lie in ascending order, 0x10000000 apart. The test of a capture arriving
// mid-sweep depends on the list region being read before the other two.
constexpr std::uint64_t kListRegion = 0x5'8000'0000;
constexpr std::uint64_t kReadOnlyRegion = 0x5'9000'0000;
constexpr std::uint64_t kLaterRegion = 0x5'A000'0000;

struct FriendsScene {
  std::uint64_t first_record = 0;
};

// Records of the list region, 64 bytes apart; `misaligned` puts one 4 bytes off.
struct ListWriter {
  fake_game::Layout& layout;
  // `next` is where the following record goes. An offset for misalignment moves only the record
  // being added, not the 64-byte steps.
  std::uint64_t next = kListRegion + 0x1000;
  void add(FriendRecordValues values, std::uint64_t misaligned = 0) {
    fake_game::friend_record_place(layout, values, next + misaligned);
    next += 64;
  }
};

// Builds the records that the scan must list, then those that it must refuse, and last two friends
// outside the list region.
fake_game::Layout build_friends_scene(FriendsScene& scene) {
  fake_game::Layout layout;
  layout.add_region({"friends.list", kListRegion, 1u << 20, fake_game::kProtRW});
  layout.add_region({"friends.ro", kReadOnlyRegion, 64u << 10, fake_game::kProtRead});
  layout.add_region({"friends.later", kLaterRegion, 64u << 10, fake_game::kProtRW});
  auto text = [&](std::string_view t) { return layout.add_cstr(t); };
  constexpr std::uint32_t t0 = 1'700'000'500;

  ListWriter list{layout};
  // Has to be taken before the first add, which moves `next` on.
  scene.first_record = list.next;
  list.add({.account_id = 100'000'001, .name = text("Alice"), .presence = text("Deadlock: Haze (12 min)"), .status_time = t0});
  list.add({.account_id = 100'000'002, .name = text("Bob"), .presence = text("In a lobby"), .status_time = t0});
  list.add({.account_id = 100'000'003, .name = text("Carol"), .presence = 0, .status_time = t0});
  // One account twice: the later time wins although it comes first.
  list.add({.account_id = 100'000'004, .name = text("Dave"), .presence = text("Main Menu"), .status_time = 1'700'000'200});
  // Lies after Dave's other record but is 100 seconds older. A scan that let the last record win
  // would report "Busy" instead of "Main Menu".
  list.add({.account_id = 100'000'004, .name = text("Dave"), .presence = text("Busy"), .status_time = 1'700'000'100});
  // The local player's own record is well formed and is left out only because of its account id.
  list.add({.account_id = kLocalAccount, .name = text("Me"), .presence = text("Online"), .status_time = t0});
  list.add({.account_id = 100'000'006, .name = text("Eve"), .presence = text("Offline"), .status_time = t0});
  list.add({.account_id = 100'000'007, .name = text("Zo\u00eb \u540d"), .presence = text("Spectating a match"), .status_time = t0});

  // Each fails one check; otherwise they would be listed.
  const std::uint64_t name = text("Mallory");
  const std::uint64_t presence = text("Online");
  // A record that is valid until one member is changed. The account id carries the number of the
  // case, so a record wrongly listed as 100'000'113 points at bad(13), the presence that is too
  // short.
  auto bad = [&](std::uint32_t n) { return FriendRecordValues{.account_id = 100'000'100 + n, .name = name, .presence = presence, .status_time = t0}; };
  FriendRecordValues v = bad(1); v.account_id = 999'999; list.add(v);
  // One second before 1'700'000'000, while Dave's times shortly after that are accepted.
  v = bad(2); v.status_time = 1'699'999'999; list.add(v);
  v = bad(3); v.at48 = 1; list.add(v);
  v = bad(4); v.at8 = 17; list.add(v);
  v = bad(5); v.at12 = 17; list.add(v);
  v = bad(6); v.at24 = 17; list.add(v);
  v = bad(7); v.at28 = 1; list.add(v);
  v = bad(8); v.name = 0x8000; list.add(v);
  v = bad(9); v.presence = 0x8000; list.add(v);
  // The next cases spoil the text and not the record: a name of one character, one of 65, one with
  // a control character, and a presence of three characters.
  v = bad(10); v.name = text("X"); list.add(v);
  v = bad(11); v.name = text(std::string(65, 'm')); list.add(v);
  v = bad(12); v.name = text("Bad\x01Name"); list.add(v);
  v = bad(13); v.presence = text("ABC"); list.add(v);
  v = bad(14); v.name = layout.place("heap.gap"); list.add(v);
  // All its values are valid; only the address, 4 bytes off, keeps it from being listed.
  v = bad(15); list.add(v, 4);

  // A friend in read-only memory, its texts there too.
  const std::uint64_t ro_name = kReadOnlyRegion + 0x100;
  const std::uint64_t ro_presence = kReadOnlyRegion + 0x140;
  // The length is given so that the view takes in the terminating zero: five letters and the zero
  // make 6. Without it the view would end before the zero.
  layout.put_text(ro_name, std::string_view("Frank\0", 6));
  layout.put_text(ro_presence, std::string_view("Hideout\0", 8));
  // Well clear of the two texts, which lie at 0x100 and 0x140 in the same region.
  fake_game::friend_record_place(layout, {.account_id = 100'000'008, .name = ro_name, .presence = ro_presence, .status_time = t0},
                                 kReadOnlyRegion + 0x1000);
  // Grace's record is the only one in this region, so her absence from a result shows that the
  // region was not read.
  fake_game::friend_record_place(
      layout, {.account_id = 100'000'009, .name = text("Grace"), .presence = text("Finding Match"), .status_time = t0},
      kLaterRegion + 0x2000);
  return layout;
}

// The game is shared by the suite, but the anchors belong to the fixture object, so each test
// starts with nothing remembered. The scan is given the process id and does not use `memory_`.
class FakeGameFriends : public FakeGameSuite<FriendsScene, build_friends_scene> {
 protected:
  std::uint32_t pid() const { return static_cast<std::uint32_t>(game_->pid()); }
  FriendsScanOutcome scan(bool full_sweep, const FriendsChunkHook& hook = {}) {
    return friends_status_scan(anchors_, pid(), kLocalAccount, full_sweep, hook);
  }

  ScanAnchors anchors_;
};

// Sorted, so that the order of the entries does not matter. Duplicates are kept: an account listed
// twice makes the comparison fail.
std::vector<std::uint32_t> accounts(const FriendsScanOutcome& outcome) {
  std::vector<std::uint32_t> ids;
  for (const FriendScanEntry& e : outcome.entries) ids.push_back(e.account_id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The pointer is into the outcome's entries and is valid only as long as these are.
const FriendScanEntry* find(const FriendsScanOutcome& outcome, std::uint32_t account) {
  for (const FriendScanEntry& e : outcome.entries)
    if (e.account_id == account) return &e;
  return nullptr;
}

// A metadata capture that starts waiting for the gate when `arrive` says so
// and takes the gate once the scan has left it.
class ArrivingCapture {
 public:
  // The hook captures `this`, so the capture has to outlive the scan that is given the hook.
  FriendsChunkHook hook(std::function<bool(std::uint64_t)> arrive) {
    return [this, arrive = std::move(arrive)](std::uint64_t address, std::size_t) {
      // A joinable thread means that the capture has already arrived, so it starts once at most,
      // even if `arrive` says yes for each chunk.
      if (waiter_.joinable() || !arrive(address)) return;
      // Needs a thread of its own, because entering waits for the scan that is running this hook.
      // The hook then spins until the capture counts as pending, so the scan cannot read on before
      // there is something to notice. The permit is a temporary and is given back at the end of
      // the statement.
      waiter_ = std::thread([this] { got_gate_ = scan_gate().enter_priority().has_value(); });
      while (scan_gate_pending() == 0) std::this_thread::yield();
    };
  }
  // Waits until the capture has had the gate (and left it).
  bool finish() {
    // Joining first makes the result final, and a std::thread destroyed while still joinable would
    // end the process. If no capture was started the answer is false.
    if (waiter_.joinable()) waiter_.join();
    return got_gate_;
  }

 private:
  std::thread waiter_;
  std::atomic<bool> got_gate_{false};
};

TEST_F(FakeGameFriends, NoAccountOrAPendingCaptureIsBusyAtOnce) {
  // Account 0 means that the local player is not known. The scan must then neither keep the gate
  // nor store anchors, as the next two checks show.
  EXPECT_EQ(friends_status_scan(anchors_, pid(), 0, true).kind, Kind::Busy);
  EXPECT_FALSE(scan_gate_holder());
  EXPECT_TRUE(anchors_.get(kFriendsAnchorKind).empty());

  auto capture = scan_gate().enter_priority();
  ASSERT_TRUE(capture) << capture.error();
  // The capture holds the gate here, on the same thread, so a scan that waited for it would never
  // return.
  EXPECT_EQ(scan(true).kind, Kind::Busy);
  capture->release();
  // The gate outlives the test, so a count left above 0 would make the later scans Busy.
  EXPECT_EQ(scan_gate_pending(), 0);
}

TEST_F(FakeGameFriends, AFullSweepListsEachFriendOnceWithTheirPresence) {
  const FriendsScanOutcome found = scan(true);
  ASSERT_EQ(found.kind, Kind::Found);
  // Six accounts from the list region and one from each of the others. Dave appears once, and
  // neither the local account nor the spoiled records appear.
  EXPECT_EQ(accounts(found), (std::vector<std::uint32_t>{100'000'001, 100'000'002, 100'000'003, 100'000'004,
                                                         100'000'006, 100'000'007, 100'000'008, 100'000'009}));
  struct Want {
    std::uint32_t account;
    const char* name;
    const char* raw;
    const char* kind;
    std::optional<std::string> hero;
    std::optional<std::uint32_t> minutes;
    std::uint32_t time;
    bool active;
  };
  // Only the text "Deadlock: Haze (12 min)" gives a hero and minutes. A null presence, as Carol
  // has, is an empty status of kind "other". Both entries of that kind, hers and Eve's, are not
  // active.
  const Want wants[] = {
      {100'000'001, "Alice", "Deadlock: Haze (12 min)", "in_game", "Haze", 12, 1'700'000'500, true},
      {100'000'002, "Bob", "In a lobby", "in_party", std::nullopt, std::nullopt, 1'700'000'500, true},
      {100'000'003, "Carol", "", "other", std::nullopt, std::nullopt, 1'700'000'500, false},
      {100'000'004, "Dave", "Main Menu", "in_menus", std::nullopt, std::nullopt, 1'700'000'200, true},
      {100'000'006, "Eve", "Offline", "other", std::nullopt, std::nullopt, 1'700'000'500, false},
      {100'000'007, "Zo\u00eb \u540d", "Spectating a match", "spectating", std::nullopt, std::nullopt, 1'700'000'500, true},
      {100'000'008, "Frank", "Hideout", "in_hideout", std::nullopt, std::nullopt, 1'700'000'500, true},
      {100'000'009, "Grace", "Finding Match", "finding_match", std::nullopt, std::nullopt, 1'700'000'500, true},
  };
  for (const Want& w : wants) {
    const FriendScanEntry* e = find(found, w.account);
    ASSERT_NE(e, nullptr) << w.account;
    // The 64-bit id is the account id added to the base of individual accounts: 100'000'001 gives
    // 76561198060265729, kept as decimal text.
    EXPECT_EQ(e->steam_id, std::to_string(76561197960265728ull + w.account));
    EXPECT_EQ(e->persona_name, w.name);
    EXPECT_EQ(e->raw_status, w.raw);
    EXPECT_EQ(e->kind, w.kind);
    EXPECT_EQ(e->hero_name, w.hero);
    EXPECT_EQ(e->minutes, w.minutes);
    EXPECT_EQ(e->status_time, w.time);
    EXPECT_EQ(e->active, w.active);
  }
}

TEST_F(FakeGameFriends, TheSweepsWindowsServeTheNextScanAndAStaleOneMisses) {
  // A miss is distinct from an empty find: it tells the caller that a full sweep is needed.
  EXPECT_EQ(scan(false).kind, Kind::AnchorMiss);  // nothing remembered yet
  ASSERT_EQ(scan(true).kind, Kind::Found);
  const std::vector<ScanRegion> windows = anchors_.get(kFriendsAnchorKind);
  auto holds = [&](std::uint64_t address) {
    return std::any_of(windows.begin(), windows.end(), [&](const ScanRegion& w) { return w.contains(address); });
  };
  EXPECT_TRUE(holds(scene_->first_record));
  EXPECT_TRUE(holds(kReadOnlyRegion + 0x1000));
  EXPECT_TRUE(holds(kLaterRegion + 0x2000));
  // At most 2 MiB + 64 KiB, or 2'162'688 bytes, so a remembered window stays a small part of
  // memory to read again.
  for (const ScanRegion& w : windows) EXPECT_LE(w.size, (2u << 20) + (64u << 10));

  // Without a sweep, only the windows are read: one of them alone gives
  // only the friend it holds.
  EXPECT_EQ(accounts(scan(false)).size(), 8u);
  anchors_.put(kFriendsAnchorKind, {{kReadOnlyRegion, 64u << 10}});
  // The other seven friends are still in memory; they are absent because their windows are no
  // longer remembered.
  EXPECT_EQ(accounts(scan(false)), std::vector<std::uint32_t>{100'000'008});

  // The list has moved away from where it was remembered.
  anchors_.put(kFriendsAnchorKind, {{layout_->place("heap.rw"), 256u << 10}});
  // The window can be read but holds no friend, which counts as a miss and not as an empty list.
  EXPECT_EQ(scan(false).kind, Kind::AnchorMiss);
  EXPECT_EQ(scan(true).kind, Kind::Found);
  // The memory has not changed, so the new sweep must find the same windows and replace the stale
  // one with them.
  EXPECT_EQ(anchors_.get(kFriendsAnchorKind), windows);
}

// The outcome depends on whether a friend was accepted before the scan gives way: none means Busy,
// some means Found with a partial list.
TEST_F(FakeGameFriends, ACaptureArrivingMidSweepKeepsWhatWasAcceptedOrIsBusy) {
  {
    ArrivingCapture capture;
    // Arrives at the first chunk, before a friend has been accepted.
    const FriendsScanOutcome outcome = scan(true, capture.hook([](std::uint64_t) { return true; }));
    EXPECT_EQ(outcome.kind, Kind::Busy);
    EXPECT_TRUE(outcome.entries.empty());
    EXPECT_TRUE(capture.finish());
  }
  {
    ArrivingCapture capture;
    // Arrives with the chunk that starts the list region. Its six friends are kept, while
    // 100'000'008 and 100'000'009 in the later regions are never reached.
    const FriendsScanOutcome outcome = scan(true, capture.hook([](std::uint64_t address) { return address == kListRegion; }));
    ASSERT_EQ(outcome.kind, Kind::Found);
    EXPECT_EQ(accounts(outcome), (std::vector<std::uint32_t>{100'000'001, 100'000'002, 100'000'003, 100'000'004,
                                                             100'000'006, 100'000'007}));
    EXPECT_TRUE(capture.finish());
  }
  // Both captures and both scans have let go of the gate, so the next test finds it free.
  EXPECT_EQ(scan_gate_pending(), 0);
  EXPECT_FALSE(scan_gate_holder());
}

}  // namespace
}  // namespace qm::reader
