/*
 * Runs the friends worker: a loop takes one message, changes the state, and may scan, merge and
 * publish before it takes the next. Timed and manual scans meet in scan_and_apply, where
 * friends_scan_outcome settles whether the result counts and whether the search parks, ahead of
 * the merge. The state has no lock because only the worker's thread uses it; other threads see the
 * shared snapshot. Scans and resets both compare content before they publish, so an unchanged
 * document sends no event.
 */
#include "friends/worker.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "diag/log.h"

namespace qm::friends {
namespace {

constexpr std::string_view kTarget = QM_TARGET("friends");

// Serves only the open count in the log; online, away and unknown kinds are left out.
bool kind_is_open(std::string_view kind) {
  return kind == "in_game" || kind == "in_party" || kind == "in_menus" || kind == "spectating" ||
         kind == "in_hideout" || kind == "finding_match";
}

// Both stored copies change before the event goes out, so whoever reads the status on receiving
// the event gets this document or a later one.
void publish(FriendsSharedSnapshot& snapshot, FriendsWorkerState& state, FriendsSnapshot next) {
  state.snapshot = next;
  snapshot.replace(next);
  if (state.publish) state.publish(next);
}

void scan_and_apply(FriendsSharedSnapshot& snapshot, FriendsWorkerState& state,
                    const GameTarget& target, bool full_sweep, bool manual) {
  FriendsScanResult result = state.scan(target.pid, target.account_id, full_sweep);
  const bool not_found = result.kind == FriendsScanResult::Kind::NotFound;
  // Must run before the parked test below: the failure that parks the search is the one that lets
  // an empty list be published.
  auto list = friends_scan_outcome(state, std::move(result), manual);
  if (!list) return;
  // Skipped and NoSweep results return above, so they do not start a new waiting interval.
  state.last_scan = state.clock->mono();
  // A friends list not found yet is no empty list: until one is found or the
  // search gives up (parked), the panel goes on saying it is looking.
  if (not_found && !state.parked && state.merged.empty()) {
    log::debug(kTarget, "friends: no friends list found yet; nothing to publish before the search parks");
    return;
  }
  friends_apply_scan(snapshot, state, target.account_id, friends_merge_list(state.merged, *list));
}

void refresh(FriendsSharedSnapshot& snapshot, FriendsWorkerState& state) {
  // Cleared even without a target, so the first tick after one arrives need not wait out the
  // interval.
  state.last_scan.reset();
  if (!state.target) {
    log::info(kTarget, "friends: refresh requested but no game target yet");
    return;
  }
  // A manual scan passes over the parking, the interval and the full sweep pause, but a single
  // NotFound from it parks the search.
  scan_and_apply(snapshot, state, *state.target, true, true);
}

}  // namespace

void friends_worker(FriendsWork work, Receiver<FriendsCommand> commands,
                    std::shared_ptr<FriendsSharedSnapshot> snapshot, FriendsScan scan, const Clock& clock) {
  FriendsWorkerState state;
  // The worker outlives every game: each scan takes the memory of the game
  // attached to when it runs.
  if (!scan) scan = friends_scan_now(work.scans_now);
  state.scan = std::move(scan);
  // Only the address is kept, so the clock must outlive this loop.
  state.clock = &clock;
  state.publish = [event = std::move(work.friends_event)](const FriendsSnapshot& next) { friends_emit(event, next); };
  while (auto command = commands.recv()) friends_handle(*snapshot, state, *command);
}

void friends_handle(FriendsSharedSnapshot& snapshot, FriendsWorkerState& state,
                    const FriendsCommand& command) {
  std::visit(
      [&](const auto& message) {
        using Message = std::decay_t<decltype(message)>;
        if constexpr (std::is_same_v<Message, GameTarget>) {
          // Stored even while the panel is closed, so that opening it can scan at once.
          state.target = message;
          if (state.active) friends_tick(snapshot, state, message.pid, message.account_id);
        } else if constexpr (std::is_same_v<Message, SetActive>) {
          state.active = message.active;
          // Closing empties the list but keeps parked and failed_sweeps, so reopening does not
          // restart a parked search.
          if (!message.active) return friends_emit_state(snapshot, state);
          state.last_scan.reset();
          if (state.target) friends_tick(snapshot, state, state.target->pid, state.target->account_id);
        } else if constexpr (std::is_same_v<Message, Refresh>) {
          refresh(snapshot, state);
        } else if constexpr (std::is_same_v<Message, TargetLost>) {
          // friends_emit_state leaves these three fields alone; without clearing them here the
          // next game would inherit the old search's failures.
          state.parked = false;
          state.failed_sweeps = 0;
          state.full_sweep_due.reset();
          friends_emit_state(snapshot, state);
        }
      },
      command);
}

void friends_tick(FriendsSharedSnapshot& snapshot, FriendsWorkerState& state,
                  std::uint32_t pid, std::uint32_t account_id) {
  // The empty list goes out as attached and parked; repeats on later ticks stop at the content
  // check.
  if (state.parked) return friends_apply_scan(snapshot, state, account_id, {});
  const MonoTime now = state.clock->mono();
  // The difference is cut to whole seconds: 19.9 counts as 19 and waits, 20.0 scans.
  if (state.last_scan &&
      std::chrono::duration_cast<std::chrono::seconds>(now - *state.last_scan) < kFriendsScanInterval)
    return;
  const bool full_sweep = !state.full_sweep_due || now >= *state.full_sweep_due;
  scan_and_apply(snapshot, state, GameTarget{pid, account_id, 0}, full_sweep, false);
}

std::optional<std::vector<FriendEntry>> friends_scan_outcome(FriendsWorkerState& state, FriendsScanResult result,
                                                             bool manual) {
  using Kind = FriendsScanResult::Kind;
  switch (result.kind) {
    case Kind::NoSweep:
    case Kind::Skipped:
      return std::nullopt;
    case Kind::Found:
      if (state.parked) log::info(kTarget, "friends: un-parked (manual scan found the friends list)");
      state.parked = false;
      state.failed_sweeps = 0;
      state.full_sweep_due.reset();
      return std::move(result.friends);
    case Kind::NotFound: {
      ++state.failed_sweeps;
      const bool first_look = state.merged.empty();
      // With nothing merged, failures 1 to 3 each allow another sweep 20 seconds on and the 4th
      // parks; with friends held, the 1st sets a 60 second pause and the 2nd parks. Either way
      // that is about a minute after the first failure.
      const std::uint32_t to_park = first_look ? kFailedFirstLookSweepsToPark : kFailedSweepsToPark;
      if (manual || state.failed_sweeps >= to_park) {
        if (!state.parked)
          log::info(kTarget,
                    "friends: parked — no cached friends list found after {} full sweep(s); the panel Refresh "
                    "re-scans once, next game attach resets",
                    state.failed_sweeps);
        state.parked = true;
      } else {
        // With friends held and a failure at second 100, timed scans from 120 on run without a
        // full sweep until 160.
        state.full_sweep_due = state.clock->mono() + (first_look ? kFriendsScanInterval : kFullSweepPause);
      }
      // An empty list, unlike nullopt, goes through the merge: each held friend takes one miss
      // instead of vanishing at once.
      return std::vector<FriendEntry>{};
    }
  }
  return std::nullopt;
}

void friends_apply_scan(FriendsSharedSnapshot& snapshot, FriendsWorkerState& state,
                        std::uint32_t account_id, std::vector<FriendEntry> friends) {
  FriendsSnapshot candidate{
      .v = 1, .seq = 0, .attached = true, .local_account_id = account_id, .party = {},
      .friends = std::move(friends), .parked = state.parked};
  if (friends_snapshot_same_content(candidate, state.snapshot)) return;

  const auto& list = candidate.friends;
  const auto playing = std::count_if(list.begin(), list.end(), [](const FriendEntry& e) { return e.kind == "in_game"; });
  const auto open = std::count_if(list.begin(), list.end(), [](const FriendEntry& e) { return kind_is_open(e.kind); });
  log::info(kTarget, "friends update: acct={} party={} friends={} playing={} open={} parked={}", account_id,
            candidate.party.size(), list.size(), playing, open, candidate.parked);

  // Numbered only after the content check, so a scan that changes nothing uses up no number.
  candidate.seq = ++state.seq_counter;
  publish(snapshot, state, std::move(candidate));
}

void friends_emit_state(FriendsSharedSnapshot& snapshot, FriendsWorkerState& state) {
  // Cleared even when nothing is published below; with the merged list empty, the next failed
  // sweep counts as a first look.
  state.last_scan.reset();
  state.merged.clear();
  FriendsSnapshot empty;
  if (friends_snapshot_same_content(empty, state.snapshot)) return;
  // The empty document carries seq 0 and leaves the counter alone, so numbers may run 7, 0, 8.
  publish(snapshot, state, std::move(empty));
}

void friends_emit(const shell::EventSender<FriendsSnapshot>& friends_event, const FriendsSnapshot& snapshot) {
  friends_event(friends_snapshot_shown(snapshot));
}

}  // namespace qm::friends
