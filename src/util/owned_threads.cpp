#include "util/owned_threads.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <list>
#include <thread>
#include <utility>

namespace qm {

void StopSignal::request() {
  std::vector<std::function<void()>> hooks;
  {
    std::lock_guard lock(mutex_);
    if (requested_) return;
    requested_ = true;
    hooks.swap(hooks_);
  }
  changed_.notify_all();
  for (auto& hook : hooks) run_catching_panic(hook);
}

bool StopSignal::requested() const {
  std::lock_guard lock(mutex_);
  return requested_;
}

bool StopSignal::wait_for(std::chrono::nanoseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return requested_; });
}

void StopSignal::on_stop(std::function<void()> hook) {
  {
    std::lock_guard lock(mutex_);
    if (!requested_) {
      hooks_.push_back(std::move(hook));
      return;
    }
  }
  run_catching_panic(hook);
}

struct ThreadOwner::State {
  // A thread of the owner, or a pass of one of its repeating tasks running
  // on a thread it does not own (`borrowed`: never joined, its runner takes
  // the record out when the pass ends).
  struct Thread {
    pthread_t handle{};
    std::string name;
    bool ended = false;
    bool borrowed = false;
  };

  std::string name;
  bool stops_with_exit = true;
  std::shared_ptr<StopSignal> stop = std::make_shared<StopSignal>();
  std::mutex mutex;
  std::condition_variable ended;
  std::list<Thread> threads;
  // Set by the owner's destructor: a thread that ends after it has nobody
  // left to join it, and hands itself to the orphans.
  bool abandoned = false;
  // Set by the exit's join: its end waits no further for what the exit
  // has already waited for and named.
  std::atomic<bool> joined_by_exit = false;

  // Joins the threads that have ended; their join returns at once.
  void reap_locked() {
    for (auto it = threads.begin(); it != threads.end();) {
      if (!it->ended) {
        ++it;
        continue;
      }
      pthread_join(it->handle, nullptr);
      it = threads.erase(it);
    }
  }
};

namespace {

thread_local std::shared_ptr<StopSignal> t_stop;

std::mutex& overstay_mutex() {
  static std::mutex mutex;
  return mutex;
}

OverstayHandler& overstay_slot() {
  static OverstayHandler handler = [](const std::string& owner, const std::string& thread) {
    std::fprintf(stderr, "thread '%s/%s' outlived its owner\n", owner.c_str(), thread.c_str());
  };
  return handler;
}

void overstay_report(const std::string& owner, const std::string& thread) {
  OverstayHandler handler;
  {
    std::lock_guard lock(overstay_mutex());
    handler = overstay_slot();
  }
  if (handler) run_catching_panic([&] { handler(owner, thread); });
}

// Threads that ended after their owner was gone. Each is joined by the next
// start or exit join of any owner; by then it has returned, so the join
// waits for nothing.
std::mutex& orphans_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<pthread_t>& orphans() {
  static auto* threads = new std::vector<pthread_t>();
  return *threads;
}

void orphans_join() {
  std::vector<pthread_t> ended;
  {
    std::lock_guard lock(orphans_mutex());
    ended.swap(orphans());
  }
  for (pthread_t thread : ended) pthread_join(thread, nullptr);
}

// Kept open by the stop hook until the stop has been signalled on it, so the
// hook never writes to a descriptor that was closed and reused.
struct EventFd {
  int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  ~EventFd() {
    if (fd >= 0) ::close(fd);
  }
};

thread_local std::shared_ptr<EventFd> t_stop_fd;

// The calling thread acts for another owner while it runs one of that
// owner's passes: its stop (and the descriptor made for it) and its name
// are that owner's and that task's, and its own come back afterwards.
class ActingFor {
 public:
  ActingFor(std::shared_ptr<StopSignal> stop, const std::string& name)
      : stop_(std::exchange(t_stop, std::move(stop))), stop_fd_(std::exchange(t_stop_fd, nullptr)), name_(name) {}
  ~ActingFor() {
    t_stop = std::move(stop_);
    t_stop_fd = std::move(stop_fd_);
  }
  ActingFor(const ActingFor&) = delete;
  ActingFor& operator=(const ActingFor&) = delete;

