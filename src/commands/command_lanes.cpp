/*
 * Shares a pool's threads fairly among named lanes of tasks. A post files its task in a lane, and
 * a lane with work and room stands once in `order_`; each turn takes the front lane, runs its
 * oldest task and hands on to another turn while lanes are waiting. `lock_` guards the lanes, the
 * order and the turn count, and is released while a task runs.
 */
#include "commands/command_lanes.h"

#include <algorithm>

#include "util/thread.h"
#include "util/worker_pool.h"

namespace qm::commands {

// Both numbers are raised to at least 1: a quarter of 2 threads is 0, which would leave a lane
// unable to run. `threads_` must stay declared before `per_lane_`, whose limit reads it.
CommandLanes::CommandLanes(std::size_t threads, std::size_t per_lane, Post post)
    : threads_(std::max<std::size_t>(1, threads)),
      per_lane_(std::clamp<std::size_t>(per_lane, 1, threads_)),
      post_(std::move(post)) {}

void CommandLanes::offer(Lane& lane) {
  const std::size_t width = lane.one_at_a_time ? 1 : per_lane_;
  if (lane.queued || lane.waiting.empty() || lane.running >= width) return;
  lane.queued = true;
  order_.push_back(&lane);
}

void CommandLanes::post(std::string_view command, std::function<void()> task) {
  post_to(command, false, std::move(task));
}

void CommandLanes::post_in_order(std::string_view lane, std::function<void()> task) {
  post_to(lane, true, std::move(task));
}

void CommandLanes::post_to(std::string_view name, bool one_at_a_time, std::function<void()> task) {
  {
    std::lock_guard lock(lock_);
    auto found = lanes_.find(std::string(name));
    if (found == lanes_.end()) found = lanes_.emplace(std::string(name), Lane{}).first;
    found->second.one_at_a_time = one_at_a_time;
    found->second.waiting.push_back(std::move(task));
    offer(found->second);
    // No new turn is needed when `threads_` are already out, as a turn looks at `order_` under the
    // lock before it ends.
    if (order_.empty() || turns_ >= threads_) return;
    ++turns_;
  }
  // Called without the lock, since turn() takes it and a Post that ran the turn at once would
  // deadlock.
  post_([this] { turn(); });
}

void CommandLanes::turn() {
  Lane* lane = nullptr;
  std::function<void()> task;
  {
    std::lock_guard lock(lock_);
    // Another turn may have taken the lane this one was posted for.
    if (order_.empty()) {
      --turns_;
      return;
    }
    lane = order_.front();
    order_.pop_front();
    lane->queued = false;
    task = std::move(lane->waiting.front());
    lane->waiting.pop_front();
    ++lane->running;
    // Offered again before the task runs, so a lane with more work rejoins at the back and may run
    // beside itself up to its width. A one-at-a-time lane is declined here and waits for the offer
    // after its task.
    offer(*lane);
  }
  run_catching_panic(task);
  {
    std::lock_guard lock(lock_);
    --lane->running;
    offer(*lane);
    if (order_.empty()) {
      --turns_;
      return;
    }
  }
  post_([this] { turn(); });
}

std::size_t CommandLanes::pending() const {
  std::lock_guard lock(lock_);
  std::size_t count = 0;
  for (const auto& [name, lane] : lanes_) count += lane.waiting.size() + lane.running;
  return count;
}

// Never deleted, so pool threads still running at exit do not find it destroyed.
CommandLanes& command_lanes() {
  static CommandLanes* lanes = new CommandLanes(pool_threads(), pool_threads() / 2, [](std::function<void()> turn) {
    pool_post(std::move(turn));
  });
  return *lanes;
}

CommandLanes& network_lanes() {
  static CommandLanes* lanes = new CommandLanes(network_threads(), network_threads() / 4, [](std::function<void()> turn) {
    network_post(std::move(turn));
  });
  return *lanes;
}

}  // namespace qm::commands
