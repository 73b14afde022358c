#pragma once
// Every thread of the program has an owner that can ask it to stop and join
// it: nothing runs detached, so the exit can wait for the threads that end
// and name the ones that do not. An owner is a member of the object whose
// work its threads do (a manager, a server, a job), stopped by that object's
// end or by the exit. A thread keeps the naming, stack and panic boundary of
// the thread start in util/thread.h.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "util/result.h"
#include "util/thread.h"

namespace qm {

// How long an owner's end waits for its threads once it has asked them to
// stop. A thread still running then is reported and left to end on its own.
inline constexpr std::chrono::seconds kOwnerEndJoin{2};

// Told of each thread (or repeating task's pass) still running when its
// owner's end has waited kOwnerEndJoin for it: the program logs it (a
// member that outlives its manager may use what is gone); the default
// writes to standard error.
using OverstayHandler = std::function<void(const std::string& owner, const std::string& thread)>;
OverstayHandler thread_overstay_handler_swap(OverstayHandler next);

// A stop request shared by an owner and its threads. Once asked it stays
// asked.
class StopSignal {
 public:
  // Wakes every waiter, then runs the hooks on the asking thread.
  void request();
  bool requested() const;
  // Waits `timeout` or until stop is asked; true when stop was asked.
  bool wait_for(std::chrono::nanoseconds timeout) const;
  // Runs `hook` when stop is asked (at once when it was already): the way
  // to wake a thread blocked in accept or read, by closing what it waits on.
  void on_stop(std::function<void()> hook);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool requested_ = false;
  std::vector<std::function<void()>> hooks_;
};

class ThreadOwner {
 public:
  // An owner registers itself with the exit. One that `stops_with_exit` is
  // stopped and joined by the exit with every other; one that does not ends
  // its threads itself, after the exit's join (the log writer, which carries
  // the exit's own lines). `name` is what the exit says it by.
  explicit ThreadOwner(std::string name, bool stops_with_exit = true);
  // Asks stop, which also cancels its repeating tasks, and joins its
  // threads and waits for a pass that runs, for at most kOwnerEndJoin: what
  // they use of the object they work for is still there. One still running
  // then is reported (thread_overstay_handler_swap) and left to end on its
  // own; a later start or the exit joins it. An owner the exit has joined
  // already waits no further: the exit named what did not end.
  ~ThreadOwner();
  ThreadOwner(const ThreadOwner&) = delete;
  ThreadOwner& operator=(const ThreadOwner&) = delete;

  // Starts `body` on a new thread named `name` (the kernel keeps 15 bytes).
  // What it throws is reported as a panic of that thread. Fails only when
  // the system refuses the thread, or once stop was asked.
  Result<void> start(std::string name, std::function<void()> body, std::size_t stack_size = kDefaultThreadStack);

  void request_stop();
  bool stop_requested() const;
  // Waits `timeout` or until stop is asked; true when stop was asked.
  bool wait_for(std::chrono::nanoseconds timeout) const;
  void on_stop(std::function<void()> hook);

  // Joins every thread that ends by `deadline` and returns the names of the
  // others. The calling thread, when it is one of them, is neither waited
  // for nor named.
  std::vector<std::string> join_until(std::chrono::steady_clock::time_point deadline);

  struct State;
  class Link;
  // What work of this owner that runs on threads it does not own (a
  // repeating task's passes) keeps of it; it may outlive the owner.
  Link link() const;

 private:
  std::shared_ptr<State> state_;
};

class ThreadOwner::Link {
 public:
  enum class Ran { refused, returned, panicked };

  // Runs `body` on the calling thread as work of the owner named `name`:
  // while it runs, its stop and its waits are the owner's, logs and panics
  // say `name`, the owner's join and end wait for it and the exit names it.
  // Refused, without running it, once the owner was asked to stop.
  Ran run(const std::string& name, const std::function<void()>& body) const;
  bool stop_requested() const;
  void on_stop(std::function<void()> hook) const;

 private:
  friend class ThreadOwner;
  explicit Link(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// Every owner alive that stops with the exit (each registered itself when it
// was made). The exit asks them all to stop at once, then joins them all
// within one deadline; the names come back as "owner/thread".
void thread_owners_request_stop();
std::vector<std::string> thread_owners_join_until(std::chrono::steady_clock::time_point deadline);

// The calling thread's owner's stop: a loop that pauses between rounds waits
// here instead of sleeping, so a stop ends the pause at once. True when stop
// was asked. A thread without an owner (the main thread, a test's) sleeps.
bool this_thread_wait_for(std::chrono::nanoseconds timeout);
bool this_thread_stop_requested();
// A descriptor that turns readable once the calling thread's owner is asked
// to stop, for a thread that waits in poll(): it polls this beside what it
// reads. -1 on a thread without an owner, or when none can be made.
int this_thread_stop_fd();

}  // namespace qm
