#pragma once
// The worker pools as the commands reach them. The calls of each command
// wait in a lane of their own and the lanes take turns, so thousands of
// calls of one command, or a few that wait long on the game or the network,
// never hold back the calls of another. One command runs on at most its
// share of a pool's threads at once: half of the blocking pool, a quarter of
// the network workers (which only the commands that wait on an outside
// server use, so a slow server never takes the blocking pool's room).
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qm::commands {

class CommandLanes {
 public:
  // `post` hands turns to the pool, at most `threads` at once; one lane
  // runs at most `per_lane` of them.
  using Post = std::function<void(std::function<void()>)>;
  CommandLanes(std::size_t threads, std::size_t per_lane, Post post);
  CommandLanes(const CommandLanes&) = delete;
  CommandLanes& operator=(const CommandLanes&) = delete;

  // Runs `task` on the pool in the lane of `command`.
  void post(std::string_view command, std::function<void()> task);
  // Runs `task` in the lane `lane`, whose tasks run one at a time in the
  // order they were posted.
  void post_in_order(std::string_view lane, std::function<void()> task);

  // How many tasks wait and run, for tests.
  std::size_t pending() const;

 private:
  struct Lane {
    std::deque<std::function<void()>> waiting;
    std::size_t running = 0;
    bool queued = false;  // in `turns_` order
    bool one_at_a_time = false;
  };

  void post_to(std::string_view name, bool one_at_a_time, std::function<void()> task);

  // One turn on the pool: the next lane's oldest task. A turn that leaves
  // work behind posts the next turn rather than looping, so other users of
  // the pool get their share too.
  void turn();
  // With the lock held: queues the lane for a turn when it has work and room.
  void offer(Lane& lane);

  const std::size_t threads_;
  const std::size_t per_lane_;
  const Post post_;
  mutable std::mutex lock_;
  std::unordered_map<std::string, Lane> lanes_;  // node-based: a Lane never moves
  std::deque<Lane*> order_;                      // lanes that want a turn, oldest first
  std::size_t turns_ = 0;                        // turns handed to the pool and not yet over
};

// The lanes of the program's blocking pool.
CommandLanes& command_lanes();
// The lanes of the network workers.
CommandLanes& network_lanes();

}  // namespace qm::commands
