#include "buildlab/engine/json_number.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace qm::buildlab {
namespace {

// What is left of the text once every character but digits, "-" and "." is
// dropped, read as [-]digits[.digits] (at least one digit); anything else
// reads 0. A literal past the float range is infinite, one below it 0.
double filtered_text_number(const std::string& text) {
  std::string kept;
  for (char c : text)
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') kept += c;
  const char* begin = kept.data();
  const char* end = begin + kept.size();
  double value = 0;
  const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::fixed);
  if (stop != end) return 0;
  if (error == std::errc::result_out_of_range) {
    const bool negative = kept.starts_with('-');
    const std::string_view whole = std::string_view(kept).substr(0, kept.find('.'));
    const bool huge = whole.find_first_not_of("-0") != std::string_view::npos;
    return huge ? (negative ? -HUGE_VAL : HUGE_VAL) : (negative ? -0.0 : 0.0);
  }
  return error == std::errc() ? value : 0;
}

}  // namespace

double json_number(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_integer:
      return static_cast<double>(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return static_cast<double>(value.get<std::uint64_t>());
    case Json::value_t::number_float:
      return value.get<double>();
    case Json::value_t::string:
      return filtered_text_number(value.get_ref<const std::string&>());
    default:
      return 0;
  }
}

}  // namespace qm::buildlab
