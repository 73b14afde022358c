#pragma once
// The friends worker's steps over a scripted scan and a manual clock: each
// message is handled on the test's thread, as the worker would take it.
#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <tuple>
#include <vector>

#include "fixtures/log_capture.h"
#include "friends/worker.h"
#include "friends_entries.h"
#include "support/event_recorder.h"
#include "support/test_host.h"

namespace qm::friends::test {

inline constexpr std::uint32_t kPid = 4242;
inline constexpr std::uint32_t kAccount = 123'456;

struct ScanCall {
  std::uint32_t pid;
  std::uint32_t account_id;
  bool full_sweep;
  bool operator==(const ScanCall&) const = default;
  friend void PrintTo(const ScanCall& c, std::ostream* out) {
    *out << "scan(" << c.pid << ", " << c.account_id << (c.full_sweep ? ", full)" : ", anchors)");
  }
};

// Answers with the results queued, in order; a scan nobody expected fails
// the test.
class ScriptedScan {
 public:
  void then(FriendsScanResult::Kind kind, std::vector<FriendEntry> friends = {}) {
    results_.push_back({kind, std::move(friends)});
  }
  FriendsScan function() {
    return [this](std::uint32_t pid, std::uint32_t account_id, bool full_sweep) {
      calls_.push_back({pid, account_id, full_sweep});
      if (results_.empty()) {
        ADD_FAILURE() << "a scan nobody expected";
        return FriendsScanResult{};
      }
      FriendsScanResult next = std::move(results_.front());
      results_.pop_front();
      return next;
    };
  }
  // The calls since the last look.
  std::vector<ScanCall> take_calls() { return std::exchange(calls_, {}); }
  bool drained() const { return results_.empty(); }

 private:
  std::deque<FriendsScanResult> results_;
  std::vector<ScanCall> calls_;
};

class FriendsWorkerTest : public ::testing::Test {
 protected:
  using Kind = FriendsScanResult::Kind;

  FriendsWorkerTest() {
    state.scan = scan.function();
    state.clock = &clock;
    state.publish = [this](const FriendsSnapshot& next) { friends_emit(shell::EventSender(app, kFriendsEvent), next); };
  }
  void TearDown() override { EXPECT_TRUE(scan.drained()) << "a scripted result was never asked for"; }

  void send(const FriendsCommand& command) { friends_handle(shared, state, command); }
  void target() { send(GameTarget{kPid, kAccount, 0}); }
  void open() { send(SetActive{true}); }
  void advance(std::chrono::milliseconds by) { clock.advance(by); }

  // The events since the last look.
  std::vector<Json> take_events() {
    auto all = events.payloads();
    std::vector<Json> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_events_), all.end());
    seen_events_ = all.size();
    return fresh;
  }
  // The list of the one event since the last look, by account id.
  std::vector<std::uint32_t> one_event_accounts(std::uint64_t seq, bool parked = false) {
    auto fresh = take_events();
    EXPECT_EQ(fresh.size(), 1u);
    if (fresh.size() != 1) return {};
    EXPECT_EQ(fresh[0]["seq"], seq);
    EXPECT_EQ(fresh[0]["parked"], parked);
    std::vector<std::uint32_t> out;
    for (const Json& f : fresh[0]["friends"]) out.push_back(f["account_id"].get<std::uint32_t>());
    return out;
  }
  std::size_t logged(std::string_view part) const { return logs.matching(log::Level::Info, part).size(); }

  testing::LogCapture logs;
  shell::AppHandle app = qm::test::test_app_handle();
  qm::test::EventRecorder events{app, {"friends"}};
  ManualClock clock;
  FriendsSharedSnapshot shared;
  ScriptedScan scan;
  FriendsWorkerState state;

 private:
  std::size_t seen_events_ = 0;
};

}  // namespace qm::friends::test
