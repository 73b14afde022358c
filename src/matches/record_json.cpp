/*
 * Reads loosely typed JSON values as integers or texts, and writes a member only when its value
 * differs. Integer reading branches on the JSON type and hands floats and texts to helpers;
 * numbers out of range are pinned to the nearest limit, while texts out of range give nothing.
 */
#include "matches/record_json.h"

#include <cmath>
#include <limits>

#include "util/decimal.h"
#include "util/json_equal.h"
#include "util/text.h"

namespace qm::matches {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// The range is tested before the cast, since casting an out-of-range double to an integer is
// undefined. 7.9 gives 7 and -7.9 gives -7; NaN and the infinities give nothing.
std::optional<std::int64_t> integer_of_float(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double truncated = std::trunc(value);
  // 2^63 is exact as a double; everything at or above it saturates.
  if (truncated >= 9223372036854775808.0) return kMax;
  if (truncated <= -9223372036854775808.0) return kMin;
  return static_cast<std::int64_t>(truncated);
}

// One sign is taken off and the rest is read as an unsigned magnitude, so a second sign is
// refused: " -42 " gives -42, "4.2" gives nothing.
std::optional<std::int64_t> integer_of_text(std::string_view text) {
  text = trim_unicode_white_space(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (!all_digits(text)) return std::nullopt;
  auto magnitude = parse_unsigned_decimal(text);
  if (!magnitude) return std::nullopt;
  constexpr auto kMaxMagnitude = static_cast<std::uint64_t>(kMax);
  if (!negative) {
    if (*magnitude > kMaxMagnitude) return std::nullopt;
    return static_cast<std::int64_t>(*magnitude);
  }
  if (*magnitude > kMaxMagnitude + 1) return std::nullopt;
  // The lowest value has the magnitude 2^63, one more than the largest positive value, so it
  // cannot be made by negating a signed number.
  if (*magnitude == kMaxMagnitude + 1) return kMin;
  return -static_cast<std::int64_t>(*magnitude);
}

}  // namespace

std::optional<std::int64_t> json_integer_id(const Json* value) {
  if (!value) return std::nullopt;
  // Tested before the general integer case, which also holds for unsigned numbers and would wrap
  // those above the signed range into negatives.
  if (value->is_number_unsigned()) {
    const auto u = value->get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(u);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_number_float()) return integer_of_float(value->get<double>());
  if (value->is_string()) return integer_of_text(value->get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<std::string> json_value_as_string(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number()) return json_dump(value);
  return std::nullopt;
}

std::optional<std::string> json_field_as_string(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const Json* member = json_member(object, key);
  if (!member) return std::nullopt;
  return json_value_as_string(*member);
}

bool json_set_if_changed(Json& object, std::string_view key, Json value) {
  if (!object.is_object()) return false;
  auto it = object.find(key);
  if (it != object.end()) {
    if (json_equal(*it, value)) return false;
    *it = std::move(value);
    return true;
  }
  object[std::string(key)] = std::move(value);
  return true;
}

}  // namespace qm::matches
