#pragma once
// A one-value cache whose fill is refused when the value was invalidated
// while the filler was reading it: a reader that loaded the old value before
// a concurrent write must not put that old value back after the write.
#include <cstdint>
#include <mutex>
#include <optional>

namespace qm::store {

template <typename T>
class GenerationCache {
 public:
  struct Lookup {
    std::optional<T> value;        // the cached value, when there is one
    std::uint64_t generation = 0;  // hand this to fill() after a miss
  };

  Lookup get() const {
    std::lock_guard lock(mutex_);
    return {value_, generation_};
  }

  // Stores `value` unless invalidate() ran since the get() that gave
  // `generation`. True when it was stored.
  bool fill(std::uint64_t generation, T value) {
    std::lock_guard lock(mutex_);
    if (generation != generation_) return false;
    value_ = std::move(value);
    return true;
  }

  void invalidate() {
    std::lock_guard lock(mutex_);
    value_.reset();
    ++generation_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<T> value_;
  std::uint64_t generation_ = 0;
};

}  // namespace qm::store