 private:
  std::shared_ptr<StopSignal> stop_;
  std::shared_ptr<EventFd> stop_fd_;
  ScopedThreadName name_;
};

struct Start {
  std::shared_ptr<ThreadOwner::State> owner;
  std::list<ThreadOwner::State::Thread>::iterator record;
  std::string name;
  std::function<void()> body;
};

void* thread_entry(void* raw) {
  std::unique_ptr<Start> start(static_cast<Start*>(raw));
  thread_name_set(start->name);
  t_stop = start->owner->stop;
  run_catching_panic(start->body);
  // The body and what it holds go before the owner hears of the end, so a
  // joined thread has let go of everything.
  start->body = nullptr;
  t_stop_fd.reset();
  t_stop.reset();
  auto owner = std::move(start->owner);
  {
    std::lock_guard lock(owner->mutex);
    if (owner->abandoned) {
      std::lock_guard orphaned(orphans_mutex());
      orphans().push_back(start->record->handle);
      owner->threads.erase(start->record);
    } else {
      start->record->ended = true;
    }
  }
  owner->ended.notify_all();
  return nullptr;
}

// The owners the exit stops and joins: each adds itself when it is made and
// leaves once it and its last thread are gone.
std::mutex& exit_list_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Never destroyed: an owner made or stopped while the process ends (a
// manager of the managed state) still finds it.
std::vector<std::weak_ptr<ThreadOwner::State>>& exit_list() {
  static auto* owners = new std::vector<std::weak_ptr<ThreadOwner::State>>();
  return *owners;
}

std::vector<std::shared_ptr<ThreadOwner::State>> live_owners() {
  std::lock_guard lock(exit_list_mutex());
  auto& owners = exit_list();
  std::erase_if(owners, [](const auto& owner) { return owner.expired(); });
  std::vector<std::shared_ptr<ThreadOwner::State>> alive;
  for (const auto& owner : owners)
    if (auto locked = owner.lock(); locked && locked->stops_with_exit) alive.push_back(std::move(locked));
  return alive;
}

std::vector<std::string> join_state_until(ThreadOwner::State& state, std::chrono::steady_clock::time_point deadline) {
  const pthread_t self = pthread_self();
  auto is_self = [&](const ThreadOwner::State::Thread& thread) { return pthread_equal(thread.handle, self) != 0; };
  std::unique_lock lock(state.mutex);
  state.ended.wait_until(lock, deadline, [&] {
    return std::all_of(state.threads.begin(), state.threads.end(),
                       [&](const auto& thread) { return thread.ended || is_self(thread); });
  });
  state.reap_locked();
  std::vector<std::string> running;
  for (const auto& thread : state.threads)
    if (!is_self(thread)) running.push_back(thread.name);
  return running;
}

}  // namespace

ThreadOwner::ThreadOwner(std::string name, bool stops_with_exit) : state_(std::make_shared<State>()) {
  state_->name = std::move(name);
  state_->stops_with_exit = stops_with_exit;
  std::lock_guard lock(exit_list_mutex());
  // Owners of one call or one job come and go all the run long: the gone ones
  // leave the list here, not only at the exit.
  std::erase_if(exit_list(), [](const auto& owner) { return owner.expired(); });
  exit_list().push_back(state_);
}

ThreadOwner::~ThreadOwner() {
  state_->stop->request();
  const bool exit_waited = state_->joined_by_exit.load();
  const auto deadline = std::chrono::steady_clock::now() + (exit_waited ? std::chrono::seconds(0) : kOwnerEndJoin);
  const std::vector<std::string> running = join_state_until(*state_, deadline);
  if (!exit_waited)
    for (const std::string& thread : running) overstay_report(state_->name, thread);
  std::lock_guard lock(state_->mutex);
  state_->reap_locked();
  state_->abandoned = true;
}

Result<void> ThreadOwner::start(std::string name, std::function<void()> body, std::size_t stack_size) {
  if (state_->stop->requested()) return Err("the program is stopping");
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return Err(std::strerror(rc));
  pthread_attr_setstacksize(&attr, stack_size);
  orphans_join();
  std::lock_guard lock(state_->mutex);
  state_->reap_locked();
  auto record = state_->threads.insert(state_->threads.end(), State::Thread{{}, name, false});
  auto* start = new Start{state_, record, std::move(name), std::move(body)};
  int rc = pthread_create(&record->handle, &attr, thread_entry, start);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete start;
    state_->threads.erase(record);
    return Err(std::strerror(rc));
  }
  return {};
}

