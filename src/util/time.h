#pragma once
// Wall-clock and monotonic time, and a clock interface that workers take so
// tests can move time without sleeping.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace qm {

using MonoTime = std::chrono::steady_clock::time_point;
using Millis = std::chrono::milliseconds;

// Milliseconds since 1970 UTC; 0 when the clock stands before 1970.
std::uint64_t unix_ms_now();
MonoTime mono_now();

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint64_t unix_ms() const = 0;
  virtual MonoTime mono() const = 0;
};

// The real clock, shared by the whole process.
const Clock& system_clock();

// A clock that only moves when told to; for tests.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::uint64_t start_unix_ms = 1'700'000'000'000ULL);
  std::uint64_t unix_ms() const override;
  MonoTime mono() const override;
  void advance(Millis by);

 private:
  std::atomic<std::uint64_t> unix_ms_;
  std::atomic<std::int64_t> mono_ms_{0};
};

// "YYYYMMDD-HHMMSS" of a Unix time in UTC.
std::string utc_compact_stamp(std::uint64_t unix_ms);
// RFC 3339 UTC with microseconds: "YYYY-MM-DDTHH:MM:SS.ffffffZ".
std::string utc_rfc3339_micros(std::chrono::system_clock::time_point when);
// RFC 3339 UTC with milliseconds: "YYYY-MM-DDTHH:MM:SS.fffZ".
std::string utc_rfc3339_millis(std::uint64_t unix_ms);

}  // namespace qm
