/*
 * Reads the system and steady clocks, directly or through the Clock interface, and formats Unix
 * times as UTC text. The formatters share utc_tm for the whole seconds, and those that print a
 * fraction take it from the remainder. ManualClock keeps its two times in atomics that advance
 * moves by the same amount, so other threads may read it meanwhile.
 */
#include "util/time.h"

#include <ctime>

#include <fmt/format.h>

namespace qm {

std::uint64_t unix_ms_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // Casting a negative count would wrap it to a huge time.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

MonoTime mono_now() { return std::chrono::steady_clock::now(); }

namespace {
class SystemClock final : public Clock {
 public:
  std::uint64_t unix_ms() const override { return unix_ms_now(); }
  MonoTime mono() const override { return mono_now(); }
};

std::tm utc_tm(std::time_t seconds) {
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  return tm;
}
}  // namespace

const Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

ManualClock::ManualClock(std::uint64_t start_unix_ms) : unix_ms_(start_unix_ms) {}
std::uint64_t ManualClock::unix_ms() const { return unix_ms_.load(); }
MonoTime ManualClock::mono() const { return MonoTime(std::chrono::milliseconds(mono_ms_.load())); }
void ManualClock::advance(Millis by) {
  // The two additions are separate, so a reader between them sees only the wall time moved.
  unix_ms_ += static_cast<std::uint64_t>(by.count());
  mono_ms_ += by.count();
}

std::string utc_compact_stamp(std::uint64_t unix_ms) {
  std::tm tm = utc_tm(static_cast<std::time_t>(unix_ms / 1000));
  // tm_year counts from 1900 and tm_mon from 0; 1'700'000'000'000 gives "20231114-221320".
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string utc_rfc3339_micros(std::chrono::system_clock::time_point when) {
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
  // A negative value would leave a negative remainder and break the six-digit fraction.
  if (micros < 0) micros = 0;
  std::tm tm = utc_tm(static_cast<std::time_t>(micros / 1'000'000));
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, micros % 1'000'000);
}

std::string utc_rfc3339_millis(std::uint64_t unix_ms) {
  std::tm tm = utc_tm(static_cast<std::time_t>(unix_ms / 1000));
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, unix_ms % 1000);
}

}  // namespace qm
