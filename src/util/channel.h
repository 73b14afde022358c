#pragma once
// Channels carry work between threads: many senders, one receiver. The
// receiver sees the end once every sender is gone (or close() was called);
// senders see a failed send once the receiver is gone.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace qm {

namespace detail {
template <typename T>
struct ChannelState {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  std::size_t senders = 0;
  bool receiver_alive = true;
  bool receiver_waiting = false;  // inside recv or recv_for, nothing queued yet
  bool closed = false;
  std::size_t capacity = 0;  // 0: unbounded

  // Ends the channel for its receiver once it has taken what is queued.
  void close() {
    {
      std::lock_guard lock(mutex);
      closed = true;
    }
    ready.notify_all();
  }
};
}  // namespace detail

template <typename T>
class Sender {
 public:
  using value_type = T;
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) { attach(); }
  Sender(const Sender& other) : state_(other.state_) { attach(); }
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { detach(); }

  // Queues a value without waiting. False when the receiver is gone, the
  // channel was closed, or a bounded channel is full. A worker's receiver
  // goes at its stop: a sender with nothing to do then (a command to a
  // worker of the ending program, an answer nobody waits for any more)
  // discards the false.
  bool send(T value) const {
    if (!state_) return false;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive || state_->closed) return false;
      if (state_->capacity != 0 && state_->queue.size() >= state_->capacity) return false;
      state_->queue.push_back(std::move(value));
    }
    state_->ready.notify_one();
    return true;
  }

  void close() const {
    if (state_) state_->close();
  }

  bool valid() const { return state_ != nullptr; }

  // How many values wait for the receiver; the one it is working on is no
  // longer among them. A test reads it to see where a request went.
  std::size_t queued() const {
    if (!state_) return 0;
    std::lock_guard lock(state_->mutex);
    return state_->queue.size();
  }

  // True while nothing is queued and the receiver waits for the next value:
  // it has taken, and finished with, everything sent before. A test waits
  // for this before it checks that the worker did nothing more.
  bool receiver_idle() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    return state_->queue.empty() && state_->receiver_waiting;
  }

 private:
  void attach() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  void detach() {
    if (!state_) return;
    bool last;
    {
      std::lock_guard lock(state_->mutex);
      last = --state_->senders == 0;
    }
    if (last) state_->ready.notify_all();
    state_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <typename T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    release();
    state_ = std::move(other.state_);
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { release(); }

  // Waits for the next value; nothing once the channel has ended and is empty.
  std::optional<T> recv() {
    std::unique_lock lock(state_->mutex);
    state_->receiver_waiting = true;
    state_->ready.wait(lock, [&] { return !state_->queue.empty() || ended(); });
    state_->receiver_waiting = false;
    return pop();
  }

  // Waits at most `timeout`; nothing on timeout or end (see `disconnected`).
  template <typename Rep, typename Period>
  std::optional<T> recv_for(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(state_->mutex);
    state_->receiver_waiting = true;
    state_->ready.wait_for(lock, timeout, [&] { return !state_->queue.empty() || ended(); });
    state_->receiver_waiting = false;
    return pop();
  }

  std::optional<T> try_recv() {
    std::lock_guard lock(state_->mutex);
    return pop();
  }

  // True once no sender can deliver anything more.
  bool disconnected() const {
    std::lock_guard lock(state_->mutex);
    return state_->queue.empty() && ended();
  }

  bool valid() const { return state_ != nullptr; }

  // What ends the channel from the receiving side, callable from any thread
  // (a stop of the worker's owner): what is queued is still received, then
  // the end.
  std::function<void()> closer() const {
    return [state = state_] {
      if (state) state->close();
    };
  }

 private:
  bool ended() const { return state_->closed || state_->senders == 0; }
  std::optional<T> pop() {
    if (state_->queue.empty()) return std::nullopt;
    T value = std::move(state_->queue.front());
    state_->queue.pop_front();
    return value;
  }
  void release() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    state_->queue.clear();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity = 0) {
  auto state = std::make_shared<detail::ChannelState<T>>();
  state->capacity = capacity;
  Sender<T> sender(state);
  return {std::move(sender), Receiver<T>(std::move(state))};
}

}  // namespace qm
