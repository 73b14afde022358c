#pragma once
// Retries of one failing request, kept per match: after a failure the next
// try waits 5 s, and each further failure doubles the wait up to 5 min; a
// success forgets the match. One try per match runs at a time, so callers
// that meet at the same moment send one request between them. Without it a
// caller on a 3 s cycle asks a service that answers 404 for as long as it
// runs.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "util/time.h"

namespace qm::matches {

inline constexpr Millis kRetryFirstPause{5'000};
inline constexpr Millis kRetryLongestPause{300'000};

class RetryBackoff {
 public:
  // The right to send one request. Dropped without an outcome (a caller
  // that stopped before it asked), it leaves the wait as it was.
  class Turn {
   public:
    Turn(RetryBackoff* owner, std::uint64_t id) : owner_(owner), id_(id) {}
    Turn(Turn&& other) noexcept;
    Turn& operator=(Turn&&) = delete;
    ~Turn();

    void succeeded();
    void failed(MonoTime now);

   private:
    RetryBackoff* owner_;
    std::uint64_t id_;
  };

  explicit RetryBackoff(Millis first = kRetryFirstPause, Millis longest = kRetryLongestPause)
      : first_(first), longest_(longest) {}

  // Nothing while a try for `id` runs or its wait lasts.
  std::optional<Turn> try_begin(std::uint64_t id, MonoTime now);

 private:
  struct Entry {
    bool running = false;
    int failures = 0;
    MonoTime next_try{};
  };

  enum class Outcome { Dropped, Succeeded, Failed };
  void end(std::uint64_t id, Outcome outcome, MonoTime now);

  const Millis first_;
  const Millis longest_;
  std::mutex mutex_;
  std::unordered_map<std::uint64_t, Entry> entries_;
};

}  // namespace qm::matches