ThreadOwner::Link ThreadOwner::link() const { return Link(state_); }

ThreadOwner::Link::Ran ThreadOwner::Link::run(const std::string& name, const std::function<void()>& body) const {
  std::list<State::Thread>::iterator record;
  {
    // Under the owner's lock, as its end takes it after asking stop: either
    // the end sees this pass and waits for it, or the pass sees the stop.
    std::lock_guard lock(state_->mutex);
    if (state_->stop->requested()) return Ran::refused;
    record = state_->threads.insert(state_->threads.end(), State::Thread{pthread_self(), name, false, true});
  }
  bool returned = false;
  {
    ActingFor acting(state_->stop, name);
    returned = run_catching_panic(body);
  }
  {
    std::lock_guard lock(state_->mutex);
    state_->threads.erase(record);
  }
  state_->ended.notify_all();
  return returned ? Ran::returned : Ran::panicked;
}

bool ThreadOwner::Link::stop_requested() const { return state_->stop->requested(); }
void ThreadOwner::Link::on_stop(std::function<void()> hook) const { state_->stop->on_stop(std::move(hook)); }

OverstayHandler thread_overstay_handler_swap(OverstayHandler next) {
  std::lock_guard lock(overstay_mutex());
  std::swap(overstay_slot(), next);
  return next;
}

void ThreadOwner::request_stop() { state_->stop->request(); }
bool ThreadOwner::stop_requested() const { return state_->stop->requested(); }
bool ThreadOwner::wait_for(std::chrono::nanoseconds timeout) const { return state_->stop->wait_for(timeout); }
void ThreadOwner::on_stop(std::function<void()> hook) { state_->stop->on_stop(std::move(hook)); }

std::vector<std::string> ThreadOwner::join_until(std::chrono::steady_clock::time_point deadline) {
  return join_state_until(*state_, deadline);
}

void thread_owners_request_stop() {
  for (const auto& owner : live_owners()) owner->stop->request();
}

std::vector<std::string> thread_owners_join_until(std::chrono::steady_clock::time_point deadline) {
  orphans_join();
  std::vector<std::string> running;
  for (const auto& owner : live_owners()) {
    owner->joined_by_exit = true;
    for (auto& name : join_state_until(*owner, deadline)) running.push_back(owner->name + "/" + name);
  }
  return running;
}

bool this_thread_wait_for(std::chrono::nanoseconds timeout) {
  if (t_stop) return t_stop->wait_for(timeout);
  std::this_thread::sleep_for(timeout);
  return false;
}

bool this_thread_stop_requested() { return t_stop && t_stop->requested(); }

int this_thread_stop_fd() {
  if (!t_stop) return -1;
  if (!t_stop_fd) {
    auto made = std::make_shared<EventFd>();
    if (made->fd < 0) return -1;
    t_stop_fd = made;
    t_stop->on_stop([made] {
      const std::uint64_t one = 1;
      (void)!::write(made->fd, &one, sizeof one);
    });
  }
  return t_stop_fd->fd;
}

}  // namespace qm
