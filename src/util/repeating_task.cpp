#include "util/repeating_task.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "util/worker_pool.h"

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;

// One started task. What follows `runs` belongs to the scheduler's lock.
struct Scheduled {
  ThreadOwner::Link owner;
  std::string name;
  RepeatingTask::PacedPass pass;
  RepeatingTask::Runs runs;

  bool cancelled = false;
  std::optional<std::multimap<Clock::time_point, std::shared_ptr<Scheduled>>::iterator> queued;
};

// The timers of every task, in the order they are due, and the one thread
// that waits for the first. A task is either queued here or out for its
// pass (on this thread, the pool or a network worker), which puts it back
// when it is done unless it was cancelled meanwhile. A cancelled or ended
// task lets go of its pass on this thread or on the one its pass ran on,
// never inside the stop that cancelled it: what the pass holds may take a
// while to end.
class Scheduler {
 public:
  Scheduler() : owner_("scheduler") {
    owner_.on_stop([this] {
      std::lock_guard lock(mutex_);
      changed_.notify_all();
    });
    started_ = owner_.start("repeating-tasks", [this] { work(); });
  }

  Result<void> add(const std::shared_ptr<Scheduled>& task, Clock::time_point due) {
    if (!started_) return Errf("the repeating tasks' thread could not start: {}", started_.error());
    std::lock_guard lock(mutex_);
    if (owner_.stop_requested()) return Err("the program is stopping");
    queue_locked(task, due);
    return {};
  }

  // From the owner's stop: the task's timer goes, and its pass with it on
  // this scheduler's thread; a pass that runs ends as it will and is not
  // followed by another.
  void cancel(const std::shared_ptr<Scheduled>& task) {
    std::lock_guard lock(mutex_);
    task->cancelled = true;
    if (!task->queued) return;
    queue_.erase(*task->queued);
    task->queued.reset();
    dropped_.push_back(task);
    changed_.notify_all();
  }

  // After a pass: the next one `pause` from now, unless the task was
  // cancelled or the program stops. The task is let go of here otherwise.
  void again(const std::shared_ptr<Scheduled>& task, RepeatingTask::Pause pause) {
    std::lock_guard lock(mutex_);
    if (task->cancelled || owner_.stop_requested()) return;
    queue_locked(task, Clock::now() + std::chrono::duration_cast<Clock::duration>(pause));
  }

 private:
  void queue_locked(const std::shared_ptr<Scheduled>& task, Clock::time_point due) {
    const bool first = queue_.empty() || due < queue_.begin()->first;
    task->queued = queue_.emplace(due, task);
    if (first) changed_.notify_all();
  }

  void work() {
    std::unique_lock lock(mutex_);
    while (!owner_.stop_requested()) {
      if (!dropped_.empty()) {
        auto dropped = std::move(dropped_);
        dropped_.clear();
        lock.unlock();
        dropped.clear();
        lock.lock();
        continue;
      }
      if (queue_.empty()) {
        changed_.wait(lock);
        continue;
      }
      const auto first = queue_.begin();
      if (first->first > Clock::now()) {
        changed_.wait_until(lock, first->first);
        continue;
      }
      std::shared_ptr<Scheduled> task = std::move(first->second);
      queue_.erase(first);
      task->queued.reset();
      lock.unlock();
      dispatch(std::move(task));
      lock.lock();
    }
    // The program stops: no timer fires again, and every pass goes here.
    std::multimap<Clock::time_point, std::shared_ptr<Scheduled>> left;
    left.swap(queue_);
    for (auto& [due, task] : left) task->queued.reset();
    dropped_.clear();
    lock.unlock();
  }

  void dispatch(std::shared_ptr<Scheduled> task) {
    switch (task->runs) {
      case RepeatingTask::Runs::on_scheduler:
        pass(task);
        return;
      case RepeatingTask::Runs::on_pool:
        pool_post([this, task = std::move(task)] { pass(task); });
        return;
      case RepeatingTask::Runs::on_network:
        network_post([this, task = std::move(task)] { pass(task); });
        return;
    }
  }

  void pass(const std::shared_ptr<Scheduled>& task) {
    std::optional<RepeatingTask::Pause> next;
    const auto ran = task->owner.run(task->name, [&] { next = task->pass(); });
    if (ran == ThreadOwner::Link::Ran::returned && next) again(task, *next);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::multimap<Clock::time_point, std::shared_ptr<Scheduled>> queue_;
  std::vector<std::shared_ptr<Scheduled>> dropped_;
  ThreadOwner owner_;
  Result<void> started_;
};

// Never destroyed, and started on first use: a pass may still be out on the
// pool while the process ends, and must not find its scheduler gone.
Scheduler& scheduler() {
  static auto* instance = new Scheduler();
  return *instance;
}

}  // namespace

RepeatingTask RepeatingTask::every(Pause period, std::function<void()> pass, Pause first_delay) {
  return RepeatingTask(
      [period, pass = std::move(pass)]() -> std::optional<Pause> {
        pass();
        return period;
      },
      first_delay);
}

RepeatingTask RepeatingTask::paced(PacedPass pass, Pause first_delay) {
  return RepeatingTask(std::move(pass), first_delay);
}

RepeatingTask RepeatingTask::runs(Runs where) const {
  RepeatingTask task = *this;
  task.runs_ = where;
  return task;
}

void RepeatingTask::run(const Wait& wait) const {
  if (first_delay_ > Pause::zero() && wait(first_delay_)) return;
  for (;;) {
    std::optional<Pause> pause = pass_();
    if (!pause || wait(*pause)) return;
  }
}

Result<void> RepeatingTask::start(ThreadOwner& owner, std::string name) const {
  if (owner.stop_requested()) return Err("the program is stopping");
  auto task = std::make_shared<Scheduled>(Scheduled{owner.link(), std::move(name), pass_, runs_});
  TRY(scheduler().add(task, Clock::now() + std::chrono::duration_cast<Clock::duration>(first_delay_)));
  // Runs at once when the owner was asked to stop meanwhile.
  owner.on_stop([weak = std::weak_ptr<Scheduled>(task)] {
    if (auto stopped = weak.lock()) scheduler().cancel(stopped);
  });
  return {};
}

}  // namespace qm
