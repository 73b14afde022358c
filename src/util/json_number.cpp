#include "util/json_number.h"

#include <charconv>
#include <cmath>

#include "util/json.h"

namespace qm {

// The library's own float writer, the one its dump calls, so that the
// digits are its digits too.
void json_append_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char text[64];
  const char* end = nlohmann::detail::to_chars(text, text + sizeof text, value);
  out.append(text, static_cast<std::size_t>(end - text));
}

void json_append_float(std::string& out, float value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // The shortest digits in scientific form: the plain form writes every
  // digit of a large integer (1513516416 where the shortest is 15135164e2).
  char shortest[32];
  const char* end = std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific).ptr;
  double widened = 0;
  std::from_chars(shortest, end, widened);
  json_append_double(out, widened);
}

}  // namespace qm
