#include "capture/ffmpeg/number_text.h"

#include <charconv>

namespace qm::capture {

std::string seconds_text(double seconds) {
  // Both zeros are "0": a negative zero would reach ffmpeg as "-0".
  if (seconds == 0) return "0";
  // Fixed notation without a precision is the shortest text that round-trips:
  // at most 309 digits before the point, or 324 places after it.
  char buffer[400];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

}  // namespace qm::capture
