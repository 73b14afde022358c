/*
 * Turns a millisecond timestamp and a float into report text, with no shared state and no
 * dependence on the locale.
 */
#include "diag/text_format.h"

#include <charconv>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

namespace qm::diag {

std::string utc_display(std::uint64_t unix_ms) {
  using namespace std::chrono;
  // The division drops the milliseconds, so 1999 shows as second 1.
  sys_seconds when{seconds(static_cast<std::int64_t>(unix_ms / 1000))};
  auto day = floor<days>(when);
  year_month_day date{day};
  hh_mm_ss time{when - day};
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count());
}

std::string float_shortest(float value) {
  if (!std::isfinite(value)) return "null";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, end);
  // 7 gains ".0", while 1e+20 already has an "e" and stays as it is.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace qm::diag
