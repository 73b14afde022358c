#pragma once
// A value together with the mutex that guards it: the value is reachable
// only while the lock is held, so no caller can read it unlocked or take
// the wrong lock for it.
#include <mutex>
#include <type_traits>
#include <utility>

namespace qm {

template <typename T>
class Locked {
 public:
  Locked() = default;
  explicit Locked(T value) : value_(std::move(value)) {}
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  // Runs `body` with the value under the lock and returns what it returns.
  template <typename Body>
  decltype(auto) with(Body&& body) {
    std::lock_guard guard(mutex_);
    return std::forward<Body>(body)(value_);
  }
  template <typename Body>
  decltype(auto) with(Body&& body) const {
    std::lock_guard guard(mutex_);
    return std::forward<Body>(body)(std::as_const(value_));
  }

  // Runs `body` under the lock only when it is free at once; false (and
  // `body` not run) when another thread holds it.
  template <typename Body>
  bool try_with(Body&& body) const {
    std::unique_lock guard(mutex_, std::try_to_lock);
    if (!guard.owns_lock()) return false;
    std::forward<Body>(body)(std::as_const(value_));
    return true;
  }

  // A copy of the value.
  T get() const {
    std::lock_guard guard(mutex_);
    return value_;
  }
  void put(T value) {
    std::lock_guard guard(mutex_);
    value_ = std::move(value);
  }
  // The value, leaving `T{}` in its place.
  T take() {
    std::lock_guard guard(mutex_);
    return std::exchange(value_, T{});
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace qm
